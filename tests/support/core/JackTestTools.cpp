#include "JackTestTools.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include <signal.h>

Patchbay::Patchbay()
{
    client = jack_client_open ("quorvane-test-patchbay", JackNoStartServer, nullptr);
    if (client == nullptr)
        return;

    jack_set_port_registration_callback (client, portRegistered, this);
    jack_set_port_connect_callback (client, portsConnected, this);
    jack_activate (client);
}

Patchbay::~Patchbay()
{
    if (client != nullptr)
    {
        jack_deactivate (client);
        jack_client_close (client);
    }
}

std::set<std::string> Patchbay::ports (const char* pattern) const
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

bool Patchbay::isConnected (const std::string& from, const std::string& to) const
{
    auto* port = jack_port_by_name (client, from.c_str());
    return port != nullptr && jack_port_connected_to (port, to.c_str()) != 0;
}

bool Patchbay::connect (const std::string& from, const std::string& to)
{
    jack_connect (client, from.c_str(), to.c_str());
    return waitUntil ([&] { return isConnected (from, to); });
}

bool Patchbay::disconnect (const std::string& from, const std::string& to)
{
    jack_disconnect (client, from.c_str(), to.c_str());
    return waitUntil ([&] { return ! isConnected (from, to); });
}

void Patchbay::disconnectAll (const std::string& port)
{
    if (auto* p = jack_port_by_name (client, port.c_str()))
        jack_port_disconnect (client, p);
}

std::set<std::string> Patchbay::connections (const std::string& port) const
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

bool Patchbay::waitUntil (const std::function<bool()>& condition, int timeoutMs)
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

bool Patchbay::waitForPorts (const char* pattern, size_t count)
{
    return waitUntil ([&] { return ports (pattern).size() >= count; });
}

std::string Patchbay::waitForNewPort (const char* pattern, const std::set<std::string>& before)
{
    std::string found;
    waitUntil ([&] {
        for (auto& p : ports (pattern))
            if (before.count (p) == 0)
                return ! (found = p).empty();
        return false;
    });
    return found;
}

void Patchbay::portRegistered (jack_port_id_t, int, void* self) { static_cast<Patchbay*> (self)->graphChanged(); }
void Patchbay::portsConnected (jack_port_id_t, jack_port_id_t, int, void* self) { static_cast<Patchbay*> (self)->graphChanged(); }

void Patchbay::graphChanged()
{
    {
        const std::lock_guard<std::mutex> lock (changeMutex);
        ++changes;
    }
    changed.notify_all();
}

namespace
{
const char* const latentPorts = "^latent:(input|output)$";
}

LatentClient::LatentClient (Patchbay& bay, int extraFrames)
    : patchbay (bay)
{
    // The ports of a client just stopped by an earlier test can outlive it for a moment on a busy
    // graph (PipeWire's JACK layer removes them after the process is gone): found by the name,
    // they would be the ones patched, and no signal would pass.
    if (! patchbay.waitUntil ([this] { return patchbay.ports (latentPorts).empty(); }))
        return;

    if (! process.start (juce::StringArray { "jack_latent_client", juce::String (extraFrames) }, 0))
        return;

    ready = patchbay.waitForPorts (latentPorts, 2);
}

LatentClient::~LatentClient()
{
    if (process.isRunning())
        process.kill();

    patchbay.waitUntil ([this] { return patchbay.ports (latentPorts).empty(); }, 10000);
}

SimulatedLoopClient::SimulatedLoopClient (Patchbay& patchbay, const juce::String& name, double delaySamples,
                                          const juce::StringArray& options)
{
    juce::StringArray arguments { QUORVANE_SIMULATED_LOOP_PATH, "--name", name, "--delay", juce::String (delaySamples, 6) };
    arguments.addArray (options);
    if (! process.start (arguments, 0))
        return;

    const auto pattern = "^" + name.toStdString() + ":(input|output)$";
    ready = patchbay.waitForPorts (pattern.c_str(), 2);
}

SimulatedLoopClient::~SimulatedLoopClient()
{
    if (process.isRunning())
        process.kill();
}

double IoDelayReference::measureOnce (Patchbay& patchbay, const juce::String& extraDelayClient, int timeoutMs)
{
    if (extraDelayClient.isEmpty())
        return measureOnceThrough (patchbay, {}, {}, timeoutMs);

    return measureOnceThrough (patchbay, (extraDelayClient + ":input").toStdString(), (extraDelayClient + ":output").toStdString(), timeoutMs);
}

double IoDelayReference::measureOnceThrough (Patchbay& patchbay, const std::string& loopInput, const std::string& loopOutput, int timeoutMs)
{
    // A killed jack_iodelay may still be registered for a moment, and the next one then gets
    // another name: find this one's ports by what is new.
    const auto before = patchbay.ports ("^jack_delay[^:]*:");

    // Line-buffered (into a pipe its lines would otherwise arrive 4 KiB at a time, seconds
    // late), and with its process id first, so that it can be ended with SIGTERM and leave the
    // server cleanly.
    juce::ChildProcess iodelay;
    if (! iodelay.start (juce::StringArray { "sh", "-c", "echo pid $$; exec stdbuf -oL jack_iodelay" },
                         juce::ChildProcess::wantStdOut))
        return -1;

    juce::String output;
    char buffer[512];
    int pid = 0;
    while (pid == 0)
    {
        const auto n = iodelay.readProcessOutput (buffer, sizeof (buffer));
        if (n <= 0)
            return -1;
        output += juce::String::fromUTF8 (buffer, n);
        if (output.contains ("\n"))
            pid = output.fromFirstOccurrenceOf ("pid ", false, false).getIntValue();
    }

    // Whatever happens below, the reading ends by the deadline: SIGTERM closes its output.
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    std::thread deadline ([&] {
        std::unique_lock<std::mutex> l (doneLock);
        if (! doneSignal.wait_for (l, std::chrono::milliseconds (timeoutMs), [&] { return done; }))
            ::kill (pid, SIGTERM);
    });

    const auto out = patchbay.waitForNewPort ("^jack_delay[^:]*:out$", before);
    const auto in = patchbay.waitForNewPort ("^jack_delay[^:]*:in$", before);

    if (loopInput.empty())
    {
        patchbay.connect (out, in);
    }
    else
    {
        patchbay.connect (out, loopInput);
        patchbay.connect (loopOutput, in);
    }

    // Once it has locked on it prints a line per second such as
    // "   256.000 frames      5.333 ms total roundtrip latency"; before that, other lines.
    // A reading taken while the dummy driver missed a deadline can be periods off (the loop's
    // delay line slips): the figure counts once it has been read the same three times running.
    constexpr int readingsNeeded = 3;
    double frames = -1.0;
    while (frames < 0.0)
    {
        const auto n = iodelay.readProcessOutput (buffer, sizeof (buffer));
        if (n <= 0)
            break;
        output += juce::String::fromUTF8 (buffer, n);

        juce::StringArray lines;
        lines.addLines (output);
        double last = -1.0;
        int sameInARow = 0;
        for (auto& line : lines)
        {
            if (! (line.contains ("total roundtrip latency") && line.contains (" frames")))
                continue;

            const auto reading = line.upToFirstOccurrenceOf (" frames", false, false).trim().getDoubleValue();
            sameInARow = std::abs (reading - last) < 0.01 ? sameInARow + 1 : 1;
            last = reading;

            if (sameInARow >= readingsNeeded)
            {
                frames = reading;
                break;
            }
        }
    }

    {
        const std::lock_guard<std::mutex> l (doneLock);
        done = true;
    }
    doneSignal.notify_all();
    deadline.join();

    ::kill (pid, SIGTERM);
    iodelay.waitForProcessToFinish (5000);

    if (frames < 0.0)
        std::cout << "jack_iodelay said:\n"
                  << output << "\n";
    return frames;
}

double IoDelayReference::measureFrames (Patchbay& patchbay, const juce::String& extraDelayClient)
{
    if (extraDelayClient.isEmpty())
        return measureFramesThrough (patchbay, {}, {});

    return measureFramesThrough (patchbay, (extraDelayClient + ":input").toStdString(), (extraDelayClient + ":output").toStdString());
}

int IoDelayReference::measureThrough (Patchbay& patchbay, const std::string& loopInput, const std::string& loopOutput)
{
    const auto frames = measureFramesThrough (patchbay, loopInput, loopOutput);
    return frames > 0.0 ? juce::roundToInt (frames) : -1;
}

double IoDelayReference::measureFramesThrough (Patchbay& patchbay, const std::string& loopInput, const std::string& loopOutput)
{
    // The dummy driver runs without real-time priority: on a busy machine jack_iodelay can
    // miss its signal for a whole run ("Signal below threshold"). Try again, as the engine's
    // measurements are tried again after an xrun.
    for (int attempt = 1; attempt <= 4; ++attempt)
    {
        const auto frames = measureOnceThrough (patchbay, loopInput, loopOutput, 15000);
        if (frames > 0.0)
            return frames;
        std::cout << "jack_iodelay found no round trip in attempt " << attempt << ", measuring again\n";
    }
    return -1.0;
}

int IoDelayReference::measure (Patchbay& patchbay, const juce::String& extraDelayClient)
{
    const auto frames = measureFrames (patchbay, extraDelayClient);
    return frames > 0.0 ? juce::roundToInt (frames) : -1;
}
