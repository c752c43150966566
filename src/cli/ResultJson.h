#pragma once

#include "results/RtlResult.h"

#include <functional>
#include <vector>

/** A result as a JSON object: every field of the record under its own name, numbers as numbers
    and flags as true or false. One list of fields, so that a field added to the record is added
    here once. */
struct ResultJson
{
    struct Field
    {
        const char* name;
        std::function<juce::var (const RtlResult&)> value;
    };

    /** The fields in the record's order. */
    static const std::vector<Field>& fields();

    static juce::var toJson (const RtlResult& result);
};
