// A series: how long it runs, what ends it, and which alert the user sees when.
#include "measurement/MeasurementSeries.h"

#include <gtest/gtest.h>

namespace
{
// Builds a result the series counts as valid: 256 samples at 48 kHz, with validMeasurement set;
// every other field keeps its RtlResult default.
RtlResult valid()
{
    RtlResult r;
    r.validMeasurement = true;
    r.latencySamples = 256;
    r.sampleRateHz = 48000.0;
    return r;
}

// Only the return level, -60 dB, is set and validMeasurement keeps its default; the tests expect
// both the series and ResultAlert to report this as "Couldn't reliably detect test signal".
RtlResult undetected()
{
    RtlResult r;
    r.returnLevelDb = -60.0f;
    return r;
}

// Starts from valid() so the latency fields stay filled, then marks the result invalid with an
// xrun; the summary reports it as "Buffer under/overrun detected".
RtlResult xrun()
{
    auto r = valid();
    r.validMeasurement = false;
    r.xRunOccurred = true;
    return r;
}

// Only deviceStopped is set; the series treats this as a device fault that ends it early and sets
// endedByDevice.
RtlResult stopped()
{
    RtlResult r;
    r.deviceStopped = true;
    return r;
}
} // namespace

// With a length of 1 the first add already ends the series, so add returns false and the alert is
// the one ResultAlert gives for that lone result, not a series summary.
TEST (MeasurementSeries, ASingleMeasurementAlertsAtOnceAsAlways)
{
    MeasurementSeries series;
    series.begin (1);
    EXPECT_FALSE (series.add (undetected()));
    EXPECT_FALSE (series.isRunning());

    const auto alert = series.alertAfter (undetected());
    ASSERT_TRUE (alert.has_value());
    EXPECT_EQ (alert->title, "Couldn't reliably detect test signal");
    EXPECT_EQ (alert->message, ResultAlert::forResult (undetected())->message);
}

TEST (MeasurementSeries, RunsItsLengthCollectingAlertsIntoOneSummary)
{
    MeasurementSeries series;
    series.begin (5);

    // Results 2, 4 and 5 have a fault, which gives "3 measurements need attention"; only 1 and 3
    // are valid, which gives "2 of 5 valid".
    const RtlResult results[] = { valid(), xrun(), valid(), undetected(), xrun() };
    std::vector<bool> continued;

    for (const auto& r : results)
    {
        // getCurrentNumber is one-based: before the k-th add it reports k, so here it runs from 1
        // to 5.
        EXPECT_EQ (series.getCurrentNumber(), (int) continued.size() + 1);
        continued.push_back (series.add (r));

        if (series.isRunning())
        {
            EXPECT_FALSE (series.alertAfter (r).has_value()) << "no alert in the middle of a series";
        }
    }

    // add returns whether another measurement follows, so in a series of five only the fifth add
    // returns false.
    EXPECT_EQ (continued, (std::vector<bool> { true, true, true, true, false }));
    EXPECT_EQ (series.getNumDone(), 5);
    EXPECT_FALSE (series.endedByDevice());

    const auto summary = series.alertAfter (results[4]);
    ASSERT_TRUE (summary.has_value());
    EXPECT_EQ (summary->title, "Series of 5: 3 measurements need attention");
    EXPECT_TRUE (summary->message.startsWith ("Measurement 2: Buffer under/overrun detected\n"
                                              "Measurement 4: Couldn't reliably detect test signal\n"
                                              "Measurement 5: Buffer under/overrun detected\n\n"))
        << summary->message;
    // Each piece of advice once.
    EXPECT_EQ (summary->message.indexOf ("Audio is glitching"), summary->message.lastIndexOf ("Audio is glitching"));
    // The summary also carries advice for the undetected signal, besides the xrun advice it gives
    // only once.
    EXPECT_TRUE (summary->message.contains ("Check connections and channel gains"));

    EXPECT_EQ (series.statistics().countText(), "2 of 5 valid");
}

TEST (MeasurementSeries, ADeviceFaultEndsItAtOnce)
{
    MeasurementSeries series;
    series.begin (10);
    EXPECT_TRUE (series.add (valid()));
    // A device fault ends the series at once, here after 2 of 10, so add returns false even though
    // 8 measurements remain.
    EXPECT_FALSE (series.add (stopped()));
    EXPECT_FALSE (series.isRunning());
    EXPECT_TRUE (series.endedByDevice());

    const auto summary = series.alertAfter (stopped());
    ASSERT_TRUE (summary.has_value());
    // The title counts the faulty measurement itself, so it says "after measurement 2".
    EXPECT_EQ (summary->title, "Series ended after measurement 2 of 10: Device was stopped during test");
    EXPECT_TRUE (series.summaryLine().startsWith ("Series ended by the device after 2 of 10: 1 of 2 valid; min "))
        << series.summaryLine();

    // A result arriving after the end (a late device notification) changes nothing.
    EXPECT_FALSE (series.add (valid()));
    // The late result is not counted, so numDone stays at 2.
    EXPECT_EQ (series.getNumDone(), 2);
}

TEST (MeasurementSeries, StopEndsAfterTheMeasurementUnderWayAndACleanSeriesSaysNothing)
{
    MeasurementSeries series;
    series.begin (20);
    EXPECT_TRUE (series.add (valid()));
    // The request takes effect when the next result is added, not at this call.
    series.requestStop();
    EXPECT_TRUE (series.isRunning()) << "the measurement under way still finishes";
    EXPECT_FALSE (series.add (valid()));
    EXPECT_FALSE (series.isRunning());
    // All results were valid, so a stopped series gives no alert, although summaryLine still
    // describes how it ended.
    EXPECT_FALSE (series.alertAfter (valid()).has_value());
    EXPECT_EQ (series.statistics().countText(), "2 of 2 valid");
    EXPECT_TRUE (series.summaryLine().startsWith ("Series stopped after 2 of 20: 2 of 2 valid; min ")) << series.summaryLine();

    // A new series forgets the stop and the results.
    series.begin (3);
    EXPECT_FALSE (series.isStopRequested());
    EXPECT_EQ (series.getNumDone(), 0);
    series.requestStop();
    // begin clamps a length of 0 to 1, as the next check shows, and a series of one gives an empty
    // summary line.
    series.begin (0);
    EXPECT_EQ (series.getLength(), 1);
    EXPECT_TRUE (series.summaryLine().isEmpty()) << "a single measurement is no series";
}
