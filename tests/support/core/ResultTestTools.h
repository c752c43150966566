#pragma once

#include "TemporaryHome.h"
#include "results/table/LogTableData.h"

#include <gtest/gtest.h>

/** A result with every field set to a value different from its default. */
RtlResult makeFullResult();

/** Compares every field of two results. */
void expectSameResult (const RtlResult& expected, const RtlResult& actual);

/** Runs a program with arguments (no shell) and returns its exit code; output into *output. */
int runProgram (const juce::StringArray& arguments, juce::String* output = nullptr);
