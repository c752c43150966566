/*
 * Reads the --expect value into a sample count and a tolerance, and checks measured round-trip
 * latencies against them. It produces one line of text for each valid result that falls outside. A
 * value that cannot be read throws a CliFailure that asks for the usage to be shown.
 */
#include "cli/LatencyExpectation.h"

#include "cli/CliFailure.h"

namespace
{
// Accepts only plain decimal digits after trimming, at most nine of them, so the value always fits
// an int. " 42 " gives 42, while "-1", "4.5" and "" fail.
bool readCount (const juce::String& text, int& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 9)
        return false;

    value = trimmed.getIntValue();
    return true;
}
} // namespace

LatencyExpectation LatencyExpectation::parse (const juce::String& option, const juce::String& value)
{
    LatencyExpectation e;
    // Without a colon the tolerance stays 0. "1256:" has a colon but an empty tolerance, which
    // readCount refuses.
    const auto hasTolerance = value.containsChar (':');

    if (! readCount (value.upToFirstOccurrenceOf (":", false, false), e.samples)
        || (hasTolerance && ! readCount (value.fromFirstOccurrenceOf (":", false, false), e.tolerance)))
        throw CliFailure { option + " expects SAMPLES or SAMPLES:TOLERANCE in whole samples, not \"" + value + "\"",
                           exitUsageOrDevice, true };

    return e;
}

bool LatencyExpectation::misses (const RtlResult& result) const noexcept
{
    // An unset expectation (samples -1) and an invalid measurement are never a miss.
    if (! isSet() || ! result.validMeasurement)
        return false;

    // The latency is widened to 64 bits before subtracting. With samples 1000 and tolerance 2, a
    // latency of 1003 misses and 1002 does not.
    return std::abs ((juce::int64) result.latencySamples - samples) > tolerance;
}

juce::StringArray LatencyExpectation::describeMisses (const std::vector<RtlResult>& results) const
{
    juce::StringArray lines;
    // Every result is counted, not only misses, so the run number is the result's position in the
    // series.
    int run = 0;

    for (auto& r : results)
    {
        ++run;
        if (! misses (r))
            continue;

        // Positive when the latency is above the expectation: 1256 against 1000 gives 256, written
        // as "256 more".
        const auto difference = (juce::int64) r.latencySamples - samples;
        lines.add ("Run " + juce::String (run) + " at " + juce::String (r.sampleRateHz, 0) + " Hz, buffer "
                   + juce::String (r.bufferSizeSamples) + ": " + juce::String (r.latencySamples) + " samples, "
                   + juce::String (std::abs (difference)) + (difference > 0 ? " more" : " less") + " than the expected "
                   + juce::String (samples) + " (tolerance " + juce::String (tolerance) + ")");
    }

    return lines;
}
