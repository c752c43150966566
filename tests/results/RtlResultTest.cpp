/*
 * Checks that a default RtlResult marks nothing as measured, the text and sort key each stored
 * measurement type maps to, the quantities derived from a result's fields, and that a copy keeps
 * notes of its own.
 */
#include "results/RtlResult.h"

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
    // Correlation sorts first (key 0), then Electric, Acoustic and None (key 3); the stored values
    // 7 and -1 map to no known type and give empty text and key 0.
    struct Case { int stored; const char* text; int key; };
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
    // The reported round trip adds the device's two latencies: 100 + 150 = 250 samples. The
    // latency in milliseconds is 480 / 48000 * 1000 = 10 ms, and the active channels are 2 inputs
    // + 4 outputs = 6.
    EXPECT_EQ (r.reportedRoundTripSamples(), 250);
    EXPECT_DOUBLE_EQ (r.latencyMs(), 10.0);
    EXPECT_EQ (r.numActiveChannels(), 6);
}

TEST (RtlResult, CopyKeepsItsOwnNotes)
{
    RtlResult original;
    original.notes = "first";
    RtlResult copy = original;
    // Appending to the original must leave the copy's juce::String unchanged.
    original.notes << " edited";
    EXPECT_EQ (copy.notes, "first");
    EXPECT_EQ (original.notes, "first edited");
}
