/*
 * Checks the plain record of one measurement: its defaults mark a result that was never measured,
 * stored measurement type numbers map to a name and a sort key, and derived figures are computed
 * from the stored fields.
 */
#include "results/record/RtlResult.h"

#include <gtest/gtest.h>

TEST (RtlResult, DefaultsMeanNothingWasMeasured)
{
    const RtlResult r;
    EXPECT_EQ (r.activeInput, "N/A");
    EXPECT_EQ (r.latencySamples, -1);
    EXPECT_EQ (r.returnLevelDb, -200.0f);
    EXPECT_EQ (r.noiseFloorDb, -250.0f);
    EXPECT_EQ (r.dateTime.toMilliseconds(), 0);
    EXPECT_FALSE (r.validMeasurement);
}

TEST (RtlResult, MeasurementTypeTextsAndSortKeys)
{
    struct Case
    {
        int stored;
        const char* text;
        int key;
    };
    // Numbers outside 0 to 3 get an empty name and share sort key 0 with correlation, so
    // correlation and unknown types sort first and "None" last.
    for (auto c : { Case { 0, "None", 3 }, Case { 1, "Electric", 1 }, Case { 2, "Acoustic", 2 },
                    Case { 3, "Correlation", 0 }, Case { 7, "", 0 }, Case { -1, "", 0 } })
    {
        EXPECT_EQ (measurementTypeName (c.stored), c.text) << c.stored;
        EXPECT_EQ (measurementTypeSortKey (c.stored), c.key) << c.stored;
    }
}

TEST (RtlResult, DerivedQuantities)
{
    RtlResult r;
    r.deviceInputLatencySamples = 100;
    r.deviceOutputLatencySamples = 150;
    r.latencySamples = 480;
    r.sampleRateHz = 48000.0;
    r.numInputs = 2;
    r.numOutputs = 4;
    // The reported round trip adds the device input and output latencies (100 + 150 = 250), 480
    // samples at 48000 Hz is 480 / 48 = 10 ms, and the active channels are 2 + 4.
    EXPECT_EQ (r.reportedRoundTripSamples(), 250);
    EXPECT_DOUBLE_EQ (r.latencyMs(), 10.0);
    EXPECT_EQ (r.numActiveChannels(), 6);
}

TEST (RtlResult, CopyKeepsItsOwnNotes)
{
    RtlResult original;
    original.notes = "first";
    // The copy must own its text, so appending to the original's notes leaves the copy as it was.
    RtlResult copy = original;
    original.notes << " edited";
    EXPECT_EQ (copy.notes, "first");
    EXPECT_EQ (original.notes, "first edited");
}

TEST (RtlResult, SumsOfAbsurdStoredValuesDoNotOverflow)
{
    struct Case
    {
        int in, out;
        juce::int64 sum;
    };

    // Both sums come back as 64-bit values, so two int maxima give twice the maximum and two
    // minima twice the minimum, instead of wrapping round.
    for (auto c : { Case { std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 2 * (juce::int64) std::numeric_limits<int>::max() },
                    Case { std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), 2 * (juce::int64) std::numeric_limits<int>::min() },
                    Case { std::numeric_limits<int>::max(), 1, (juce::int64) std::numeric_limits<int>::max() + 1 } })
    {
        RtlResult r;
        r.deviceInputLatencySamples = c.in;
        r.deviceOutputLatencySamples = c.out;
        r.numInputs = c.in;
        r.numOutputs = c.out;
        EXPECT_EQ (r.reportedRoundTripSamples(), c.sum);
        EXPECT_EQ (r.numActiveChannels(), c.sum);
    }
}
