// A device that goes silent without a word (a driver thread that left its loop on a read
// failure, an audio server that died) must not leave a measurement running forever: the
// engine ends it itself, as a stopped device, once the audio has been missing for its margin.
#include "EngineTestRig.h"

#include <gtest/gtest.h>

namespace
{
struct SilenceCase
{
    const char* name;
    double speed;       // pace of the driver: 1.0 is real time
    bool stopCallbacks; // the callbacks stop altogether after the measurement has begun
};

std::ostream& operator<< (std::ostream& os, const SilenceCase& c) { return os << c.name; }

const SilenceCase silenceCases[] = {
    { "callbacks stop without notification", 1.0, true },
    { "audio trickles in far too slowly", 0.1, false },
};

class SilentDevice : public testing::TestWithParam<SilenceCase>
{
};
} // namespace

TEST_P (SilentDevice, EndsTheMeasurementAsAStoppedDeviceWithinTheMargin)
{
    const auto& c = GetParam();
    EngineTestRig::Options options;
    options.speed = c.speed;
    EngineTestRig rig (options);
    rig.setLoopback (300);
    auto* device = rig.type->getOpenDevice();

    rig.engine->startMeasurement();
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return device->getNumBlocksProcessed() > 4; }));

    if (c.stopCallbacks)
        device->stopCallbacksSilently();

    // The capture lasts about half a second at 48 kHz; the engine allows 2 s beyond it. The
    // wait allows more, for a busy machine: the figure that matters is checked below.
    ASSERT_TRUE (rig.waitForResults (1, 8000));
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs;

    const auto& r = rig.engine->getLatestResult();
    EXPECT_TRUE (r.deviceStopped);
    EXPECT_FALSE (r.deviceRestarted || r.deviceError || r.validMeasurement || r.suspectResult);
    EXPECT_EQ (r.latencySamples, -1);
    EXPECT_EQ (r.activeInput, "N/A");
    EXPECT_EQ (r.returnLevelDb, -200.0f);
    EXPECT_EQ (r.noiseFloorDb, -250.0f);
    EXPECT_EQ (r.deviceName, "Test Interface");
    EXPECT_FALSE (rig.engine->isMeasuring());
    EXPECT_GE (elapsedMs, SweepTester::noAudioMarginMs);

    const auto lines = rig.log.linesStartingWith ("RTL Measurement: RTL: No audio arrived from the device for ");
    ASSERT_EQ (lines.size(), 1) << rig.log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (lines[0].endsWith (": treated as a stopped device")) << lines[0];
    EXPECT_TRUE (rig.log.linesStartingWith ("RTL Measurement: Auto-correlation").isEmpty());

    // Audio that comes back late changes nothing: no second result, and silence on the outputs.
    device->resumeCallbacks();
    rig.type->setSpeed (8.0);
    const auto blocks = device->getNumBlocksProcessed();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return device->getNumBlocksProcessed() > blocks + 20; }));
    pumpMessages (150);
    EXPECT_EQ (rig.resultsDelivered.load(), 1);
    EXPECT_TRUE (rig.engine->getLatestResult().deviceStopped);

    // And the next measurement is a normal one.
    const auto next = rig.measure();
    EXPECT_TRUE (next.validMeasurement);
    EXPECT_EQ (next.latencySamples, 300);
    EXPECT_EQ (rig.resultsDelivered.load(), 2);
}

INSTANTIATE_TEST_SUITE_P (Watchdog, SilentDevice, testing::ValuesIn (silenceCases));

TEST (Watchdog, AnExtendedMeasurementOnAHealthyDeviceIsLeftAlone)
{
    // Five seconds of capture at real time: well past the margin, and never cut short.
    EngineTestRig::Options options;
    options.speed = 1.0;
    options.sampleRate = 44100.0;
    EngineTestRig rig (options);
    rig.setLoopback (300);

    const auto result = rig.measure (true);

    EXPECT_TRUE (result.validMeasurement);
    EXPECT_FALSE (result.deviceStopped);
    EXPECT_EQ (rig.resultsDelivered.load(), 1);
    EXPECT_TRUE (rig.log.linesStartingWith ("RTL Measurement: RTL: No audio arrived").isEmpty());
}
