#pragma once

#include "results/record/RtlResult.h"

#include <vector>

/** The spread of a series of measurements: how many were valid (suspect ones included, as
    they are valid figures that deserve a second look) and the minimum, maximum, mean and
    sample standard deviation of their latencies, in samples and in milliseconds. Invalid
    results count as measurements but not as figures. */
struct SeriesStatistics
{
    int numMeasurements = 0;
    int numValid = 0;
    int numSuspect = 0;

    struct Spread
    {
        double minimum = 0.0, maximum = 0.0, mean = 0.0, standardDeviation = 0.0;
    };

    Spread samples, milliseconds;

    static SeriesStatistics of (const std::vector<RtlResult>& results);

    /** "4 of 5 valid (1 suspect)". */
    juce::String countText() const;

    /** "min 256  max 260  mean 257.6  sd 1.79 samples" and the same in ms; empty without a
        valid result. */
    juce::String samplesText() const;
    juce::String millisecondsText() const;
};
