// Measures a real loop-back on a private JACK server (scripts/test starts `jackd -d dummy` and
// names it in JACK_DEFAULT_SERVER) and checks the engine against jack_iodelay on the same loop.

#include "JackDeviceRig.h"
#include "JackTestTools.h"
#include "LogCapture.h"
#include "measurement/SweepTester.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>

class JackLoopback : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("QUORVANE_JACK_SERVER") == nullptr)
            GTEST_SKIP() << "needs the private JACK server that scripts/test starts";

        ASSERT_TRUE (patchbay.isOpen()) << "no JACK server named " << std::getenv ("QUORVANE_JACK_SERVER");

        const auto before = patchbay.ports ("^Quorvane[^:]*:");

        deviceManager.getAvailableDeviceTypes();
        deviceManager.setCurrentAudioDeviceType ("JACK", true);
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.inputDeviceName = "system";
        setup.outputDeviceName = "system";
        setup.sampleRate = 48000.0;
        setup.bufferSize = 256;
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = false;
        setup.inputChannels.clear();
        setup.inputChannels.setBit (0);
        setup.outputChannels.clear();
        setup.outputChannels.setBit (0);
        ASSERT_EQ (deviceManager.setAudioDeviceSetup (setup, true), juce::String());
        ASSERT_NE (deviceManager.getCurrentAudioDevice(), nullptr);
        deviceManager.addAudioCallback (&engine);

        ourOutput = patchbay.waitForNewPort ("^Quorvane[^:]*:out_1$", before);
        ourInput = patchbay.waitForNewPort ("^Quorvane[^:]*:in_1$", before);
        ASSERT_FALSE (ourOutput.empty());
        ASSERT_FALSE (ourInput.empty());

        // The device restarts its callback when it learns that its channels' connections to the
        // system ports changed; on a loaded machine that news can come late, in a measurement.
        // It learns it on the message thread, so the wait runs the message loop.
        auto* device = deviceManager.getCurrentAudioDevice();
        ASSERT_TRUE (pumpMessagesUntil ([device] { return device->getActiveInputChannels()[0] && device->getActiveOutputChannels()[0]; },
                                        Patchbay::patienceMs));
    }

    void TearDown() override
    {
        deviceManager.removeAudioCallback (&engine);
        deviceManager.closeAudioDevice();
    }

    /** A measurement undisturbed by xruns or a restart of the device. The dummy driver runs
        without real-time priority and misses deadlines when the machine is busy, and the device
        restarts when late news of a connection change reaches it; the engine rightly marks such a
        run invalid, so measure again (the handling of both is tested on the stand-in driver).
        With both cores kept busy about one measurement in eight gets through undisturbed. */
    RtlResult measure()
    {
        RtlResult result;
        for (int attempt = 1; attempt <= 60; ++attempt)
        {
            result = measureOnce();
            if (! isDisturbed (result))
                break;
            std::cout << "attempt " << attempt << " disturbed (xrun " << result.xRunOccurred << ", device stopped "
                      << result.deviceStopped << ", restarted " << result.deviceRestarted << ", error "
                      << result.deviceError << "), measuring again\n";
        }
        return result;
    }

    static bool isDisturbed (const RtlResult& r)
    {
        return r.xRunOccurred || r.deviceStopped || r.deviceRestarted || r.deviceError;
    }

    RtlResult measureOnce()
    {
        struct Listener : SweepTester::Listener
        {
            void measurementFinished (const RtlResult&, std::shared_ptr<const CorrelationTrace>) override { ++count; }
            int count = 0;
        } listener;

        engine.addListener (&listener);
        engine.startMeasurement();
        // A measurement of a fraction of a second, however slowly a loaded machine plays it.
        const auto finished = pumpMessagesUntil ([&] { return listener.count > 0; }, Patchbay::patienceMs);
        engine.removeListener (&listener);
        EXPECT_TRUE (finished) << "the measurement did not finish";

        const auto result = engine.getLatestResult();
        if (! result.validMeasurement && ! isDisturbed (result))
            std::cout << "An undisturbed measurement failed; the engine's log:\n"
                      << log.getLines().joinIntoString ("\n") << "\n";
        log.clear();
        return result;
    }

    LogCapture log;
    Patchbay patchbay;
    juce::AudioDeviceManager deviceManager;
    SweepTester engine { deviceManager };
    std::string ourOutput, ourInput;
};

TEST_F (JackLoopback, DirectPatchMeasuresWhatJackIoDelayMeasures)
{
    const auto reference = IoDelayReference::measure (patchbay, {});
    ASSERT_GT (reference, 0);

    // Keep the connections to the system ports: they are what the device reports as latency.
    ASSERT_TRUE (patchbay.connect (ourOutput, ourInput));
    const auto result = measure();

    std::cout << "jack_iodelay: " << reference << " frames; Quorvane: " << result.latencySamples
              << " samples; reported in " << result.deviceInputLatencySamples
              << " + out " << result.deviceOutputLatencySamples << "\n";
    EXPECT_FALSE (result.xRunOccurred);

    EXPECT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, reference);
    EXPECT_EQ (result.latencySamples, 256); // one period of the dummy driver
    EXPECT_EQ (result.deviceTypeName, "JACK");
    EXPECT_EQ (result.sampleRateHz, 48000.0);
    EXPECT_EQ (result.bufferSizeSamples, 256);
}

TEST_F (JackLoopback, ThroughALatentClientMeasuresItsExtraDelay)
{
    constexpr int extra = 100;
    const LatentClient latent (patchbay, extra);
    ASSERT_TRUE (latent.hasPorts());

    const auto reference = IoDelayReference::measure (patchbay, "latent");
    ASSERT_GT (reference, 0);

    ASSERT_TRUE (patchbay.connect (ourOutput, "latent:input"));
    ASSERT_TRUE (patchbay.connect ("latent:output", ourInput));
    const auto result = measure();

    std::cout << "jack_iodelay: " << reference << " frames; Quorvane: " << result.latencySamples
              << " samples; reported in " << result.deviceInputLatencySamples
              << " + out " << result.deviceOutputLatencySamples << "\n";
    EXPECT_FALSE (result.xRunOccurred);

    EXPECT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, reference);
    EXPECT_EQ (result.latencySamples, extra + 256);
}

TEST_F (JackLoopback, PatchedOnlyIntoItselfTheDeviceReportsNothingAndTheLoopIsStillMeasured)
{
    const auto reference = IoDelayReference::measure (patchbay, {});
    ASSERT_GT (reference, 0);

    // Without its system connections the device reports a round trip of 0.
    patchbay.disconnectAll (ourOutput);
    patchbay.disconnectAll (ourInput);
    ASSERT_TRUE (patchbay.connect (ourOutput, ourInput));
    ASSERT_TRUE (patchbay.waitUntil ([&] { return patchbay.connections (ourInput) == std::set<std::string> { ourOutput }; }));
    ASSERT_EQ (JackDeviceRig::waitForSettledReport (*deviceManager.getCurrentAudioDevice()), 0);

    const auto result = measure();

    std::cout << "jack_iodelay: " << reference << " frames; Quorvane: " << result.latencySamples
              << " samples; reported " << result.reportedRoundTripSamples() << "\n";
    EXPECT_FALSE (result.xRunOccurred);
    EXPECT_EQ (result.reportedRoundTripSamples(), 0);
    EXPECT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, reference);
    EXPECT_TRUE (result.widenedSearch);
    EXPECT_TRUE (result.suspectResult);
    EXPECT_FALSE (result.invertedPolarity);
}

TEST_F (JackLoopback, AReturnBeyondFiveTimesTheReportedLatencyIsMeasured)
{
    // The latent client declares none of its delay, so the device under-reports the loop by
    // far more than five times.
    constexpr int extra = 6000;
    const LatentClient latent (patchbay, extra);
    ASSERT_TRUE (latent.hasPorts());

    const auto reference = IoDelayReference::measure (patchbay, "latent");
    ASSERT_GT (reference, extra);

    ASSERT_TRUE (patchbay.connect (ourOutput, "latent:input"));
    ASSERT_TRUE (patchbay.connect ("latent:output", ourInput));
    const auto reported = JackDeviceRig::waitForSettledReport (*deviceManager.getCurrentAudioDevice());
    ASSERT_LT (5 * reported + 200, reference) << "the device reports " << reported;

    const auto result = measure();

    std::cout << "jack_iodelay: " << reference << " frames; Quorvane: " << result.latencySamples
              << " samples; reported " << result.reportedRoundTripSamples() << "\n";
    EXPECT_FALSE (result.xRunOccurred);
    EXPECT_EQ (result.reportedRoundTripSamples(), reported);
    EXPECT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, reference);
    EXPECT_TRUE (result.widenedSearch);
    EXPECT_TRUE (result.suspectResult);
}

TEST_F (JackLoopback, AFractionalDelayThroughTheSimulatedLoopIsMeasuredAsJackIoDelayMeasuresIt)
{
    // The simulated loop delays by 100.37 samples, band-limited, and declares none of it.
    constexpr double extra = 100.37;
    const SimulatedLoopClient loop (patchbay, "simloop", extra);
    ASSERT_TRUE (loop.hasPorts());

    const auto reference = IoDelayReference::measureFrames (patchbay, "simloop");
    ASSERT_GT (reference, 0.0);

    ASSERT_TRUE (patchbay.connect (ourOutput, "simloop:input"));
    ASSERT_TRUE (patchbay.connect ("simloop:output", ourInput));
    const auto result = measure();

    std::cout << "jack_iodelay: " << juce::String (reference, 3) << " frames; Quorvane: " << result.latencySamples << " samples, "
              << juce::String (result.latencyFractionalSamples, 4) << " +- " << juce::String (result.latencyUncertaintySamples, 4)
              << " to a fraction\n";
    EXPECT_FALSE (result.xRunOccurred);
    ASSERT_TRUE (result.validMeasurement);
    EXPECT_NEAR (reference, 256 + extra, 0.01); // one period of the dummy driver and the loop
    EXPECT_NEAR (result.latencyFractionalSamples, reference, 0.05);
    EXPECT_LT (std::abs (result.latencySamples - reference), 1.0);
    EXPECT_LE (std::abs (result.latencyFractionalSamples - reference), result.latencyUncertaintySamples + 0.002);
}
