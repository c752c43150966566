#include "app/DeviceStartupChoice.h"

#include "measurement/AudioServer.h"

static juce::AudioIODeviceType* findType (juce::AudioDeviceManager& deviceManager, const juce::String& name)
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (type->getTypeName() == name)
            return type;

    return nullptr;
}

static bool hasDevices (const juce::AudioIODeviceType& type)
{
    return ! type.getDeviceNames (true).isEmpty() || ! type.getDeviceNames (false).isEmpty();
}

bool hasAsioDeviceType (juce::AudioDeviceManager& deviceManager)
{
    return findType (deviceManager, "ASIO") != nullptr;
}

bool asioNeedsDefaultDeviceFirst (juce::AudioDeviceManager& deviceManager)
{
    if (auto* asio = findType (deviceManager, "ASIO"))
        for (auto& name : asio->getDeviceNames (false))
            if (name.contains ("Koord") || name.contains ("Flex"))
                return true;

    return false;
}

bool hasRunningJackServer (juce::AudioDeviceManager& deviceManager)
{
    auto* jack = findType (deviceManager, "JACK");
    return jack != nullptr && ! jack->getDeviceNames (true).isEmpty() && ! jack->getDeviceNames (false).isEmpty();
}

namespace
{
bool hasActiveChannels (juce::AudioIODevice& device)
{
    return device.getActiveInputChannels().countNumberOfSetBits() > 0 && device.getActiveOutputChannels().countNumberOfSetBits() > 0;
}

bool canMeasure (juce::AudioDeviceManager& deviceManager)
{
    // A JACK device counts the channels whose ports are connected, and PipeWire's JACK layer makes
    // the connections a moment after the device opens: the count arrives on the message thread.
    // Off that thread (the application's set-up thread), give a device that has channels the time
    // (seconds, on a busy machine; each wait ends as soon as they are there). On a busy graph the
    // layer now and then never reports a new device's connections: a device that opened with
    // channels and stays without them is opened again, a few times.
    for (int attempt = 1;; ++attempt)
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        if (device == nullptr)
            return false;

        const auto mayStillConnect = ! device->getInputChannelNames().isEmpty() && ! device->getOutputChannelNames().isEmpty()
                                  && ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        const auto end = juce::Time::getMillisecondCounter() + 4000;

        while (! hasActiveChannels (*device) && mayStillConnect && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (20);

        if (hasActiveChannels (*device) || ! mayStillConnect || attempt == 3)
            return hasActiveChannels (*device);

        deviceManager.closeAudioDevice();
        deviceManager.restartLastAudioDevice();
    }
}

/** What went wrong with the current type's default devices, in the driver's words. */
juce::String failureOfCurrentType (juce::AudioDeviceManager& deviceManager, const juce::String& openError)
{
    auto setup = deviceManager.getAudioDeviceSetup();

    // A device that failed to open leaves no names in the set-up: the type's defaults were tried.
    if (auto* type = findType (deviceManager, deviceManager.getCurrentAudioDeviceType()))
    {
        const auto defaultName = [type] (bool input) { return type->getDeviceNames (input)[type->getDefaultDeviceIndex (input)]; };
        if (setup.outputDeviceName.isEmpty())
            setup.outputDeviceName = defaultName (false);
        if (setup.inputDeviceName.isEmpty())
            setup.inputDeviceName = defaultName (true);
    }

    auto text = deviceManager.getCurrentAudioDeviceType() + " \"" + setup.outputDeviceName + "\"";
    if (setup.inputDeviceName != setup.outputDeviceName)
        text << " / \"" << setup.inputDeviceName << "\"";

    if (auto* device = deviceManager.getCurrentAudioDevice())
        return text + ": opened without " + (device->getActiveInputChannels().isZero() ? "an input" : "an output") + " channel";

    auto error = openError;
    if (error.isEmpty())
        error = deviceManager.setAudioDeviceSetup (setup, false); // the same devices again, for the driver's words
    return text + ": " + (error.isNotEmpty() ? error : juce::String ("did not open"));
}
} // namespace

DeviceStartupOutcome openInitialAudioDevice (juce::AudioDeviceManager& deviceManager)
{
    deviceManager.getAvailableDeviceTypes();
    DeviceStartupOutcome outcome;
    juce::String error;

    if (asioNeedsDefaultDeviceFirst (deviceManager))
    {
        deviceManager.initialiseWithDefaultDevices (1, 1);
        deviceManager.setCurrentAudioDeviceType ("ASIO", false);
    }
    else
    {
        if (hasAsioDeviceType (deviceManager))
            deviceManager.setCurrentAudioDeviceType ("ASIO", false);

        error = deviceManager.initialiseWithDefaultDevices (1, 1);

        // A running JACK server (PipeWire's JACK layer included) measures at once, where the
        // first type may be ALSA with plugin devices whose servers are not there. Switched to
        // after the framework's choice, so that the JACK device opens once, with one channel
        // each way (a device that opens twice in a row may keep its ports unconnected).
        if (! hasAsioDeviceType (deviceManager) && hasRunningJackServer (deviceManager)
            && deviceManager.getCurrentAudioDeviceType() != "JACK")
        {
            deviceManager.setCurrentAudioDeviceType ("JACK", false);
            error.clear();
        }
    }

    if (canMeasure (deviceManager))
    {
        outcome.measurable = true;
        return outcome;
    }

    const auto firstChoice = deviceManager.getCurrentAudioDeviceType();
    if (firstChoice.isNotEmpty())
        outcome.failures.add (failureOfCurrentType (deviceManager, error));

    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() == firstChoice || ! hasDevices (*type))
            continue;

        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), false);

        if (canMeasure (deviceManager))
        {
            outcome.measurable = true;
            return outcome;
        }

        outcome.failures.add (failureOfCurrentType (deviceManager, {}));
    }

    // Nothing measures: show the first choice, and say why and what to do.
    if (firstChoice.isNotEmpty() && deviceManager.getCurrentAudioDeviceType() != firstChoice)
        deviceManager.setCurrentAudioDeviceType (firstChoice, false);

    const auto whatToDo = juce::String ("Connect an audio interface, or start an audio server (JACK, or PipeWire and run "
                                        "Quorvane through its JACK layer: pw-jack quorvane), then press \"Reset audio device\"; "
                                        "or choose another device on the right.");

    if (outcome.failures.isEmpty())
        outcome.problem = "No audio device was found. " + whatToDo;
    else
        outcome.problem = "No audio device opened with an input and an output: " + outcome.failures.joinIntoString ("; ")
                        + ". " + whatToDo;

    return outcome;
}

juce::String describeCurrentDevice (juce::AudioDeviceManager& deviceManager)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return "none";

    const auto setup = deviceManager.getAudioDeviceSetup();
    const auto type = device->getTypeName();
    return type + ", input \"" + setup.inputDeviceName + "\", output \"" + setup.outputDeviceName + "\", "
         + juce::String (device->getCurrentSampleRate(), 0) + " Hz, buffer " + juce::String (device->getCurrentBufferSizeSamples())
         + " samples, " + juce::String (device->getActiveInputChannels().countNumberOfSetBits()) + " input and "
         + juce::String (device->getActiveOutputChannels().countNumberOfSetBits()) + " output channels active, on "
         + AudioServer::forDeviceType (type).describe (type);
}

juce::StringArray DeviceStartupOutcome::logLines (juce::AudioDeviceManager& deviceManager) const
{
    juce::StringArray lines;
    for (auto& f : failures)
        lines.add ("Audio device at start: tried " + f);

    lines.add ("Audio device at start: " + describeCurrentDevice (deviceManager));

    if (problem.isNotEmpty())
        lines.add ("Audio device at start: measuring is unavailable: " + problem);

    return lines;
}
