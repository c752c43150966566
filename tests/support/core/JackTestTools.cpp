#include "JackTestTools.h"

#include <iostream>

Patchbay::Patchbay() { client = jack_client_open ("quorvane-test-patchbay", JackNoStartServer, nullptr); }

Patchbay::~Patchbay()
{
    if (client != nullptr)
        jack_client_close (client);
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

bool Patchbay::connect (const std::string& from, const std::string& to) { return jack_connect (client, from.c_str(), to.c_str()) == 0; }
bool Patchbay::disconnect (const std::string& from, const std::string& to) { return jack_disconnect (client, from.c_str(), to.c_str()) == 0; }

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

std::string Patchbay::waitForNewPort (const char* pattern, const std::set<std::string>& before, int timeoutMs) const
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

int IoDelayReference::measure (Patchbay& patchbay, const juce::String& extraDelayClient)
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
