/*
 * Queries the device manager's types at start-up and describes what was opened. Every query finds
 * a type by its exact name through findDeviceType, and reads that type's device lists from its
 * last scan. logLines joins the failures, the current device's description and any problem into
 * the lines of the debug log.
 */
#include "app/DeviceStartupChoice.h"

#include "measurement/AudioServer.h"

// Linear search by exact, case-sensitive name: the first match is returned, and nullptr when no
// type has that name.
juce::AudioIODeviceType* findDeviceType (juce::AudioDeviceManager& deviceManager, const juce::String& name)
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (type->getTypeName() == name)
            return type;

    return nullptr;
}

bool listsDevices (const juce::AudioIODeviceType& type)
{
    return ! type.getDeviceNames (true).isEmpty() || ! type.getDeviceNames (false).isEmpty();
}

bool hasAsioDeviceType (juce::AudioDeviceManager& deviceManager)
{
    return findDeviceType (deviceManager, "ASIO") != nullptr;
}

bool asioNeedsDefaultDeviceFirst (juce::AudioDeviceManager& deviceManager)
{
    if (auto* asio = findDeviceType (deviceManager, "ASIO"))
        for (auto& name : asio->getDeviceNames (false))
            if (name.contains ("Koord") || name.contains ("Flex"))
                return true;

    return false;
}

bool hasRunningJackServer (juce::AudioDeviceManager& deviceManager)
{
    auto* jack = findDeviceType (deviceManager, "JACK");
    // Needs both an input and an output listed, unlike listsDevices, which accepts either one.
    return jack != nullptr && ! jack->getDeviceNames (true).isEmpty() && ! jack->getDeviceNames (false).isEmpty();
}

juce::String describeCurrentDevice (juce::AudioDeviceManager& deviceManager)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return "none";

    const auto setup = deviceManager.getAudioDeviceSetup();
    const auto type = device->getTypeName();
    // The sample rate is written with no decimals, so 44100.0 gives "44100 Hz"; the closing server
    // part comes from AudioServer for this type.
    return type + ", input \"" + setup.inputDeviceName + "\", output \"" + setup.outputDeviceName + "\", "
         + juce::String (device->getCurrentSampleRate(), 0) + " Hz, buffer " + juce::String (device->getCurrentBufferSizeSamples())
         + " samples, " + juce::String (device->getActiveInputChannels().countNumberOfSetBits()) + " input and "
         + juce::String (device->getActiveOutputChannels().countNumberOfSetBits()) + " output channels active, on "
         + AudioServer::forDeviceType (type).describe (type);
}

juce::StringArray DeviceStartupOutcome::logLines (juce::AudioDeviceManager& deviceManager) const
{
    juce::StringArray lines;
    // Failures come first, so the log lists the devices tried before the one that ended up
    // current.
    for (auto& f : failures)
        lines.add ("Audio device at start: tried " + f);

    lines.add ("Audio device at start: " + describeCurrentDevice (deviceManager));

    if (problem.isNotEmpty())
        lines.add ("Audio device at start: measuring is unavailable: " + problem);

    return lines;
}
