#include "cli/SettingSummary.h"

SettingSummary SettingSummary::of (double rate, int bufferSize, const std::vector<RtlResult>& results)
{
    SettingSummary s;
    s.sampleRateHz = rate;
    s.bufferSizeSamples = bufferSize;
    s.runs = (int) results.size();

    if (! results.empty())
        s.reportedRoundTripSamples = results.back().reportedRoundTripSamples();

    double sum = 0.0;

    for (auto& r : results)
    {
        if (! r.validMeasurement)
            continue;

        s.minimumSamples = s.validRuns == 0 ? r.latencySamples : std::min (s.minimumSamples, r.latencySamples);
        s.maximumSamples = s.validRuns == 0 ? r.latencySamples : std::max (s.maximumSamples, r.latencySamples);
        sum += r.latencySamples;
        ++s.validRuns;
    }

    if (s.validRuns == 0)
        return s;

    s.meanSamples = sum / s.validRuns;

    if (s.validRuns > 1)
    {
        double squares = 0.0;

        for (auto& r : results)
            if (r.validMeasurement)
                squares += (r.latencySamples - s.meanSamples) * (r.latencySamples - s.meanSamples);

        s.standardDeviationSamples = std::sqrt (squares / (s.validRuns - 1));
    }

    return s;
}

juce::var SettingSummary::toJson() const
{
    auto o = std::make_unique<juce::DynamicObject>();
    const auto figure = [this] (double value) { return validRuns > 0 ? juce::var (value) : juce::var(); };

    o->setProperty ("sampleRateHz", sampleRateHz);
    o->setProperty ("bufferSizeSamples", bufferSizeSamples);
    o->setProperty ("reportedRoundTripSamples", reportedRoundTripSamples);
    o->setProperty ("runs", runs);
    o->setProperty ("validRuns", validRuns);
    o->setProperty ("minimumSamples", validRuns > 0 ? juce::var (minimumSamples) : juce::var());
    o->setProperty ("maximumSamples", validRuns > 0 ? juce::var (maximumSamples) : juce::var());
    o->setProperty ("meanSamples", figure (meanSamples));
    o->setProperty ("standardDeviationSamples", figure (standardDeviationSamples));
    o->setProperty ("minimumMs", figure (toMs (minimumSamples)));
    o->setProperty ("maximumMs", figure (toMs (maximumSamples)));
    o->setProperty ("meanMs", figure (toMs (meanSamples)));
    o->setProperty ("standardDeviationMs", figure (toMs (standardDeviationSamples)));
    return juce::var (o.release());
}
