/*
 * Builds synthetic RTL results for the log-table benchmarks. makeResult sets dates, device names,
 * rates and buffer sizes from the row index, and draws the measured values from the caller's
 * juce::Random, so the same seed yields the same rows.
 */
#pragma once

#include "results/record/RtlResult.h"

// Results as a user gathers them over the years, for the benchmarks of the log table.
inline constexpr int benchmarkTableSize = 10000;

inline RtlResult makeResult (juce::Random& random, int i)
{
    RtlResult r;
    // Rows lie 3,600,123 ms apart, so a higher index gives a later time.
    r.dateTime = juce::Time (1'600'000'000'000LL + (juce::int64) i * 3'600'123LL);
    r.deviceTypeName = i % 3 == 0 ? "ALSA" : "JACK";
    r.deviceName = "Interface " + juce::String (i % 17) + " \"USB\" & Co";
    r.sampleRateHz = i % 2 == 0 ? 48000.0 : 44100.0;
    // The buffer size cycles through 64, 128, 256, 512 and 1024 as i % 5 goes from 0 to 4.
    r.bufferSizeSamples = 64 << (i % 5);
    r.deviceInputLatencySamples = random.nextInt (2000);
    r.deviceOutputLatencySamples = random.nextInt (2000);
    r.latencySamples = random.nextInt (5000);
    r.returnLevelDb = -random.nextFloat() * 60.0f;
    r.noiseFloorDb = -60.0f - random.nextFloat() * 60.0f;
    r.correlationFactor = random.nextFloat() * 40.0f;
    r.validMeasurement = random.nextBool();
    r.numInputs = 1 + random.nextInt (8);
    r.numOutputs = 1 + random.nextInt (8);
    r.activeInput = "capture_" + juce::String (1 + random.nextInt (8));
    r.bitDepth = 24;
    r.suspectResult = random.nextBool();
    r.notes = i % 4 == 0 ? juce::String ("Loop-back cable, stage box ") + juce::String (i) : juce::String();
    return r;
}
