// The trace of the best channel's correlation that the analysis hands to the plot.
#include "LogCapture.h"

#include "measurement/CaptureAnalyser.h"
#include "measurement/CorrelationStatistics.h"
#include "measurement/TestPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct TraceCapture
{
    TraceCapture (int numSamples, int channels) : capture (channels, numSamples), length (numSamples)
    {
        offset = TestPattern::generate (pattern, numSamples);
        capture.clear();
    }

    void addReturn (int channel, int delay, float gain)
    {
        for (int i = 0; i + delay < length; ++i)
            capture.getWritePointer (channel)[i + delay] += gain * pattern.getSample (0, i);
    }

    void addNoise (int channel, float amplitude, int seed)
    {
        juce::Random random (seed);
        for (int i = 0; i < length; ++i)
            capture.getWritePointer (channel)[i] += amplitude * (2.0f * random.nextFloat() - 1.0f);
    }

    RtlResult analyse (int reportedRtl, CorrelationTrace& trace, bool xrun = false)
    {
        RtlResult facts;
        facts.deviceInputLatencySamples = reportedRtl / 2;
        facts.deviceOutputLatencySamples = reportedRtl - reportedRtl / 2;
        const CaptureAnalyser analyser (capture, pattern, offset);
        return analyser.analyse (facts, { "L", "R" }, xrun, false, &trace);
    }

    juce::AudioBuffer<float> pattern, capture;
    int length = 0;
    int offset = 0;
    LogCapture log;
};

float valueAtDelay (const CorrelationTrace& t, int delay)
{
    const auto k = t.valueIndexFor (delay);
    return k >= 0 ? t.values[(size_t) k] : -1.0f;
}
} // namespace

TEST (CorrelationTrace, AValidReturnPeaksAtItsDelayNormalisedToOneWithTheLineAndTheReportedRoundTrip)
{
    struct Case
    {
        int length, delay, reportedRtl;
        float gain;
        bool inverted;
        int expectedStep; // window lags / 1000, to a power of two
    };

    const Case cases[] = {
        { 24200, 300, 300, 0.5f, false, 2 },      // 48 kHz: 1701 lags
        { 24200, 1234, 1000, -0.25f, true, 8 },   // a loop that flips polarity: 5201 lags
        { 240200, 5000, 40000, 0.1f, false, 256 } // extended, 180,000 lags
    };

    for (const auto& c : cases)
    {
        TraceCapture s (c.length, 2);
        s.addNoise (0, 0.001f, 1);
        s.addNoise (1, 0.001f, 2);
        s.addReturn (1, c.delay, c.gain); // the second channel is the best one
        CorrelationTrace t;
        const auto result = s.analyse (c.reportedRtl, t);

        ASSERT_TRUE (result.validMeasurement) << c.delay;
        EXPECT_EQ (t.channel, 1);
        EXPECT_EQ (t.peakDelay, c.delay);
        EXPECT_EQ (t.peakDelay, result.latencySamples);
        EXPECT_EQ (t.inverted, c.inverted);
        EXPECT_TRUE (t.valid);
        EXPECT_FALSE (t.widened);
        EXPECT_FALSE (t.scaledToValidityLimit);
        EXPECT_EQ (t.reportedRtl, c.reportedRtl);
        EXPECT_EQ (t.threshold, CaptureAnalyser::peakThreshold);

        // The window from one sample before the pulse block to five reported round trips past it.
        EXPECT_EQ (t.windowStartDelay, -1);
        EXPECT_EQ (t.windowEndDelay, std::min (c.length - s.offset, 5 * c.reportedRtl + TestPattern::pulseBlockLength));
        EXPECT_EQ (t.samplesPerValue, c.expectedStep);
        EXPECT_LE ((int) t.values.size(), CorrelationStatistics::maxEnvelopeLength);
        EXPECT_EQ ((int) t.values.size(), (t.windowEndDelay - t.windowStartDelay + t.samplesPerValue - 1) / t.samplesPerValue);

        // The peak's value is exactly 1 and the largest; one peak stands above the line.
        EXPECT_EQ (valueAtDelay (t, c.delay), 1.0f);
        EXPECT_EQ (t.largestValue(), 1.0f);
        EXPECT_EQ (t.peaksAboveLine(), 1);
        EXPECT_GE (t.numPeaks, 1);

        // Far from the peak there is only the noise's correlation, well under the line.
        EXPECT_LT (valueAtDelay (t, c.delay + 400), 0.5f) << c.delay;
    }
}

TEST (CorrelationTrace, NothingButNoiseOrSilenceLeavesEveryValueUnderTheLine)
{
    for (float noise : { 0.0f, 0.001f, 0.1f })
    {
        TraceCapture s (24200, 2);
        s.addNoise (0, noise, 3);
        s.addNoise (1, noise, 4);
        CorrelationTrace t;
        const auto result = s.analyse (512, t);

        EXPECT_FALSE (result.validMeasurement) << noise;
        EXPECT_FALSE (t.valid);
        EXPECT_FALSE (t.values.empty());
        EXPECT_LT (t.largestValue(), t.threshold) << noise;
        EXPECT_EQ (t.peaksAboveLine(), 0) << noise;

        for (auto v : t.values)
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f) << noise;

        // Noise is measured against the correlation a valid return would reach.
        EXPECT_TRUE (t.scaledToValidityLimit) << noise;
    }
}

TEST (CorrelationTrace, AWidenedSearchShowsTheWholeCaptureAndWhereTheUsualWindowEnded)
{
    // A driver that reports 100 samples: the usual window ends at delay 700, the return is at 3000.
    TraceCapture s (24200, 1);
    s.addNoise (0, 0.001f, 5);
    s.addReturn (0, 3000, 0.5f);
    CorrelationTrace t;
    const auto result = s.analyse (100, t);

    ASSERT_TRUE (result.validMeasurement);
    ASSERT_TRUE (result.widenedSearch);
    EXPECT_TRUE (t.widened);
    EXPECT_EQ (t.normalWindowEndDelay, 5 * 100 + TestPattern::pulseBlockLength);
    EXPECT_EQ (t.windowEndDelay, 24200 - s.offset);
    EXPECT_EQ (t.peakDelay, 3000);
    EXPECT_EQ (valueAtDelay (t, 3000), 1.0f);
    EXPECT_LE ((int) t.values.size(), CorrelationStatistics::maxEnvelopeLength);

    // A return the usual window holds: nothing widened.
    TraceCapture inside (24200, 1);
    inside.addReturn (0, 300, 0.5f);
    CorrelationTrace u;
    inside.analyse (300, u);
    EXPECT_FALSE (u.widened);
}

TEST (CorrelationTrace, SeveralNearEqualReturnsShowAsSeparatePeaksAboveTheLine)
{
    TraceCapture s (24200, 1);
    for (int delay : { 400, 900, 1500 })
        s.addReturn (0, delay, 0.5f);
    CorrelationTrace t;
    s.analyse (400, t);

    EXPECT_EQ (t.peaksAboveLine(), 3);
    EXPECT_GE (t.numPeaks, 3);
    for (int delay : { 400, 900, 1500 })
        EXPECT_GT (valueAtDelay (t, delay), t.threshold) << delay;
}

TEST (CorrelationTrace, TheStatisticsEnvelopeHoldsTheLargestMagnitudeOfEachGroupOfLags)
{
    // Lengths around the chunk and group boundaries, groups within a chunk and beyond one.
    for (int n : { 1, 999, 1000, 1001, 4096, 5000, 4096 * 1000 + 7, 5000000 })
    {
        std::vector<float> c ((size_t) n);
        juce::Random random (n);
        for (auto& x : c)
            x = random.nextFloat() - 0.5f;
        c[(size_t) (n / 3)] = std::numeric_limits<float>::quiet_NaN(); // never wins

        CorrelationStatistics stats;
        stats.gatherEnvelope = true;
        stats.scan (c.data(), n);

        const auto step = CorrelationStatistics::envelopeStepFor (n);
        ASSERT_EQ (stats.envelopeStep, step);

        CorrelationStatistics without;
        without.scan (c.data(), n);
        EXPECT_TRUE (without.envelope.empty()); // unless asked for
        EXPECT_EQ (step & (step - 1), 0) << n;
        EXPECT_LE ((int) stats.envelope.size(), CorrelationStatistics::maxEnvelopeLength) << n;
        ASSERT_EQ ((int) stats.envelope.size(), (n + step - 1) / step) << n;

        for (size_t k = 0; k < stats.envelope.size(); ++k)
        {
            float expected = 0.0f;
            for (auto i = k * (size_t) step; i < std::min ((size_t) n, (k + 1) * (size_t) step); ++i)
                if (std::abs (c[i]) > expected)
                    expected = std::abs (c[i]);
            ASSERT_EQ (stats.envelope[k], expected) << n << " " << k;
        }
    }
}
