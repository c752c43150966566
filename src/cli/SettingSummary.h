#pragma once

#include "cli/LatencySweep.h"
#include "results/record/SeriesStatistics.h"

/** The figures of the runs at one sample rate and buffer size: how many were valid and the
    spread of the valid latencies, as the core's series statistics give them (the standard
    deviation is the sample's, 0 for a single valid run), and why the runs ended early if they did. */
struct SettingSummary
{
    double sampleRateHz = 0.0;
    int bufferSizeSamples = 0;
    juce::int64 reportedRoundTripSamples = 0; // of the last run
    int runsAsked = 0;
    SeriesStatistics statistics;
    juce::String endedEarlyBecause;

    static SettingSummary of (const LatencySweep::Setting& setting);

    bool hasFigures() const noexcept { return statistics.numValid > 0; }

    /** The summary as a JSON object; the latency figures are null when no run was valid, and
        endedEarlyBecause is null when every run asked for was made. */
    juce::var toJson() const;
};
