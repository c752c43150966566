// Measures a real loop-back on a private JACK server (scripts/test starts `jackd -d dummy` and
// names it in JACK_DEFAULT_SERVER) and checks the engine against jack_iodelay on the same loop.

#include "LogCapture.h"
#include "measurement/SweepTester.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <cstdlib>
#include <set>

namespace
{
/** A JACK client of the test's own, used to see and patch ports. */
class Patchbay
{
public:
    Patchbay() { client = jack_client_open ("quorvane-test-patchbay", JackNoStartServer, nullptr); }
    ~Patchbay()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool isOpen() const { return client != nullptr; }

    std::set<std::string> ports (const char* pattern) const
    {
        std::set<std::string> result;
        if (auto** names = jack_get_ports (client, pattern, nullptr, 0))
        {
            for (auto** n = names; *n != nullptr; ++n)
                result.insert (*n);
            jack_free (names);
        }
        return result;
    }

    bool connect (const std::string& from, const std::string& to) { return jack_connect (client, from.c_str(), to.c_str()) == 0; }

    /** Removes every connection of the port. */
    void disconnectAll (const std::string& port)
    {
        if (auto* p = jack_port_by_name (client, port.c_str()))
            jack_port_disconnect (client, p);
    }

    std::set<std::string> connections (const std::string& port) const
    {
        std::set<std::string> result;
        if (auto* p = jack_port_by_name (client, port.c_str()))
        {
            if (auto** names = jack_port_get_all_connections (client, p))
            {
                for (auto** n = names; *n != nullptr; ++n)
                    result.insert (*n);
                jack_free (names);
            }
        }
        return result;
    }
    bool disconnect (const std::string& from, const std::string& to) { return jack_disconnect (client, from.c_str(), to.c_str()) == 0; }

    /** Waits for a port matching the pattern that was not there before. */
    std::string waitForNewPort (const char* pattern, const std::set<std::string>& before, int timeoutMs = 5000) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        do
        {
            for (auto& p : ports (pattern))
                if (before.count (p) == 0)
                    return p;
            juce::Thread::sleep (20);
        } while (juce::Time::getMillisecondCounter() < end);
        return {};
    }

private:
    jack_client_t* client = nullptr;
};

/** Runs jack_iodelay on a loop and returns the round trip it settles on, in frames. */
struct IoDelayReference
{
    static int measure (Patchbay& patchbay, const juce::String& extraDelayClient)
    {
        juce::ChildProcess iodelay;
        if (! iodelay.start ("jack_iodelay", juce::ChildProcess::wantStdOut))
            return -1;

        for (int i = 0; i < 100 && patchbay.ports ("^jack_delay:").size() < 2; ++i)
            juce::Thread::sleep (20);

        if (extraDelayClient.isEmpty())
        {
            patchbay.connect ("jack_delay:out", "jack_delay:in");
        }
        else
        {
            patchbay.connect ("jack_delay:out", (extraDelayClient + ":input").toStdString());
            patchbay.connect ((extraDelayClient + ":output").toStdString(), "jack_delay:in");
        }

        // Once it has locked on it prints a line per second such as
        // "   256.000 frames      5.333 ms total roundtrip latency"; before that, other lines.
        juce::String output;
        const auto end = juce::Time::getMillisecondCounter() + 30000;
        char buffer[512];
        int frames = -1;
        while (frames < 0 && juce::Time::getMillisecondCounter() < end)
        {
            const auto n = iodelay.readProcessOutput (buffer, sizeof (buffer));
            if (n <= 0)
                break;
            output += juce::String::fromUTF8 (buffer, n);

            juce::StringArray lines;
            lines.addLines (output);
            for (auto& line : lines)
                if (line.contains ("total roundtrip latency") && line.contains (" frames"))
                {
                    frames = juce::roundToInt (line.upToFirstOccurrenceOf (" frames", false, false).trim().getDoubleValue());
                    break;
                }
        }
        iodelay.kill();
        if (frames < 0)
            std::cout << "jack_iodelay said:\n" << output << "\n";
        return frames;
    }
};
} // namespace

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
    }

    void TearDown() override
    {
        deviceManager.removeAudioCallback (&engine);
        deviceManager.closeAudioDevice();
    }

    /** A measurement undisturbed by xruns. The dummy driver runs without real-time priority and
        misses deadlines when the machine is busy; the engine rightly marks such a run invalid, so
        measure again (the xrun handling itself is tested on the stand-in driver). */
    RtlResult measure()
    {
        RtlResult result;
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            result = measureOnce();
            if (! result.xRunOccurred && ! result.deviceStopped)
                break;
            std::cout << (result.xRunOccurred ? "xrun" : "no audio for two seconds") << " during attempt " << attempt + 1
                      << ", measuring again\n";
        }
        return result;
    }

    RtlResult measureOnce()
    {
        struct Listener : juce::ChangeListener
        {
            void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
            int count = 0;
        } listener;

        engine.addChangeListener (&listener);
        engine.startMeasurement();
        pumpMessagesUntil ([&] { return listener.count > 0; }, 10000);
        engine.removeChangeListener (&listener);
        return engine.latestResult;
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
    juce::ChildProcess latent;
    ASSERT_TRUE (latent.start (juce::StringArray { "jack_latent_client", juce::String (extra) }, 0));
    for (int i = 0; i < 100 && patchbay.ports ("^latent:").size() < 2; ++i)
        juce::Thread::sleep (20);
    ASSERT_EQ (patchbay.ports ("^latent:").size(), 2u);

    const auto reference = IoDelayReference::measure (patchbay, "latent");
    ASSERT_GT (reference, 0);

    ASSERT_TRUE (patchbay.connect (ourOutput, "latent:input"));
    ASSERT_TRUE (patchbay.connect ("latent:output", ourInput));
    const auto result = measure();
    latent.kill();

    std::cout << "jack_iodelay: " << reference << " frames; Quorvane: " << result.latencySamples
              << " samples; reported in " << result.deviceInputLatencySamples
              << " + out " << result.deviceOutputLatencySamples << "\n";
    EXPECT_FALSE (result.xRunOccurred);

    EXPECT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, reference);
    EXPECT_EQ (result.latencySamples, extra + 256);
}

namespace
{
/** JACK recomputes the latencies after a change of the graph, some time later. Waits until
    the round trip that the device reports has held one value for half a second. */
int waitForSettledReport (juce::AudioIODevice& device)
{
    auto reported = [&] { return device.getInputLatencyInSamples() + device.getOutputLatencyInSamples(); };
    auto last = reported();
    auto since = juce::Time::getMillisecondCounter();
    const auto end = since + 10000;

    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::Thread::sleep (20);
        const auto now = reported();
        if (now != last)
        {
            last = now;
            since = juce::Time::getMillisecondCounter();
        }
        else if (juce::Time::getMillisecondCounter() - since >= 500)
        {
            break;
        }
    }
    return last;
}
} // namespace

TEST_F (JackLoopback, PatchedOnlyIntoItselfTheDeviceReportsNothingAndTheLoopIsStillMeasured)
{
    const auto reference = IoDelayReference::measure (patchbay, {});
    ASSERT_GT (reference, 0);

    // Without its system connections the device reports a round trip of 0.
    patchbay.disconnectAll (ourOutput);
    patchbay.disconnectAll (ourInput);
    ASSERT_TRUE (patchbay.connect (ourOutput, ourInput));
    for (int i = 0; i < 250 && patchbay.connections (ourInput) != std::set<std::string> { ourOutput }; ++i)
        juce::Thread::sleep (20);
    ASSERT_EQ (patchbay.connections (ourInput), std::set<std::string> { ourOutput });
    ASSERT_EQ (waitForSettledReport (*deviceManager.getCurrentAudioDevice()), 0);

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
    juce::ChildProcess latent;
    ASSERT_TRUE (latent.start (juce::StringArray { "jack_latent_client", juce::String (extra) }, 0));
    for (int i = 0; i < 100 && patchbay.ports ("^latent:").size() < 2; ++i)
        juce::Thread::sleep (20);
    ASSERT_EQ (patchbay.ports ("^latent:").size(), 2u);

    const auto reference = IoDelayReference::measure (patchbay, "latent");
    ASSERT_GT (reference, extra);

    ASSERT_TRUE (patchbay.connect (ourOutput, "latent:input"));
    ASSERT_TRUE (patchbay.connect ("latent:output", ourInput));
    const auto reported = waitForSettledReport (*deviceManager.getCurrentAudioDevice());
    ASSERT_LT (5 * reported + 200, reference) << "the device reports " << reported;

    const auto result = measure();
    latent.kill();

    std::cout << "jack_iodelay: " << reference << " frames; Quorvane: " << result.latencySamples
              << " samples; reported " << result.reportedRoundTripSamples() << "\n";
    EXPECT_FALSE (result.xRunOccurred);
    EXPECT_EQ (result.reportedRoundTripSamples(), reported);
    EXPECT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, reference);
    EXPECT_TRUE (result.widenedSearch);
    EXPECT_TRUE (result.suspectResult);
}
