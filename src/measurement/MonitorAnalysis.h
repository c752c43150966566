#pragma once

#include "results/record/RtlResult.h"

#include <vector>

/** What a monitor's runs say about the latency over time: its spread, its drift in parts per
    million from a straight-line fit with the fit's uncertainty, and every jump of half a sample
    or more with its size and time.

    A jump is a step between two valid runs beyond what the drift explains: the drift's rate is
    the median of the steps' rates, so a few jumps do not bend it, and the fit of the drift is
    made with the jumps taken out, so a jump does not pass for drift. A step smaller than the
    two runs' combined uncertainty is noise, not a jump, and before there are three steps none
    is judged: two cannot tell a drift from a jump.

    Every add() analyses the whole monitor again (a few microseconds for an hour of runs once a
    second: see the benchmark), so the figures never depend on the order of arrival.

        MonitorAnalysis analysis;
        analysis.add (0.0, firstResult);
        analysis.add (10.0, secondResult);
        auto drift = analysis.getDrift(); // drift.known once three valid runs span some time
*/
class MonitorAnalysis
{
public:
    static constexpr double jumpThresholdSamples = 0.5;

    /** One run: when (seconds since the monitor began), and what it measured. */
    struct Point
    {
        double seconds = 0.0;
        double latencySamples = -1.0;     // the fractional figure when known, else the whole one
        double uncertaintySamples = -1.0; // half-width of its 95 % interval; -1: unknown
        bool valid = false;
        bool xrun = false;
        double sampleRateHz = 0.0;
    };

    struct Jump
    {
        int run = 0;            // the run after the jump, counted from 1
        double seconds = 0.0;   // its time
        double sizeSamples = 0; // the step beyond the drift, signed
    };

    struct Spread
    {
        int numValid = 0;
        double min = 0.0, max = 0.0, mean = 0.0, sd = 0.0; // samples
    };

    struct Drift
    {
        bool known = false;
        double ppm = 0.0;
        double uncertaintyPpm = 0.0; // half-width of its 95 % interval

        /** True when the drift is known and larger than its uncertainty. */
        bool isMeasurable() const noexcept { return known && std::abs (ppm) > uncertaintyPpm; }
    };

    /** The point a result makes at the given time. */
    static Point pointOf (double seconds, const RtlResult& result) noexcept;

    void clear();
    void add (double seconds, const RtlResult& result) { add (pointOf (seconds, result)); }
    void add (const Point& point);

    const std::vector<Point>& getPoints() const noexcept { return points; }
    int getNumRuns() const noexcept { return (int) points.size(); }
    const Spread& getSpread() const noexcept { return spread; }
    const Drift& getDrift() const noexcept { return drift; }
    const std::vector<Jump>& getJumps() const noexcept { return jumps; }

    /** "12 runs, 11 valid; latency min 1000.12, max 1000.20, mean 1000.16, sd 0.02 samples;
        drift 19.8 ± 0.4 ppm; 1 jump: +0.80 samples at 31.0 s" */
    juce::String summaryText() const;

    /** "+0.80 samples at 31.0 s" */
    static juce::String jumpText (const Jump& jump);

    /** "19.8 ± 0.4 ppm", or "unknown" before three valid runs over some time. */
    static juce::String driftText (const Drift& drift);

    /** Two-sided 95 % quantile of Student's t with the given degrees of freedom (at least 1). */
    static double studentT95 (int degreesOfFreedom) noexcept;

private:
    void analyse();

    std::vector<Point> points;
    Spread spread;
    Drift drift;
    std::vector<Jump> jumps;
};
