#pragma once

#include <jack/jack.h>
#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>

/** A JACK client of the test's own, used to see and patch ports on the server named in
    JACK_DEFAULT_SERVER (the private dummy server that scripts/test starts). It is active, so
    that the server tells it of every port and connection change and its waits end at once. */
class Patchbay
{
public:
    /** Long enough for any start-up or graph change on a loaded machine: the waits end as soon
        as what they wait for is there. */
    static constexpr int patienceMs = 30000;

    Patchbay();
    ~Patchbay();

    bool isOpen() const { return client != nullptr; }

    std::set<std::string> ports (const char* pattern) const;
    bool isConnected (const std::string& from, const std::string& to) const;

    /** Connects two ports and waits until the server shows the connection. */
    bool connect (const std::string& from, const std::string& to);
    bool disconnect (const std::string& from, const std::string& to);

    /** Removes every connection of the port. */
    void disconnectAll (const std::string& port);

    /** The ports connected to the port. */
    std::set<std::string> connections (const std::string& port) const;

    /** Waits until the condition holds, looking again whenever the server reports a change
        (and at least every 100 ms); returns the condition. */
    bool waitUntil (const std::function<bool()>& condition, int timeoutMs = patienceMs);

    /** Waits for at least `count` ports matching the pattern. */
    bool waitForPorts (const char* pattern, size_t count);

    /** Waits for a port matching the pattern that was not there before; empty on time-out. */
    std::string waitForNewPort (const char* pattern, const std::set<std::string>& before);

private:
    // Called on the client's notification thread.
    static void portRegistered (jack_port_id_t, int, void* self);
    static void portsConnected (jack_port_id_t, jack_port_id_t, int, void* self);
    void graphChanged();

    jack_client_t* client = nullptr;
    std::mutex changeMutex;
    std::condition_variable changed;
    int changes = 0;

    JUCE_DECLARE_NON_COPYABLE (Patchbay)
};

/** jack_latent_client delaying its input by a number of frames, without declaring that latency;
    running, with its two ports "latent:input" and "latent:output" registered, for the object's
    lifetime (a test that fails half-way must not leave it behind for the next one). */
class LatentClient
{
public:
    LatentClient (Patchbay& patchbay, int extraFrames);
    ~LatentClient();

    bool hasPorts() const noexcept { return ready; }

private:
    Patchbay& patchbay;
    juce::ChildProcess process;
    bool ready = false;
};

/** The simulated loop as a JACK client (quorvane-simulated-loop) named `name`, with its ports
    "name:input" and "name:output", delaying its input by any fraction of a sample without
    declaring it; running for the object's lifetime. */
class SimulatedLoopClient
{
public:
    SimulatedLoopClient (Patchbay& patchbay, const juce::String& name, double delaySamples, const juce::StringArray& options = {});
    ~SimulatedLoopClient();

    bool hasPorts() const noexcept { return ready; }

private:
    juce::ChildProcess process;
    bool ready = false;
};

/** The reference figure: jack_iodelay's round trip through a loop. */
struct IoDelayReference
{
    /** The same, to the thousandth of a frame jack_iodelay prints; -1 when it settles on none. */
    static double measureFrames (Patchbay& patchbay, const juce::String& extraDelayClient);

    /** Runs jack_iodelay on a direct loop (no client given) or through the client's "input" and
        "output" ports, and returns the round trip it settles on, in frames; -1 when it does not. */
    static int measure (Patchbay& patchbay, const juce::String& extraDelayClient);

    /** One run of jack_iodelay, ended by the time-out at the latest. */
    static double measureOnce (Patchbay& patchbay, const juce::String& extraDelayClient, int timeoutMs);

    /** The same through a loop given by its ports: jack_iodelay's output into loopInput,
        loopOutput into its input (an empty loopInput: straight into its input). */
    static int measureThrough (Patchbay& patchbay, const std::string& loopInput, const std::string& loopOutput);
    static double measureFramesThrough (Patchbay& patchbay, const std::string& loopInput, const std::string& loopOutput);
    static double measureOnceThrough (Patchbay& patchbay, const std::string& loopInput, const std::string& loopOutput, int timeoutMs);
};
