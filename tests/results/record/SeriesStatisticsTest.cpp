// The spread of a series: valid figures only, sample standard deviation, both units.
#include "results/record/SeriesStatistics.h"

#include <gtest/gtest.h>

namespace
{
RtlResult measured (int latency, double rate = 48000.0, bool valid = true, bool suspect = false)
{
    RtlResult r;
    r.latencySamples = valid ? latency : -1;
    r.sampleRateHz = rate;
    r.validMeasurement = valid;
    r.suspectResult = suspect;
    return r;
}
} // namespace

TEST (SeriesStatistics, SpreadOfTheValidFiguresOnly)
{
    // 256, 260, 258, 258 (mean 258, squares 4+4+0+0 = 8, / 3) and two failures.
    const auto stats = SeriesStatistics::of ({ measured (256), measured (0, 48000.0, false), measured (260),
                                               measured (258, 48000.0, true, true), measured (258),
                                               measured (0, 48000.0, false) });

    EXPECT_EQ (stats.numMeasurements, 6);
    EXPECT_EQ (stats.numValid, 4);
    EXPECT_EQ (stats.numSuspect, 1);
    EXPECT_DOUBLE_EQ (stats.samples.minimum, 256.0);
    EXPECT_DOUBLE_EQ (stats.samples.maximum, 260.0);
    EXPECT_DOUBLE_EQ (stats.samples.mean, 258.0);
    EXPECT_NEAR (stats.samples.standardDeviation, std::sqrt (8.0 / 3.0), 1e-12);
    EXPECT_NEAR (stats.milliseconds.minimum, 256.0 / 48.0, 1e-12);
    EXPECT_NEAR (stats.milliseconds.mean, 258.0 / 48.0, 1e-12);
    EXPECT_NEAR (stats.milliseconds.standardDeviation, std::sqrt (8.0 / 3.0) / 48.0, 1e-12);

    EXPECT_EQ (stats.countText(), "4 of 6 valid (1 suspect)");
    EXPECT_EQ (stats.samplesText(), "min 256  max 260  mean 258.0  sd 1.63 samples");
    EXPECT_EQ (stats.millisecondsText(), "min 5.333  max 5.417  mean 5.375  sd 0.0340 ms");
}

TEST (SeriesStatistics, EdgeCases)
{
    const auto none = SeriesStatistics::of ({});
    EXPECT_EQ (none.numMeasurements, 0);
    EXPECT_EQ (none.samplesText(), "");

    const auto allFailed = SeriesStatistics::of ({ measured (0, 48000.0, false), measured (0, 48000.0, false) });
    EXPECT_EQ (allFailed.countText(), "0 of 2 valid");
    EXPECT_EQ (allFailed.millisecondsText(), "");

    // One figure has no spread; a figure without a sample rate (a device that never told
    // it) cannot be given in milliseconds and is left out rather than turned into infinity.
    const auto one = SeriesStatistics::of ({ measured (300, 44100.0), measured (300, 0.0) });
    EXPECT_EQ (one.numValid, 1);
    EXPECT_DOUBLE_EQ (one.samples.standardDeviation, 0.0);
    EXPECT_TRUE (std::isfinite (one.milliseconds.mean));
}
