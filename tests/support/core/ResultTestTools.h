#pragma once

#include "TemporaryHome.h"
#include "results/table/LogTableData.h"

#include <gtest/gtest.h>

#include <vector>

/** A valid measurement: 480 samples at 48 kHz through an "ASIO" device with a buffer of 128,
    whose driver reports 200 + 250; return level -6.04 dB over a noise floor of -96.26 dB. */
RtlResult validResult();

/** A result with every field set to a value different from its default. */
RtlResult makeFullResult();

/** The results a start would read from the archive: its rows, then those its journal adds
    (a new result is appended to the journal; the archive is rewritten from time to time). */
std::vector<RtlResult> readStoredResults (const juce::File& archive);

/** Compares every field of two results. */
void expectSameResult (const RtlResult& expected, const RtlResult& actual);

/** Runs a program with arguments (no shell) and returns its exit code; output into *output. */
int runProgram (const juce::StringArray& arguments, juce::String* output = nullptr);
