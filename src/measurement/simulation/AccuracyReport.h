#pragma once

#include "measurement/simulation/AccuracyCondition.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Conditions measured on the simulated loop, as one table, and the goals they are held to:

    - a clean loop (60 dB above the noise, no reverberation): no error above 0.01 sample;
    - 25 dB or more above the noise, no reverberation: |bias| <= 0.02 and RMS error <= 0.05
      sample, and the RMS error within twice the Cramer-Rao bound;
    - with a reverberant tail of RT60 0.8 s: the whole-sample figure right in every valid result;
    - everywhere: no valid result more than half a sample wrong, and the truth within the stated
      uncertainty in at least 90 % of the valid results. */
class AccuracyReport
{
public:
    struct Row
    {
        AccuracyCondition condition;
        AccuracySummary summary;
    };

    /** Measures the conditions, sharing them between two threads. pairs (per fractional
        offset) of a condition whose return is at least 60 dB above the noise: cleanPairs. */
    static AccuracyReport measure (const std::vector<AccuracyCondition>& conditions, int pairs, int cleanPairs);

    std::vector<Row> rows;

    juce::String table() const;

    /** One sentence per goal a row misses; empty when every goal is met. */
    juce::StringArray missedGoals() const;

    /** The goals in a few lines, each with "met" or "MISSED". */
    juce::String goalsText() const;

    static constexpr double cleanLargestError = 0.01;
    static constexpr double largestBias = 0.02;
    static constexpr double largestRms = 0.05;
    static constexpr double largestRmsAgainstBound = 2.0;
    static constexpr double smallestCoverage = 0.9;
};
