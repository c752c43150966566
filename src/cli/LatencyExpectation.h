#pragma once

#include "results/record/RtlResult.h"

#include <vector>

/** --expect SAMPLES[:TOLERANCE]: the round trip a script expects, so that the console program
    can serve as a check in scripts and CI. A valid result whose latency differs from the
    expected one by more than the tolerance misses it. */
struct LatencyExpectation
{
    int samples = -1; // -1: nothing expected
    int tolerance = 0;

    bool isSet() const noexcept { return samples >= 0; }

    /** Reads "1256" or "1256:2"; throws a CliFailure (usage, exit status 2) for anything else. */
    static LatencyExpectation parse (const juce::String& option, const juce::String& value);

    /** True for a valid result within the tolerance; invalid results say nothing about it. */
    bool misses (const RtlResult& result) const noexcept;

    /** One line for each valid result that misses the expectation, with the difference:
        "Run 2 at 48000 Hz, buffer 256: 1256 samples, 256 more than the expected 1000 (tolerance 0)". */
    juce::StringArray describeMisses (const std::vector<RtlResult>& results) const;
};
