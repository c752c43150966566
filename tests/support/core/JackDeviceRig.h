#pragma once

#include "JackTestTools.h"
#include "LogCapture.h"
#include "measurement/SweepTester.h"

/** The engine on the JACK device type, as the application sets it up: the given clients as
    input and output device, their first channels active, the engine registered as audio
    callback. Works on jackd and on PipeWire's JACK layer alike. Message thread. */
class JackDeviceRig
{
public:
    JackDeviceRig() = default;
    ~JackDeviceRig();

    /** Opens the device and waits until its first channels are connected; the error text,
        empty when it is open. */
    juce::String open (const juce::String& inputClient, const juce::String& outputClient);

    /** A measurement undisturbed by xruns or a restart of the device: a server without real-time
        priority on a busy machine misses deadlines, and such a run is rightly invalid, so it is
        measured again (the handling of both is tested on the stand-in driver). */
    RtlResult measure();

    static bool isDisturbed (const RtlResult& r);

    /** Waits until the round trip that the device reports has held one value for half a second
        (the server recomputes latencies some time after a change of the graph); returns it. */
    int waitForSettledReport();
    static int waitForSettledReport (juce::AudioIODevice& device);

    LogCapture log;
    juce::AudioDeviceManager deviceManager;
    SweepTester engine { deviceManager };

private:
    RtlResult measureOnce();
    bool callbackAdded = false;
};
