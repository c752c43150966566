#include "app/DeviceStartupChoice.h"

static juce::AudioIODeviceType* findAsioType (juce::AudioDeviceManager& deviceManager)
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (type->getTypeName() == "ASIO")
            return type;

    return nullptr;
}

bool hasAsioDeviceType (juce::AudioDeviceManager& deviceManager)
{
    return findAsioType (deviceManager) != nullptr;
}

bool asioNeedsDefaultDeviceFirst (juce::AudioDeviceManager& deviceManager)
{
    if (auto* asio = findAsioType (deviceManager))
        for (auto& name : asio->getDeviceNames (false))
            if (name.contains ("Koord") || name.contains ("Flex"))
                return true;

    return false;
}

void openInitialAudioDevice (juce::AudioDeviceManager& deviceManager)
{
    deviceManager.getAvailableDeviceTypes();

    if (asioNeedsDefaultDeviceFirst (deviceManager))
    {
        deviceManager.initialiseWithDefaultDevices (1, 1);
        deviceManager.setCurrentAudioDeviceType ("ASIO", false);
        return;
    }

    if (hasAsioDeviceType (deviceManager))
        deviceManager.setCurrentAudioDeviceType ("ASIO", false);

    deviceManager.initialiseWithDefaultDevices (1, 1);
}
