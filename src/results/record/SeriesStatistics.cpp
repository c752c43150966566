/*
 * Summarises a series of results. of picks the valid ones, counts them and the suspect ones among
 * them, and takes minimum, maximum, mean and standard deviation of their latency in samples and in
 * milliseconds. The text methods turn these figures into translated lines. spreadOf holds pointers
 * into the caller's vector, used only while of runs.
 */
#include "results/record/SeriesStatistics.h"

#include <cmath>

namespace
{
// Takes the value from a result through a callable, so one loop serves both samples and
// milliseconds.
template <typename ValueOf>
SeriesStatistics::Spread spreadOf (const std::vector<const RtlResult*>& valid, ValueOf valueOf)
{
    SeriesStatistics::Spread s;

    // An empty series returns the Spread as default-constructed.
    if (valid.empty())
        return s;

    // Seeding minimum and maximum with the first value avoids any sentinel.
    s.minimum = s.maximum = valueOf (*valid.front());
    double sum = 0.0;

    for (const auto* r : valid)
    {
        const auto v = valueOf (*r);
        s.minimum = std::min (s.minimum, v);
        s.maximum = std::max (s.maximum, v);
        sum += v;
    }

    s.mean = sum / (double) valid.size();

    // Two passes: exact enough for any series a person runs, and no cancellation.
    if (valid.size() > 1)
    {
        double squares = 0.0;

        for (const auto* r : valid)
            squares += (valueOf (*r) - s.mean) * (valueOf (*r) - s.mean);

        // Sample deviation, dividing by n - 1: latencies 100 and 102 give mean 101, squares 2, sd
        // ≈ 1.414. A single value keeps the default.
        s.standardDeviation = std::sqrt (squares / (double) (valid.size() - 1));
    }

    return s;
}

juce::String spreadText (const SeriesStatistics::Spread& s, int minMaxDecimals, int decimals, const juce::String& unit)
{
    return TRANS ("min") + " " + juce::String (s.minimum, minMaxDecimals)
         + "  " + TRANS ("max") + " " + juce::String (s.maximum, minMaxDecimals)
         + "  " + TRANS ("mean") + " " + juce::String (s.mean, decimals)
         + "  " + TRANS ("sd") + " " + juce::String (s.standardDeviation, decimals + 1)
         + " " + unit;
}
} // namespace

SeriesStatistics SeriesStatistics::of (const std::vector<RtlResult>& results)
{
    SeriesStatistics stats;
    stats.numMeasurements = (int) results.size();

    std::vector<const RtlResult*> valid;

    for (const auto& r : results)
    {
        // Skips invalid results, results without a latency (-1), and results without a positive
        // rate, which latencyMs divides by.
        if (! r.validMeasurement || r.latencySamples < 0 || r.sampleRateHz <= 0.0)
            continue;

        valid.push_back (&r);

        // Suspect results are counted only among the valid ones.
        if (r.suspectResult)
            ++stats.numSuspect;
    }

    stats.numValid = (int) valid.size();
    stats.samples = spreadOf (valid, [] (const RtlResult& r) { return (double) r.latencySamples; });
    stats.milliseconds = spreadOf (valid, [] (const RtlResult& r) { return r.latencyMs(); });
    return stats;
}

juce::String SeriesStatistics::countText() const
{
    // For example "3 of 5 valid (1 suspect)"; the parenthesis appears only when a valid result is
    // suspect.
    auto text = juce::String (numValid) + " " + TRANS ("of") + " " + juce::String (numMeasurements) + " " + TRANS ("valid");

    if (numSuspect > 0)
        text << " (" << numSuspect << " " << TRANS ("suspect") << ")";

    return text;
}

juce::String SeriesStatistics::samplesText() const
{
    // Shows min and max whole, mean to one decimal and sd to two. It is empty when nothing is
    // valid, since the spread then holds only defaults.
    return numValid > 0 ? spreadText (samples, 0, 1, TRANS ("samples")) : juce::String();
}

juce::String SeriesStatistics::millisecondsText() const
{
    // Shows min, max and mean to three decimals and sd to four.
    return numValid > 0 ? spreadText (milliseconds, 3, 3, TRANS ("ms")) : juce::String();
}
