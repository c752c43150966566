/*
 * Opens a JACK device with the engine as its callback and measures through it, measuring again
 * while results report an xrun, a stop, a restart or a device error. open returns only once the
 * first input and output channels are active. measureOnce attaches a short-lived listener and
 * pumps messages until a result arrives. waitForSettledReport polls the device's input plus output
 * latency until it holds steady for half a second.
 */
#include "JackDeviceRig.h"

#include <iostream>

JackDeviceRig::~JackDeviceRig()
{
    if (callbackAdded)
        deviceManager.removeAudioCallback (&engine);
    deviceManager.closeAudioDevice();
}

juce::String JackDeviceRig::open (const juce::String& inputClient, const juce::String& outputClient)
{
    // Listing the device types creates them, so the JACK type can then be chosen by name.
    deviceManager.getAvailableDeviceTypes();
    deviceManager.setCurrentAudioDeviceType ("JACK", true);

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = inputClient;
    setup.outputDeviceName = outputClient;
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setBit (0);
    setup.outputChannels.clear();
    setup.outputChannels.setBit (0);

    if (const auto error = deviceManager.setAudioDeviceSetup (setup, true); error.isNotEmpty())
        return error;

    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return "no device";

    deviceManager.addAudioCallback (&engine);
    callbackAdded = true;

    // The device learns of its connections on the message thread, and restarts its callback then.
    if (! pumpMessagesUntil ([device] { return device->getActiveInputChannels()[0] && device->getActiveOutputChannels()[0]; },
                             Patchbay::patienceMs))
        return "the device's first channels were not connected";

    // An empty string means the device is open and connected; any other value is the reason it is
    // not.
    return {};
}

bool JackDeviceRig::isDisturbed (const RtlResult& r)
{
    return r.xRunOccurred || r.deviceStopped || r.deviceRestarted || r.deviceError;
}

RtlResult JackDeviceRig::measure()
{
    RtlResult result;
    // At most 60 attempts; if every attempt is disturbed, the last disturbed result is returned.
    for (int attempt = 1; attempt <= 60; ++attempt)
    {
        result = measureOnce();
        if (! isDisturbed (result))
            break;
        std::cout << "attempt " << attempt << " disturbed (xrun " << result.xRunOccurred << ", stopped " << result.deviceStopped
                  << ", restarted " << result.deviceRestarted << ", error " << result.deviceError << "), measuring again\n";
    }
    return result;
}

RtlResult JackDeviceRig::measureOnce()
{
    struct Listener : SweepTester::Listener
    {
        void measurementFinished (const RtlResult&, std::shared_ptr<const CorrelationTrace>) override { ++count; }
        int count = 0;
    } listener;

    // Cleared so that a failed measurement prints only this attempt's log lines.
    log.clear();
    engine.addListener (&listener);
    engine.startMeasurement();
    const auto finished = pumpMessagesUntil ([&] { return listener.count > 0; }, Patchbay::patienceMs);
    // The listener lives on this stack frame, so it is removed whether or not a result arrived.
    engine.removeListener (&listener);

    if (! finished)
        std::cout << "the measurement did not finish\n";

    const auto result = engine.getLatestResult();
    if (! result.validMeasurement && ! isDisturbed (result))
        std::cout << "An undisturbed measurement failed; the engine's log:\n"
                  << log.getLines().joinIntoString ("\n") << "\n";
    return result;
}

int JackDeviceRig::waitForSettledReport()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    // Returns -1 when no device is open.
    return device != nullptr ? waitForSettledReport (*device) : -1;
}

int JackDeviceRig::waitForSettledReport (juce::AudioIODevice& device)
{
    auto reported = [&device] { return device.getInputLatencyInSamples() + device.getOutputLatencyInSamples(); };
    auto last = reported();
    auto since = juce::Time::getMillisecondCounter();
    const auto end = since + 10000;

    // For example, readings of 300, 300 and then 512 at 200 ms restart the half-second wait from
    // there; if 512 holds until 700 ms it is returned. After 10 s the latest reading is returned
    // even if it is still changing.
    while (juce::Time::getMillisecondCounter() < end)
    {
        pumpMessages (20); // the device hears of connection changes on the message thread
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
