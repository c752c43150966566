// Device notifications from driver threads: during a measurement they end it with a flagged
// result published on the message thread, exactly once; outside one they are only logged.
#include "EngineTestRig.h"

#include <gtest/gtest.h>

namespace
{
// The three notifications the tests inject. Their order is also the index into the name table and
// both expected-line tables below, so a new kind must be added to each of those tables at the same
// position.
enum class Notification
{
    stop,
    restart,
    error
};
using From = TestAudioDevice::From;

struct NotificationCase
{
    Notification notification;
    From from;
};

// Labels each parameterised case in gtest's output. The name is picked by the enum's underlying
// value, and the thread is named by comparing against From::driverThread.
std::ostream& operator<< (std::ostream& os, const NotificationCase& c)
{
    const char* names[] = { "stop", "restart", "error" };
    return os << names[(int) c.notification] << (c.from == From::driverThread ? " on the driver thread" : " on another thread");
}

// Forwards each kind to the test device type's matching injector and passes on whether the
// injection took. The error always carries "Sample clock lost", which the expected log lines
// quote. The final return is reached only for a value outside the enum.
bool inject (TestAudioDeviceType& type, Notification n, From from)
{
    switch (n)
    {
        case Notification::stop: return type.injectStop (from);
        case Notification::restart: return type.injectRestart (from);
        case Notification::error: return type.injectError ("Sample clock lost", from);
    }
    return false;
}

/** Waits until the measurement is well under way on the driver thread. */
void waitUntilRecording (EngineTestRig& rig)
{
    // Counting from the blocks processed so far means more than four new blocks have run since the
    // call. The notification therefore strikes a measurement that is already recording, not one
    // that is just starting.
    const auto start = rig.type->getOpenDevice()->getNumBlocksProcessed();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.type->getOpenDevice()->getNumBlocksProcessed() > start + 4; }));
    ASSERT_TRUE (rig.engine->isMeasuring());
}

/** Long enough for several timer ticks: a second result would have arrived. */
void letTimerTicksPass() { pumpMessages (250); }

// These fixtures carry no members of their own. They exist so that the two parameterised suites
// can be instantiated separately over the same cases.
class DuringMeasurement : public testing::TestWithParam<NotificationCase>
{
};
class OutsideMeasurement : public testing::TestWithParam<NotificationCase>
{
};

// Every notification from both the driver thread and another thread: six cases, used by both
// suites.
const NotificationCase allCases[] = {
    { Notification::stop, From::driverThread },
    { Notification::stop, From::otherThread },
    { Notification::restart, From::driverThread },
    { Notification::restart, From::otherThread },
    { Notification::error, From::driverThread },
    { Notification::error, From::otherThread },
};
} // namespace

TEST_P (DuringMeasurement, EndsItWithOneFlaggedResult)
{
    const auto& c = GetParam();
    EngineTestRig::Options options;
    options.speed = 1.0; // half a second of measurement: plenty of time to interrupt it
    EngineTestRig rig (options);
    rig.setLoopback (300);

    rig.engine->startMeasurement();
    waitUntilRecording (rig);
    // Injected only once recording is under way, so the notification has a running measurement to
    // end.
    ASSERT_TRUE (inject (*rig.type, c.notification, c.from));
    ASSERT_TRUE (rig.waitForResults (1, 5000));
    // The first result has arrived. The extra ticks give a second, duplicate result the time to
    // show up, which the count of one below rules out.
    letTimerTicksPass();

    EXPECT_EQ (rig.resultsDelivered.load(), 1);
    EXPECT_FALSE (rig.engine->isMeasuring());

    // The interrupted result sets only its own notification's flag. Its measured fields keep their
    // not-measured values: latency -1, return level -200 dB, noise floor -250 dB, correlation 0,
    // input "N/A". Its device facts are those of the device that was running.
    const auto& r = rig.engine->getLatestResult();
    EXPECT_EQ (r.deviceStopped, c.notification == Notification::stop);
    EXPECT_EQ (r.deviceRestarted, c.notification == Notification::restart);
    EXPECT_EQ (r.deviceError, c.notification == Notification::error);
    EXPECT_FALSE (r.validMeasurement);
    EXPECT_FALSE (r.suspectResult);
    EXPECT_FALSE (r.xRunOccurred);
    EXPECT_FALSE (r.extendedMode);
    EXPECT_EQ (r.activeInput, "N/A");
    EXPECT_EQ (r.latencySamples, -1);
    EXPECT_EQ (r.returnLevelDb, -200.0f);
    EXPECT_EQ (r.noiseFloorDb, -250.0f);
    EXPECT_EQ (r.correlationFactor, 0.0f);
    EXPECT_EQ (r.deviceName, "Test Interface");
    EXPECT_EQ (r.deviceTypeName, "ASIO");
    EXPECT_EQ (r.bufferSizeSamples, 256);
    EXPECT_EQ (r.reportedRoundTripSamples(), 300);
    EXPECT_EQ (r.sampleRateHz, 48000.0);

    // During a measurement the lines carry the "RTL Measurement: " prefix and add "during test";
    // the error line also quotes the injected message.
    const juce::String expectedLine[] = { "RTL Measurement: RTL: Audio Device stopped during test",
                                          "RTL Measurement: RTL: Audio Device about to start or restart during test",
                                          "RTL Measurement: RTL: Audio Device error while running test: Sample clock lost" };
    EXPECT_TRUE (rig.log.getLines().contains (expectedLine[(int) c.notification])) << rig.log.getLines().joinIntoString ("\n");
    // No auto-correlation line means no analysis ran on the cut-short capture.
    EXPECT_TRUE (rig.log.linesStartingWith ("RTL Measurement: Auto-correlation").isEmpty());
}

TEST_P (OutsideMeasurement, OnlyWritesTheLogLine)
{
    const auto& c = GetParam();
    EngineTestRig rig;
    rig.setLoopback (300);
    // A completed valid measurement becomes the latest result. The log is then cleared so that
    // only the notification's own line can remain.
    const auto measured = rig.measure();
    ASSERT_TRUE (measured.validMeasurement);
    rig.log.clear();

    ASSERT_TRUE (inject (*rig.type, c.notification, c.from));
    letTimerTicksPass();

    // The count is still one and the date is unchanged: outside a measurement, the notification
    // neither published a result nor replaced the valid one.
    EXPECT_EQ (rig.resultsDelivered.load(), 1);
    EXPECT_EQ (rig.engine->getLatestResult().dateTime, measured.dateTime);
    EXPECT_TRUE (rig.engine->getLatestResult().validMeasurement);

    const juce::String expectedLine[] = { "RTL: Audio Device stopped", "RTL: Audio Device about to start or restart",
                                          "RTL: Audio Device error: Sample clock lost" };
    // The log holds exactly one line. It has no measurement prefix and no "during test".
    EXPECT_EQ (rig.log.getLines(), juce::StringArray (expectedLine[(int) c.notification]));
}

INSTANTIATE_TEST_SUITE_P (DeviceNotifications, DuringMeasurement, testing::ValuesIn (allCases));
INSTANTIATE_TEST_SUITE_P (DeviceNotifications, OutsideMeasurement, testing::ValuesIn (allCases));

TEST (DeviceNotifications, AResultMadeAfterARestartCarriesTheRestartedDevicesFacts)
{
    EngineTestRig::Options options;
    options.speed = 1.0;
    EngineTestRig rig (options);

    rig.engine->startMeasurement();
    waitUntilRecording (rig);
    // The new latencies are set before the restart is announced. The result reports 64 and 96, so
    // its device facts are read at or after the restart, not when the measurement began.
    rig.type->setReportedLatencies (64, 96);
    ASSERT_TRUE (rig.type->injectRestart());
    ASSERT_TRUE (rig.waitForResults (1));

    EXPECT_TRUE (rig.engine->getLatestResult().deviceRestarted);
    EXPECT_EQ (rig.engine->getLatestResult().deviceInputLatencySamples, 64);
    EXPECT_EQ (rig.engine->getLatestResult().deviceOutputLatencySamples, 96);
}

TEST (DeviceNotifications, AStartAfterAStopDuringATestIsOnlyLogged)
{
    EngineTestRig::Options options;
    options.speed = 1.0;
    EngineTestRig rig (options);

    rig.engine->startMeasurement();
    waitUntilRecording (rig);
    ASSERT_TRUE (rig.type->injectStop());
    ASSERT_TRUE (rig.waitForResults (1));
    // The stop has already ended the measurement, so this restart finds none running. It only adds
    // a log line and delivers no second result.
    ASSERT_TRUE (rig.type->injectRestart());
    letTimerTicksPass();

    EXPECT_EQ (rig.resultsDelivered.load(), 1);
    EXPECT_TRUE (rig.engine->getLatestResult().deviceStopped);
    EXPECT_EQ (rig.log.getLines()[rig.log.getLines().size() - 1], "RTL: Audio Device about to start or restart");
}

TEST (DeviceNotifications, TheDeviceFactsAreTakenBeforeTheDeviceGoesAway)
{
    EngineTestRig::Options options;
    options.speed = 1.0;
    EngineTestRig rig (options);

    rig.engine->startMeasurement();
    waitUntilRecording (rig);
    ASSERT_TRUE (rig.type->injectStop());

    // The result is still on its way to the message thread when the device is deleted.
    rig.manager.closeAudioDevice();
    // The device is gone before the pending result reaches the message thread.
    ASSERT_EQ (rig.type->getOpenDevice(), nullptr);
    ASSERT_TRUE (rig.waitForResults (1));

    // The name, buffer size and input latency of the closed device still appear. They were
    // therefore taken when the stop arrived, not when the result was published.
    EXPECT_TRUE (rig.engine->getLatestResult().deviceStopped);
    EXPECT_EQ (rig.engine->getLatestResult().deviceName, "Test Interface");
    EXPECT_EQ (rig.engine->getLatestResult().bufferSizeSamples, 256);
    EXPECT_EQ (rig.engine->getLatestResult().deviceInputLatencySamples, 150);

    // Without a device the engine makes results from what it has left, and never the old device.
    EXPECT_EQ (rig.engine->createResult().deviceName, "");
}

TEST (DeviceNotifications, EveryMeasurementEndsWithExactlyOneChangeMessageWhateverInterruptsIt)
{
    EngineTestRig::Options options;
    // Speed 2.0 shortens each measurement. The seeded random wait, up to 299 ms, lands the
    // notifications at different points, from early in the capture to after its end.
    options.speed = 2.0;
    EngineTestRig rig (options);
    rig.setLoopback (300);
    juce::Random random (99);

    for (int round = 1; round <= 8; ++round)
    {
        rig.engine->startMeasurement();
        pumpMessages (random.nextInt (300)); // anywhere up to past the end of the capture

        // Two notifications at once, from two threads; the device may also just have finished.
        std::thread other ([&] { rig.type->injectError ("glitch", From::otherThread); });
        // This thread's error is injected as the driver thread's while the other thread injects
        // its own, so two notifications race to end the same measurement.
        rig.type->injectError ("overload", From::driverThread);
        other.join();

        // waitForResults counts all results so far. Reaching exactly the round number, and staying
        // there after a further 120 ms, shows each round produced one result despite the two
        // notifications.
        ASSERT_TRUE (rig.waitForResults (round));
        pumpMessages (120);
        ASSERT_EQ (rig.resultsDelivered.load(), round);
        ASSERT_FALSE (rig.engine->isMeasuring());
    }
}

TEST (DeviceNotifications, AResultOnItsWayToADestroyedEngineIsDropped)
{
    EngineTestRig::Options options;
    options.speed = 1.0;
    EngineTestRig rig (options);

    rig.engine->startMeasurement();
    waitUntilRecording (rig);
    ASSERT_TRUE (rig.type->injectStop (From::otherThread));
    // The engine is destroyed while its result is still queued for the message thread.
    rig.engine.reset();

    pumpMessages (100); // the deferred publication runs, finds no engine and does nothing
    EXPECT_EQ (rig.resultsDelivered.load(), 0);
}

TEST (DeviceNotifications, ADestroyedEngineIsNoLongerCalledByTheDeviceManager)
{
    EngineTestRig rig;
    rig.engine.reset();

    // The engine is built in local storage so that its memory can be zeroed after destruction. Any
    // later call from the manager, whether an audio block, a change message or an injected error,
    // would then go through garbage. The test passes by running to its end.
    alignas (SweepTester) unsigned char storage[sizeof (SweepTester)];
    auto* engine = new (storage) SweepTester (rig.manager);
    // Registered with the manager directly, without the rig's own wiring.
    rig.manager.addAudioCallback (engine);
    engine->startMeasurement();
    pumpMessages (20);
    engine->~SweepTester();
    std::memset (storage, 0, sizeof (storage)); // a call through the old object would crash now

    const auto blocks = rig.type->getOpenDevice()->getNumBlocksProcessed();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.type->getOpenDevice()->getNumBlocksProcessed() > blocks + 10; }));
    rig.manager.sendChangeMessage();
    pumpMessages (20);
    ASSERT_TRUE (rig.type->injectError ("after the engine"));
    SUCCEED();
}

TEST (DeviceNotifications, TwoResultsThatEndBeforeEitherIsDeliveredAreTwoCallsInOrder)
{
    // Both measurements end on another thread before the message thread runs: each result is
    // handed over on its own, the first one as well.
    EngineTestRig::Options options;
    options.speed = 1.0;
    EngineTestRig rig (options);

    struct Results : SweepTester::Listener
    {
        // Records every result the engine hands over, in arrival order.
        void measurementFinished (const RtlResult& r, std::shared_ptr<const CorrelationTrace>) override { seen.push_back (r); }
        std::vector<RtlResult> seen;
    } results;
    rig.engine->addListener (&results);

    rig.engine->startMeasurement();
    waitUntilRecording (rig);
    ASSERT_TRUE (rig.type->injectStop (From::otherThread));

    // The second measurement starts before any messages are pumped, so the first result has not
    // been delivered yet. Both results are pending together, and the listener must still see two
    // separate calls in order.
    rig.engine->startMeasurement();
    ASSERT_TRUE (rig.type->injectError ("Sample clock lost", From::otherThread));

    letTimerTicksPass();
    rig.engine->removeListener (&results);

    ASSERT_EQ (results.seen.size(), 2u);
    EXPECT_TRUE (results.seen[0].deviceStopped);
    EXPECT_TRUE (results.seen[1].deviceError);
    EXPECT_EQ (rig.resultsDelivered.load(), 2);
    EXPECT_TRUE (rig.engine->getLatestResult().deviceError);
}
