#include "measurement/MonitorAnalysis.h"

#include <algorithm>
#include <cmath>

MonitorAnalysis::Point MonitorAnalysis::pointOf (double seconds, const RtlResult& result) noexcept
{
    Point p;
    p.seconds = seconds;
    p.valid = result.validMeasurement && result.latencySamples >= 0;
    p.latencySamples = result.latencyFractionalSamples >= 0.0 ? result.latencyFractionalSamples : (double) result.latencySamples;
    p.uncertaintySamples = result.latencyUncertaintySamples;
    p.xrun = result.xRunOccurred;
    p.sampleRateHz = result.sampleRateHz;
    return p;
}

void MonitorAnalysis::clear()
{
    points.clear();
    spread = {};
    drift = {};
    jumps.clear();
}

void MonitorAnalysis::add (const Point& point)
{
    points.push_back (point);
    analyse();
}

double MonitorAnalysis::studentT95 (int df) noexcept
{
    static constexpr double table[] = { 12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                        2.201, 2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                                        2.080, 2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042 };
    if (df < 1)
        df = 1;
    if (df <= 30)
        return table[df - 1];
    // Beyond the table the quantile approaches 1.96 as 1.96 + 2.4 / df does to three digits.
    return 1.96 + 2.4 / df;
}

void MonitorAnalysis::analyse()
{
    spread = {};
    drift = {};
    jumps.clear();

    std::vector<int> valid;
    valid.reserve (points.size());
    for (int i = 0; i < (int) points.size(); ++i)
        if (points[(size_t) i].valid)
            valid.push_back (i);

    const auto n = (int) valid.size();
    if (n == 0)
        return;

    // The spread, in one pass with Welford's update (the figures are large next to their spread).
    {
        double mean = 0.0, m2 = 0.0;
        spread.min = spread.max = points[(size_t) valid[0]].latencySamples;

        for (int k = 0; k < n; ++k)
        {
            const auto y = points[(size_t) valid[(size_t) k]].latencySamples;
            spread.min = std::min (spread.min, y);
            spread.max = std::max (spread.max, y);
            const auto delta = y - mean;
            mean += delta / (k + 1);
            m2 += delta * (y - mean);
        }

        spread.numValid = n;
        spread.mean = mean;
        spread.sd = n > 1 ? std::sqrt (m2 / (n - 1)) : 0.0;
    }

    if (n < 2)
        return;

    // The drift's rate, robustly: the median of the steps' rates (samples per second).
    std::vector<double> rates;
    rates.reserve ((size_t) n);
    for (int k = 1; k < n; ++k)
    {
        const auto& a = points[(size_t) valid[(size_t) k - 1]];
        const auto& b = points[(size_t) valid[(size_t) k]];
        const auto dt = b.seconds - a.seconds;
        if (dt > 0.0)
            rates.push_back ((b.latencySamples - a.latencySamples) / dt);
    }

    // Two steps cannot tell a drift from a jump: until there are three, none is judged a jump.
    const auto judgeJumps = rates.size() >= 3;
    auto rate = 0.0;
    if (judgeJumps)
    {
        const auto middle = rates.begin() + (std::ptrdiff_t) (rates.size() / 2);
        std::nth_element (rates.begin(), middle, rates.end());
        rate = *middle;
        if (rates.size() % 2 == 0)
            rate = 0.5 * (rate + *std::max_element (rates.begin(), middle));
    }

    // Jumps: steps beyond the drift, larger than half a sample and than the runs' own uncertainty.
    std::vector<int> stretchOf ((size_t) n, 0); // which stretch between jumps each valid run lies in
    for (int k = 1; k < n; ++k)
    {
        const auto& a = points[(size_t) valid[(size_t) k - 1]];
        const auto& b = points[(size_t) valid[(size_t) k]];
        const auto step = (b.latencySamples - a.latencySamples) - rate * (b.seconds - a.seconds);
        const auto ua = std::max (0.0, a.uncertaintySamples);
        const auto ub = std::max (0.0, b.uncertaintySamples);
        const auto noise = std::sqrt (ua * ua + ub * ub);

        stretchOf[(size_t) k] = stretchOf[(size_t) k - 1];
        if (judgeJumps && std::abs (step) >= jumpThresholdSamples && std::abs (step) > noise)
        {
            jumps.push_back ({ valid[(size_t) k] + 1, b.seconds, step });
            ++stretchOf[(size_t) k];
        }
    }

    // The drift: one slope through every stretch between two jumps, each stretch with its own
    // level (a least-squares fit of parallel lines), so that neither a jump nor its estimated
    // size leans on the slope.
    if (n < 3)
        return;

    const auto numStretches = stretchOf.back() + 1;

    std::vector<double> meanT ((size_t) numStretches, 0.0), meanY ((size_t) numStretches, 0.0);
    std::vector<int> count ((size_t) numStretches, 0);
    for (int k = 0; k < n; ++k)
    {
        const auto& p = points[(size_t) valid[(size_t) k]];
        const auto s = (size_t) stretchOf[(size_t) k];
        meanT[s] += p.seconds;
        meanY[s] += p.latencySamples;
        ++count[s];
    }
    for (size_t s = 0; s < (size_t) numStretches; ++s)
    {
        meanT[s] /= count[s];
        meanY[s] /= count[s];
    }

    double sxx = 0.0, sxy = 0.0, propagated = 0.0, rateHz = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const auto& p = points[(size_t) valid[(size_t) k]];
        const auto s = (size_t) stretchOf[(size_t) k];
        const auto dt = p.seconds - meanT[s];
        sxx += dt * dt;
        sxy += dt * (p.latencySamples - meanY[s]);
        const auto sigma = std::max (0.0, p.uncertaintySamples) / 1.96;
        propagated += sigma * sigma * dt * dt;
        rateHz = std::max (rateHz, p.sampleRateHz);
    }

    const auto degreesOfFreedom = n - numStretches - 1;
    if (degreesOfFreedom < 1)
        return;

    if (sxx <= 0.0 || rateHz <= 0.0)
        return;

    const auto slope = sxy / sxx;
    double ssr = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const auto& p = points[(size_t) valid[(size_t) k]];
        const auto st = (size_t) stretchOf[(size_t) k];
        const auto r = p.latencySamples - (meanY[st] + slope * (p.seconds - meanT[st]));
        ssr += r * r;
    }

    // The slope's standard error from the scatter about the line, or from the runs' own
    // uncertainties when they are the larger (a handful of runs can lie on a line by chance).
    const auto fromScatter = std::sqrt (ssr / degreesOfFreedom / sxx);
    const auto fromRuns = std::sqrt (propagated) / sxx;
    const auto halfWidth = studentT95 (degreesOfFreedom) * std::max (fromScatter, fromRuns);

    drift.known = true;
    drift.ppm = slope / rateHz * 1.0e6;
    drift.uncertaintyPpm = halfWidth / rateHz * 1.0e6;
}

juce::String MonitorAnalysis::jumpText (const Jump& jump)
{
    return (jump.sizeSamples >= 0.0 ? "+" : "") + juce::String (jump.sizeSamples, 2) + " samples at " + juce::String (jump.seconds, 1) + " s";
}

juce::String MonitorAnalysis::driftText (const Drift& d)
{
    if (! d.known)
        return "unknown";

    const auto places = d.uncertaintyPpm < 0.1 ? 3 : d.uncertaintyPpm < 1.0 ? 2
                                                                            : 1;
    return juce::String (d.ppm, places) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb1 ")) + juce::String (d.uncertaintyPpm, places) + " ppm";
}

juce::String MonitorAnalysis::summaryText() const
{
    juce::String text;
    text << getNumRuns() << (getNumRuns() == 1 ? " run, " : " runs, ") << spread.numValid << " valid";

    if (spread.numValid > 0)
        text << "; latency min " << juce::String (spread.min, 2) << ", max " << juce::String (spread.max, 2) << ", mean "
             << juce::String (spread.mean, 2) << ", sd " << juce::String (spread.sd, 3) << " samples";

    text << "; drift " << driftText (drift) << "; " << (int) jumps.size() << (jumps.size() == 1 ? " jump" : " jumps");

    if (! jumps.empty())
    {
        juce::StringArray list;
        for (const auto& j : jumps)
            list.add (jumpText (j));
        text << ": " << list.joinIntoString (", ");
    }

    return text;
}
