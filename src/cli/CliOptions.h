#pragma once

#include "cli/LatencyExpectation.h"

/** The console program's options, read from its command line. */
struct CliOptions
{
    enum class Format
    {
        table,
        json,
        csv
    };

    juce::String typeName;    // empty: the first type that has devices
    juce::String inputDevice; // empty: the type's default
    juce::String outputDevice;
    juce::Array<double> sampleRates; // empty: the device's own choice
    juce::Array<int> bufferSizes;    // empty: the device's default
    bool allBufferSizes = false;
    juce::Array<int> outputChannels; // channel numbers from 1; empty: the first
    juce::Array<int> inputChannels;
    bool extendedMode = false;
    int runs = 1;
    LatencyExpectation expectation; // --expect
    Format format = Format::table;
    bool list = false;
    bool help = false;
    bool version = false;
    bool selfTest = false; // the analysis on the simulated loop, at the sample rates given

    // --monitor DURATION --every SECONDS [--reopen]: a run every interval for the duration.
    double monitorSeconds = 0.0; // 0: no monitor
    double everySeconds = 10.0;
    bool reopen = false;
    bool isMonitor() const noexcept { return monitorSeconds > 0.0; }

    // --matrix: every active output against every active input.
    bool matrix = false;

    /** Reads every argument; throws a CliFailure (exit status 2) for an unknown option, a
        missing or malformed value, or contradicting options. A value follows its option
        either as the next argument or after "=". */
    static CliOptions parse (const juce::ArgumentList& args);

    /** The usage text, with the program's name as given on its command line. */
    static juce::String usage (const juce::String& programName);
};
