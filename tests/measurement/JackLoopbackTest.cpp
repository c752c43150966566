// Measures a real loop-back on a private JACK server (scripts/test starts `jackd -d dummy` and
// names it in JACK_DEFAULT_SERVER) and checks the engine against jack_iodelay on the same loop.

#include "LogCapture.h"
#include "measurement/SweepTester.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>

namespace
{
/** Long enough for any start-up or graph change on a loaded machine: the waits below end as soon
    as what they wait for is there. */
constexpr int patienceMs = 30000;

/** A JACK client of the test's own, used to see and patch ports. It is active, so that the
    server tells it of every port and connection change and waits end at once. */
class Patchbay
{
public:
    Patchbay()
    {
        client = jack_client_open ("quorvane-test-patchbay", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;

        jack_set_port_registration_callback (client, portRegistered, this);
        jack_set_port_connect_callback (client, portsConnected, this);
        jack_activate (client);
    }

    ~Patchbay()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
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

    bool isConnected (const std::string& from, const std::string& to) const
    {
        auto* port = jack_port_by_name (client, from.c_str());
        return port != nullptr && jack_port_connected_to (port, to.c_str()) != 0;
    }

    /** Connects two ports and waits until the server shows the connection. */
    bool connect (const std::string& from, const std::string& to)
    {
        jack_connect (client, from.c_str(), to.c_str());
        return waitUntil ([&] { return isConnected (from, to); });
    }

    /** Waits until the condition holds, looking again whenever the server reports a change
        (and at least every 100 ms); returns the condition. */
    bool waitUntil (const std::function<bool()>& condition, int timeoutMs = patienceMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        std::unique_lock<std::mutex> lock (changeMutex);
        for (;;)
        {
            const auto changesSeen = changes;
            lock.unlock();
            if (condition())
                return true;
            lock.lock();
            if (std::chrono::steady_clock::now() >= end)
                return false;
            changed.wait_for (lock, std::chrono::milliseconds (100), [&] { return changes != changesSeen; });
        }
    }

    /** Waits for at least `count` ports matching the pattern. */
    bool waitForPorts (const char* pattern, size_t count)
    {
        return waitUntil ([&] { return ports (pattern).size() >= count; });
    }

    /** Waits until no port matches the pattern. */
    bool waitForNoPorts (const char* pattern)
    {
        return waitUntil ([&] { return ports (pattern).empty(); });
    }

    /** Waits for a port matching the pattern that was not there before. */
    std::string waitForNewPort (const char* pattern, const std::set<std::string>& before)
    {
        std::string found;
        waitUntil ([&] { return ! (found = firstNewPort (pattern, before)).empty(); });
        return found;
    }

private:
    std::string firstNewPort (const char* pattern, const std::set<std::string>& before) const
    {
        for (auto& p : ports (pattern))
            if (before.count (p) == 0)
                return p;
        return {};
    }

    // Called on the client's notification thread.
    static void portRegistered (jack_port_id_t, int, void* self) { static_cast<Patchbay*> (self)->graphChanged(); }
    static void portsConnected (jack_port_id_t, jack_port_id_t, int, void* self) { static_cast<Patchbay*> (self)->graphChanged(); }

    void graphChanged()
    {
        {
            const std::lock_guard<std::mutex> lock (changeMutex);
            ++changes;
        }
        changed.notify_all();
    }

    jack_client_t* client = nullptr;
    std::mutex changeMutex;
    std::condition_variable changed;
    int changes = 0;
};

/** Runs jack_iodelay on a loop and returns the round trip it settles on, in frames. */
struct IoDelayReference
{
    /** Like the engine, jack_iodelay finds nothing while the dummy driver misses its deadlines
        on a busy machine (it prints "Signal below threshold"): measure again, with a new one. */
    static int measure (Patchbay& patchbay, const juce::String& extraDelayClient)
    {
        for (int attempt = 1; attempt <= 5; ++attempt)
        {
            const auto frames = measureOnce (patchbay, extraDelayClient);
            if (frames > 0)
                return frames;
            std::cout << "jack_iodelay found no round trip in attempt " << attempt << ", measuring again\n";
        }
        return -1;
    }

    static int measureOnce (Patchbay& patchbay, const juce::String& extraDelayClient)
    {
        juce::ChildProcess iodelay;
        if (! iodelay.start ("jack_iodelay", juce::ChildProcess::wantStdOut))
            return -1;

        const auto frames = readRoundTrip (patchbay, iodelay, extraDelayClient);
        iodelay.kill();

        // The next attempt's client takes the same name only once this one is gone.
        patchbay.waitForNoPorts ("^jack_delay:");
        return frames;
    }

    static int readRoundTrip (Patchbay& patchbay, juce::ChildProcess& iodelay, const juce::String& extraDelayClient)
    {
        if (! patchbay.waitForPorts ("^jack_delay:", 2))
        {
            std::cout << "jack_iodelay's ports did not appear\n";
            return -1;
        }

        const auto through = extraDelayClient.toStdString();
        const auto connected = through.empty() ? patchbay.connect ("jack_delay:out", "jack_delay:in")
                                               : patchbay.connect ("jack_delay:out", through + ":input")
                                                     && patchbay.connect (through + ":output", "jack_delay:in");
        if (! connected)
        {
            std::cout << "jack_iodelay's loop could not be connected\n";
            return -1;
        }

        // Once it has locked on it prints a line per second such as
        // "   256.000 frames      5.333 ms total roundtrip latency"; before that, other lines.
        juce::String output;
        const auto end = juce::Time::getMillisecondCounter() + 15000;
        char buffer[512];
        while (juce::Time::getMillisecondCounter() < end)
        {
            const auto n = iodelay.readProcessOutput (buffer, sizeof (buffer));
            if (n <= 0)
                break;
            output += juce::String::fromUTF8 (buffer, n);

            juce::StringArray lines;
            lines.addLines (output);
            for (auto& line : lines)
                if (line.contains ("total roundtrip latency") && line.contains (" frames"))
                    return juce::roundToInt (line.upToFirstOccurrenceOf (" frames", false, false).trim().getDoubleValue());
        }
        std::cout << "jack_iodelay said:\n"
                  << output << "\n";
        return -1;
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

        // The device restarts its callback when it learns that its channels' connections to the
        // system ports changed; on a loaded machine that news can come late, in a measurement.
        auto* device = deviceManager.getCurrentAudioDevice();
        ASSERT_TRUE (patchbay.waitUntil ([device] { return device->getActiveInputChannels()[0] && device->getActiveOutputChannels()[0]; }));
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
        struct Listener : juce::ChangeListener
        {
            void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
            int count = 0;
        } listener;

        engine.addChangeListener (&listener);
        engine.startMeasurement();
        // A measurement of a fraction of a second, however slowly a loaded machine plays it.
        const auto finished = pumpMessagesUntil ([&] { return listener.count > 0; }, patienceMs);
        engine.removeChangeListener (&listener);
        EXPECT_TRUE (finished) << "the measurement did not finish";

        const auto& result = engine.latestResult;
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
    juce::ChildProcess latent;
    ASSERT_TRUE (latent.start (juce::StringArray { "jack_latent_client", juce::String (extra) }, 0));
    ASSERT_TRUE (patchbay.waitForPorts ("^latent:", 2));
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
