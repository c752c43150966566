// Whole measurements through the stand-in driver's digital loop-back: the engine must find
// exactly the delay that the loop adds, whatever the sample rate, buffer size and mode.
#include "EngineTestRig.h"

#include "measurement/TestPattern.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// One row of the loop-back table: the simulated delay, the driver's settings and reported
// latencies, and the verdicts the engine must reach.
struct DelayCase
{
    double sampleRate;
    int delay;
    int bufferSize;
    int inputLatency;
    int outputLatency;
    bool suspect;         // outside 99 % ... 125 % of the reported round trip
    // Defaults to false, so the rows that stay inside the window can leave it out.
    bool widened = false; // found only by searching the whole capture
};

// Lets googletest print a row readably in failure messages instead of as raw bytes.
std::ostream& operator<< (std::ostream& os, const DelayCase& c)
{
    return os << c.sampleRate << " Hz, delay " << c.delay << ", buffer " << c.bufferSize << ", reported "
              << c.inputLatency << " + " << c.outputLatency << (c.widened ? ", beyond the search window" : "");
}

// Nine rows for each of three rates, 27 cases in all. Every row expects the delay to be found
// exactly; only the suspect and widened verdicts change.
std::vector<DelayCase> delayTable()
{
    std::vector<DelayCase> cases;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // The smallest case: one sample of delay with one-sample buffers.
        cases.push_back ({ rate, 1, 1, 0, 1, false });
        cases.push_back ({ rate, 37, 32, 18, 19, false });
        cases.push_back ({ rate, 300, 256, 150, 150, false });
        cases.push_back ({ rate, 1000, 512, 400, 600, false });
        // With 256 + 256 reported, 2550 stays below 5 × 512 = 2560, so it is found without
        // widening. It is still suspect because it lies above 1.25 × 512 = 640.
        cases.push_back ({ rate, 2550, 256, 256, 256, true }); // close to 5 x the reported 512

        // A driver that reports nothing: the whole capture is searched, but a return within the
        // window's 200 samples lies inside it.
        cases.push_back ({ rate, 37, 32, 0, 0, true, false });

        // A driver that reports nothing, or far too little: only the whole capture holds the return.
        cases.push_back ({ rate, 300, 256, 0, 0, true, true });
        cases.push_back ({ rate, 5000, 256, 0, 0, true, true });
        // With 100 + 100 reported, the window ends near 5 × 200 + 201 = 1201 samples. A
        // 3000-sample return can therefore only be found in the whole capture.
        cases.push_back ({ rate, 3000, 256, 100, 100, true, true });
    }
    return cases;
}

// An empty fixture; every row builds its own rig in the test body.
class DelayTable : public testing::TestWithParam<DelayCase>
{
};
} // namespace

TEST_P (DelayTable, MeasuresTheLoopDelayExactly)
{
    const auto& c = GetParam();
    EngineTestRig::Options options;
    options.sampleRate = c.sampleRate;
    options.bufferSize = c.bufferSize;
    options.inputLatency = c.inputLatency;
    options.outputLatency = c.outputLatency;
    EngineTestRig rig (options);
    ASSERT_TRUE (rig.openError.isEmpty()) << rig.openError;
    rig.setLoopback (c.delay);

    const auto result = rig.measure();

    // Exactly one result must reach the listeners: none means the measurement never finished, and
    // two means it was delivered twice.
    EXPECT_EQ (rig.resultsDelivered.load(), 1);
    EXPECT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, c.delay);
    EXPECT_EQ (result.suspectResult, c.suspect);
    EXPECT_EQ (result.widenedSearch, c.widened);
    EXPECT_FALSE (result.invertedPolarity);
    EXPECT_NEAR (result.returnLevelDb, 0.0f, 0.05f);
    EXPECT_EQ (result.noiseFloorDb, -250.0f);
    EXPECT_NEAR (result.correlationFactor, 50.1f, 0.1f);
    EXPECT_EQ (result.activeInput, "Input 1");
    EXPECT_EQ (result.deviceTypeName, "ASIO");
    EXPECT_EQ (result.deviceName, "Test Interface");
    EXPECT_EQ (result.sampleRateHz, c.sampleRate);
    EXPECT_EQ (result.bufferSizeSamples, c.bufferSize);
    EXPECT_EQ (result.deviceInputLatencySamples, c.inputLatency);
    EXPECT_EQ (result.deviceOutputLatencySamples, c.outputLatency);
    EXPECT_EQ (result.numInputs, 2);
    EXPECT_EQ (result.numOutputs, 2);
    EXPECT_EQ (result.bitDepth, 24);
    EXPECT_FALSE (result.xRunOccurred || result.deviceRestarted || result.deviceStopped || result.deviceError);
    EXPECT_FALSE (result.extendedMode);
    // Takes the last measured line for channel 0; that last line must give the loop's delay.
    const auto measuredLines = rig.log.linesStartingWith ("RTL Measurement: Ch = 0, measured RTL = ");
    ASSERT_FALSE (measuredLines.isEmpty());
    EXPECT_EQ (measuredLines[measuredLines.size() - 1], "RTL Measurement: Ch = 0, measured RTL = " + juce::String (c.delay));
    // The loop here is not inverted, so channel 0 must log no polarity line at all.
    EXPECT_TRUE (rig.log.linesStartingWith ("RTL Measurement: Ch = 0, return polarity").isEmpty());

    // A driver that reports nothing has the whole capture searched, wherever the return lies.
    const auto searchedWhole = c.widened || c.inputLatency + c.outputLatency <= 0;
    EXPECT_EQ (rig.log.linesStartingWith ("RTL Measurement: Result from the whole capture").size(), searchedWhole ? 1 : 0);
    EXPECT_EQ (rig.log.linesStartingWith ("RTL Measurement: Search window (capture samples ").size(), searchedWhole ? 1 : 0);
    EXPECT_EQ (rig.log.linesStartingWith ("RTL Measurement: Result from the whole capture: the return lies beyond").size(), c.widened ? 1 : 0);
}

// Runs the test once for each of the 27 rows.
INSTANTIATE_TEST_SUITE_P (Loopback, DelayTable, testing::ValuesIn (delayTable()));

TEST (Loopback, ExtendedModeMeasuresTheSameDelayOverFiveSeconds)
{
    EngineTestRig::Options options;
    options.sampleRate = 44100.0;
    options.bufferSize = 512;
    options.inputLatency = 1000;
    options.outputLatency = 1000;
    options.speed = 40.0;
    EngineTestRig rig (options);
    // A gain of 0.5 gives 20·log10(0.5) ≈ -6.02 dB. That is the return level checked below.
    rig.setLoopback (3000, 0.5f);

    const auto result = rig.measure (true);

    EXPECT_EQ (rig.engine->getPatternLength(), 220700);
    EXPECT_EQ (rig.engine->getPatternOffset(), 55175);
    EXPECT_TRUE (result.extendedMode);
    EXPECT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, 3000);
    EXPECT_TRUE (result.suspectResult); // 3000 lies beyond 1.25 x 2000
    EXPECT_NEAR (result.returnLevelDb, -6.0f, 0.05f);
}

TEST (Loopback, AnInvertedNoisyReturnOnTheSecondInputIsFoundThere)
{
    EngineTestRig rig;
    juce::BigInteger second;
    second.setBit (1);
    // A gain of 0.1 gives -20 dB. The loop feeds only input 2, adds noise of peak 0.001, and
    // inverts the polarity. That noise has an rms of 0.001/√3 ≈ 0.00058, which is about -64.8 dB.
    rig.setLoopback (300, 0.1f, second, 0.001f, true);

    const auto result = rig.measure();

    EXPECT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, 300);
    EXPECT_FALSE (result.suspectResult);
    EXPECT_EQ (result.activeInput, "Input 2");
    EXPECT_NEAR (result.returnLevelDb, -20.0f, 0.2f);
    EXPECT_NEAR (result.noiseFloorDb, -65.0f, 1.0f); // rms of uniform noise of peak 0.001
    EXPECT_TRUE (result.invertedPolarity);
    EXPECT_EQ (rig.log.linesStartingWith ("RTL Measurement: Ch = 1, return polarity inverted").size(), 1);
    EXPECT_TRUE (rig.log.linesStartingWith ("RTL Measurement: Ch = 0, return polarity").isEmpty());
}

// No loop-back is set, so no input ever receives the pattern.
TEST (Loopback, AnUnpatchedDeviceThatReportsNothingStaysInvalidAfterTheWholeCaptureIsSearched)
{
    EngineTestRig::Options options;
    options.inputLatency = 0;
    options.outputLatency = 0;
    EngineTestRig rig (options);

    const auto result = rig.measure();

    EXPECT_FALSE (result.validMeasurement);
    EXPECT_TRUE (result.suspectResult);
    // Not widened: the whole capture was searched, but it held no return either.
    EXPECT_FALSE (result.widenedSearch);
    EXPECT_EQ (result.latencySamples, -1);
    EXPECT_EQ (rig.log.linesStartingWith ("RTL Measurement: No valid return in the whole capture either").size(), 1);
}

// Each of the four outputs in turn feeds only the third input, named "C". The result must come
// from there whichever output played.
TEST (Loopback, EveryActiveOutputPlaysThePatternAndEveryActiveInputIsRecorded)
{
    EngineTestRig::Options options;
    options.settings.inputChannelNames = { "A", "B", "C", "D" };
    options.settings.outputChannelNames = { "W", "X", "Y", "Z" };
    options.numInputs = 3;
    options.numOutputs = 4;
    EngineTestRig rig (options);

    for (int source = 0; source < 4; ++source)
    {
        TestLoopback loop;
        loop.enabled = true;
        loop.delaySamples = 300;
        loop.sourceOutput = source;
        loop.targetInputs.setBit (2);
        rig.type->setLoopback (loop);

        const auto result = rig.measure();
        // The capture holds one channel per active input, here three.
        EXPECT_EQ (rig.engine->getCaptureBuffer().getNumChannels(), 3);
        EXPECT_EQ (result.latencySamples, 300) << "output " << source;
        EXPECT_EQ (result.activeInput, "C");
        EXPECT_EQ (result.numInputs, 3);
        EXPECT_EQ (result.numOutputs, 4);
    }
}

// With no inputs, the capture still gets one channel. That channel stays silent, so the result is
// invalid and names no input.
TEST (Loopback, ADeviceWithoutInputsStillGetsOneSilentCaptureChannel)
{
    EngineTestRig::Options options;
    options.numInputs = 0;
    EngineTestRig rig (options);
    rig.setLoopback (300);

    const auto result = rig.measure();

    EXPECT_EQ (rig.engine->getCaptureBuffer().getNumChannels(), 1);
    EXPECT_FALSE (result.validMeasurement);
    EXPECT_TRUE (result.suspectResult);
    EXPECT_EQ (result.latencySamples, -1);
    EXPECT_EQ (result.correlationFactor, 0.0f);
    EXPECT_EQ (result.noiseFloorDb, -250.0f);
    EXPECT_EQ (result.returnLevelDb, -247.0f);
    EXPECT_EQ (result.activeInput, "");
}

namespace
{
TEST (Loopback, TheCaptureProgressGrowsToTheWholeCapture)
{
    EngineTestRig::Options options;
    options.speed = 4.0;
    EngineTestRig rig (options);
    rig.setLoopback (300);

    // The sample rate is known before any capture starts.
    const auto before = rig.engine->getCaptureProgress();
    EXPECT_DOUBLE_EQ (before.sampleRateHz, 48000.0);

    rig.engine->startMeasurement();
    const auto atStart = rig.engine->getCaptureProgress();
    ASSERT_GT (atStart.captureLengthSamples, 0);
    EXPECT_LT (atStart.fraction(), 1.0);
    EXPECT_NEAR (atStart.secondsLeft(), (atStart.captureLengthSamples - atStart.capturedSamples) / 48000.0, 1.0e-9);

    // Records the progress at each pass of the message loop. The sorted check below then proves
    // the count never goes backwards.
    std::vector<int> positions { atStart.capturedSamples };
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        positions.push_back (rig.engine->getCaptureProgress().capturedSamples);
        return rig.resultsDelivered.load() >= 1;
    },
                                    20000));

    EXPECT_TRUE (std::is_sorted (positions.begin(), positions.end()));
    const auto atEnd = rig.engine->getCaptureProgress();
    // When the result is delivered, the whole capture has been counted and its length has not
    // changed since the start.
    EXPECT_EQ (atEnd.capturedSamples, atEnd.captureLengthSamples);
    EXPECT_EQ (atEnd.captureLengthSamples, atStart.captureLengthSamples);
    EXPECT_DOUBLE_EQ (atEnd.fraction(), 1.0);
    EXPECT_DOUBLE_EQ (atEnd.secondsLeft(), 0.0);
}

TEST (Loopback, CaptureProgressFigures)
{
    struct Case
    {
        int captured, length;
        double rate, fraction, secondsLeft;
    };

    // For example, 12000 of 48000 samples at 48000 Hz gives a fraction of 0.25 and (48000 − 12000)
    // / 48000 = 0.75 s left. An unknown length or rate gives -1 for the seconds left, and a count
    // past the end is held at 1.0 and 0.
    const Case cases[] = {
        { 0, 0, 48000.0, 0.0, -1.0 }, // no capture yet
        { 0, 48000, 0.0, 0.0, -1.0 }, // rate unknown
        { 12000, 48000, 48000.0, 0.25, 0.75 },
        { 48000, 48000, 48000.0, 1.0, 0.0 },
        { 50000, 48000, 48000.0, 1.0, 0.0 }, // never beyond the end
    };

    for (const auto& c : cases)
    {
        // The fields are set in order: samples captured, capture length, then rate.
        const SweepTester::CaptureProgress p { c.captured, c.length, c.rate };
        EXPECT_DOUBLE_EQ (p.fraction(), c.fraction) << c.captured << " of " << c.length;
        EXPECT_DOUBLE_EQ (p.secondsLeft(), c.secondsLeft) << c.captured << " of " << c.length;
    }
}
} // namespace
