#pragma once

#include "results/record/RtlResult.h"

#include <vector>

/** The figures of several runs at one sample rate and buffer size: how many were valid, and the
    minimum, maximum, mean and standard deviation of the valid latencies. The standard deviation
    is the sample's (n - 1); it is 0 for a single valid run. */
struct SettingSummary
{
    double sampleRateHz = 0.0;
    int bufferSizeSamples = 0;
    int reportedRoundTripSamples = 0; // of the last run
    int runs = 0;
    int validRuns = 0;
    int minimumSamples = 0, maximumSamples = 0;
    double meanSamples = 0.0, standardDeviationSamples = 0.0;

    static SettingSummary of (double sampleRateHz, int bufferSizeSamples, const std::vector<RtlResult>& results);

    double toMs (double samples) const noexcept { return sampleRateHz > 0.0 ? samples * 1000.0 / sampleRateHz : 0.0; }

    /** The summary as a JSON object; the latency figures are null when no run was valid. */
    juce::var toJson() const;
};
