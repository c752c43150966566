// The monitor's figures from runs of known truth: the drift and its uncertainty, jumps with
// their size and time (and none for drift or noise alone), the spread, and invalid runs left out.
#include "measurement/MonitorAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
MonitorAnalysis::Point point (double seconds, double latency, double uncertainty = 0.02, bool valid = true)
{
    MonitorAnalysis::Point p;
    p.seconds = seconds;
    p.latencySamples = latency;
    p.uncertaintySamples = uncertainty;
    p.valid = valid;
    p.sampleRateHz = 48000.0;
    return p;
}

/** A little deterministic scatter of about ±0.01 sample. */
double wobble (int i) { return 0.01 * std::sin (i * 2.3); }
} // namespace

TEST (MonitorAnalysis, DriftAndJumpsFromTableOfCases)
{
    struct Case
    {
        const char* name;
        double driftPpm;
        double intervalSeconds;
        int runs;
        int jumpAt;      // run index (0-based) after the jump; -1: none
        double jumpSize; // samples
    };

    const Case cases[] = {
        { "no drift, no jump", 0.0, 1.0, 30, -1, 0.0 },
        { "20 ppm over a minute, once a second", 20.0, 1.0, 60, -1, 0.0 },
        { "-35 ppm every ten seconds", -35.0, 10.0, 12, -1, 0.0 },
        { "a jump of 0.8 samples in the middle", 0.0, 1.0, 30, 15, 0.8 },
        { "20 ppm and a jump of -3 samples", 20.0, 1.0, 60, 31, -3.0 },
        { "a step of 0.3 samples is no jump", 0.0, 1.0, 30, 15, 0.3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MonitorAnalysis analysis;

        for (int i = 0; i < c.runs; ++i)
        {
            const auto t = i * c.intervalSeconds;
            auto y = 1000.25 + c.driftPpm * 1.0e-6 * 48000.0 * t + wobble (i);
            if (c.jumpAt >= 0 && i >= c.jumpAt)
                y += c.jumpSize;
            analysis.add (point (t, y));
        }

        const auto& drift = analysis.getDrift();
        ASSERT_TRUE (drift.known);
        EXPECT_NEAR (drift.ppm, c.driftPpm, 2.0);
        EXPECT_LT (drift.uncertaintyPpm, 2.0);
        const auto expectJump = c.jumpAt >= 0 && std::abs (c.jumpSize) >= MonitorAnalysis::jumpThresholdSamples;
        ASSERT_EQ (analysis.getJumps().size(), expectJump ? 1u : 0u) << analysis.summaryText();

        // A step below the threshold stays in the line, and bends it beyond its interval.
        if (c.jumpAt < 0 || expectJump)
        {
            EXPECT_LE (std::abs (drift.ppm - c.driftPpm), drift.uncertaintyPpm) << "the truth lies within the interval";
        }

        if (expectJump)
        {
            const auto& j = analysis.getJumps().front();
            EXPECT_EQ (j.run, c.jumpAt + 1);
            EXPECT_DOUBLE_EQ (j.seconds, c.jumpAt * c.intervalSeconds);
            EXPECT_NEAR (j.sizeSamples, c.jumpSize, 0.05);
        }
    }
}

TEST (MonitorAnalysis, SpreadLeavesInvalidRunsOutAndTheSummarySaysAll)
{
    MonitorAnalysis analysis;
    EXPECT_FALSE (analysis.getDrift().known);
    EXPECT_EQ (analysis.summaryText(), "0 runs, 0 valid; drift unknown; 0 jumps");

    analysis.add (point (0.0, 100.0));
    analysis.add (point (1.0, 5000.0, -1.0, false)); // an invalid run: neither spread nor jump
    analysis.add (point (2.0, 101.0));
    EXPECT_FALSE (analysis.getDrift().known) << "two valid runs are no line";
    analysis.add (point (3.0, 102.0));
    analysis.add (point (4.0, 100.0));

    const auto& s = analysis.getSpread();
    EXPECT_EQ (s.numValid, 4);
    EXPECT_DOUBLE_EQ (s.min, 100.0);
    EXPECT_DOUBLE_EQ (s.max, 102.0);
    EXPECT_DOUBLE_EQ (s.mean, 100.75);
    EXPECT_NEAR (s.sd, std::sqrt (2.75 / 3.0), 1e-12);
    EXPECT_EQ (analysis.getNumRuns(), 5);
    EXPECT_TRUE (analysis.summaryText().startsWith ("5 runs, 4 valid; latency min 100.00, max 102.00, mean 100.75, sd 0.957 samples; drift "))
        << analysis.summaryText();

    MonitorAnalysis::Jump j { 3, 31.0, 0.8 };
    EXPECT_EQ (MonitorAnalysis::jumpText (j), "+0.80 samples at 31.0 s");
}

TEST (MonitorAnalysis, NoisyRunsGiveAWideIntervalAndNoJumps)
{
    // Runs uncertain to ±1 sample: steps of 0.6 samples are within their noise.
    MonitorAnalysis analysis;
    for (int i = 0; i < 20; ++i)
        analysis.add (point (i, 500.0 + ((i % 2) != 0 ? 0.6 : 0.0), 1.0));

    EXPECT_TRUE (analysis.getJumps().empty()) << analysis.summaryText();
    ASSERT_TRUE (analysis.getDrift().known);
    EXPECT_FALSE (analysis.getDrift().isMeasurable()) << MonitorAnalysis::driftText (analysis.getDrift());
}
