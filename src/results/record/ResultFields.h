#pragma once

#include "results/record/RtlResult.h"

#include <variant>
#include <vector>

/** One stored field of RtlResult: its name, which is the archive's attribute key and the key of
    the console program's JSON, and the member that holds it. */
struct ResultField
{
    using Member = std::variant<juce::Time RtlResult::*, juce::String RtlResult::*, int RtlResult::*,
                                double RtlResult::*, float RtlResult::*, bool RtlResult::*>;

    const char* name;
    Member member;

    /** What a stored file that lacks a numeric field reads as (the archive's own defaults,
        which are not always the record's). */
    double missingValue = 0.0;
};

/** The fields of a result that the archive stores (the 32 of the log table, the fractional
    latency with its uncertainty, and the buffer size and rate a device changed to while it
    measured), in the order it writes them. The one
    list of them: the archive's writer and reader, the console program's JSON and the tests
    all walk it. */
const std::vector<ResultField>& storedResultFields();
