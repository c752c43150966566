/*
 * Condenses one LatencySweep::Setting into a SettingSummary. It copies the setting's rate, buffer
 * size, runs asked and early-end reason, computes the series statistics over its results, and
 * writes the summary as a JSON object whose latency figures are null when no run was valid.
 */
#include "cli/SettingSummary.h"

SettingSummary SettingSummary::of (const LatencySweep::Setting& setting)
{
    SettingSummary s;
    s.sampleRateHz = setting.sampleRateHz;
    s.bufferSizeSamples = setting.bufferSizeSamples;
    s.runsAsked = setting.runsAsked;
    s.statistics = SeriesStatistics::of (setting.results);
    s.endedEarlyBecause = setting.endedEarlyBecause;

    // The reported round trip is taken from the last result. A setting with no results keeps 0.
    if (! setting.results.empty())
        s.reportedRoundTripSamples = setting.results.back().reportedRoundTripSamples();

    return s;
}

juce::var SettingSummary::toJson() const
{
    auto o = std::make_unique<juce::DynamicObject>();
    // Both helpers return null without a valid run. The whole helper casts to int, which
    // truncates: 1000.9 would become 1000.
    const auto figure = [this] (double value) { return hasFigures() ? juce::var (value) : juce::var(); };
    const auto whole = [this] (double value) { return hasFigures() ? juce::var ((int) value) : juce::var(); };
    const auto& samples = statistics.samples;
    const auto& ms = statistics.milliseconds;

    o->setProperty ("sampleRateHz", sampleRateHz);
    o->setProperty ("bufferSizeSamples", bufferSizeSamples);
    o->setProperty ("reportedRoundTripSamples", reportedRoundTripSamples);
    // runs counts every measurement made and runsAsked what was requested; the two differ when a
    // device fault ended the series early.
    o->setProperty ("runs", statistics.numMeasurements);
    o->setProperty ("runsAsked", runsAsked);
    o->setProperty ("validRuns", statistics.numValid);
    o->setProperty ("minimumSamples", whole (samples.minimum));
    o->setProperty ("maximumSamples", whole (samples.maximum));
    o->setProperty ("meanSamples", figure (samples.mean));
    o->setProperty ("standardDeviationSamples", figure (samples.standardDeviation));
    o->setProperty ("minimumMs", figure (ms.minimum));
    o->setProperty ("maximumMs", figure (ms.maximum));
    o->setProperty ("meanMs", figure (ms.mean));
    o->setProperty ("standardDeviationMs", figure (ms.standardDeviation));
    // An empty reason means every run asked for was made, so the key is null rather than an empty
    // string.
    o->setProperty ("endedEarlyBecause", endedEarlyBecause.isNotEmpty() ? juce::var (endedEarlyBecause) : juce::var());
    return juce::var (o.release());
}
