#pragma once

#include <juce_core/juce_core.h>

/** Runs a program to its end and keeps what it wrote to stdout and to stderr apart, with its
    exit status. Extra environment entries ("NAME=value") are set for the program only. */
struct ChildProgram
{
    int exitStatus = -1;
    bool finished = false;
    juce::String out, err;

    static ChildProgram run (const juce::StringArray& command, const juce::StringArray& environment = {},
                             int timeoutMs = 120000);
};
