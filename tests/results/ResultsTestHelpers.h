#pragma once

#include "results/LogTableData.h"

#include <gtest/gtest.h>

/** Points HOME at a fresh temporary folder for the lifetime of the object, so that the
    application-data folder (~/.config/Quorvane) is the test's own. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome();
    ~ScopedTemporaryHome();

    juce::File getHome() const { return home; }
    juce::File getAppFolder() const { return home.getChildFile (".config/Quorvane"); }

private:
    juce::String previousHome;
    juce::File home;
};

/** A result with every field set to a value different from its default. */
RtlResult makeFullResult();

/** Compares every field of two results. */
void expectSameResult (const RtlResult& expected, const RtlResult& actual);

/** Runs a program with arguments (no shell) and returns its exit code; output into *output. */
int runProgram (const juce::StringArray& arguments, juce::String* output = nullptr);
