#include "measurement/DeviceRecovery.h"

#include "measurement/MeasurementLog.h"

DeviceRecovery::DeviceRecovery (juce::AudioDeviceManager& dm) : deviceManager (dm)
{
    deviceManager.addChangeListener (this);
    rememberCurrentSetup();
}

DeviceRecovery::~DeviceRecovery()
{
    deviceManager.removeChangeListener (this);
}

bool DeviceRecovery::isCurrentDeviceDead() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device == nullptr || ! device->isOpen() || ! device->isPlaying();
}

void DeviceRecovery::rememberCurrentSetup()
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr || ! device->isOpen())
        return;

    typeName = deviceManager.getCurrentAudioDeviceType();
    setup = deviceManager.getAudioDeviceSetup();
    remembered = true;
}

void DeviceRecovery::rescanDeviceTypes()
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        type->scanForDevices();
}

juce::String DeviceRecovery::reopen()
{
    const auto wantedType = remembered ? typeName : deviceManager.getCurrentAudioDeviceType();
    const auto wanted = setup;
    const auto hadSetup = remembered;

    // The dead device must go before the type's lists are read again: some types can't
    // scan while one of their devices holds the server connection.
    deviceManager.closeAudioDevice();
    rescanDeviceTypes();

    juce::AudioIODeviceType* type = nullptr;
    for (auto* t : deviceManager.getAvailableDeviceTypes())
        if (t->getTypeName() == wantedType)
            type = t;

    if (type == nullptr)
    {
        MeasurementLog::writeUnprefixed ("Audio device reset: the device type \"" + wantedType + "\" is gone, opening the defaults");
        deviceManager.initialiseWithDefaultDevices (1, 1);
        return deviceManager.getCurrentAudioDevice() != nullptr ? juce::String() : juce::String ("No audio device");
    }

    if (deviceManager.getCurrentAudioDeviceType() != wantedType)
        deviceManager.setCurrentAudioDeviceType (wantedType, true);

    const auto exists = [&] (const juce::String& name, bool input) {
        return name.isEmpty() || type->getDeviceNames (input).contains (name);
    };

    if (hadSetup && exists (wanted.inputDeviceName, true) && exists (wanted.outputDeviceName, false)
        && (wanted.inputDeviceName.isNotEmpty() || wanted.outputDeviceName.isNotEmpty()))
    {
        const auto error = deviceManager.setAudioDeviceSetup (wanted, true);

        if (error.isEmpty() && deviceManager.getCurrentAudioDevice() != nullptr)
        {
            MeasurementLog::writeUnprefixed ("Audio device reset: reopened " + wantedType + " \"" + wanted.outputDeviceName
                                             + "\" / \"" + wanted.inputDeviceName + "\"");
            return {};
        }

        MeasurementLog::writeUnprefixed ("Audio device reset: reopening the last device failed (" + error + "), opening the defaults");
    }
    else
    {
        MeasurementLog::writeUnprefixed ("Audio device reset: the last device (\"" + wanted.outputDeviceName + "\" / \""
                                         + wanted.inputDeviceName + "\") is gone, opening the defaults of " + wantedType
                                         + " (outputs: " + type->getDeviceNames (false).joinIntoString (", ")
                                         + "; inputs: " + type->getDeviceNames (true).joinIntoString (", ") + ")");
    }

    return openDefaultsOf (*type);
}

juce::String DeviceRecovery::openDefaultsOf (juce::AudioIODeviceType& type)
{
    juce::AudioDeviceManager::AudioDeviceSetup defaults;
    const auto inputs = type.getDeviceNames (true);
    const auto outputs = type.getDeviceNames (false);
    defaults.inputDeviceName = inputs[juce::jmax (0, type.getDefaultDeviceIndex (true))];
    defaults.outputDeviceName = outputs[juce::jmax (0, type.getDefaultDeviceIndex (false))];
    defaults.useDefaultInputChannels = false;
    defaults.useDefaultOutputChannels = false;
    defaults.inputChannels.setBit (0);
    defaults.outputChannels.setBit (0);

    if (defaults.inputDeviceName.isEmpty() && defaults.outputDeviceName.isEmpty())
        return "No audio device";

    return deviceManager.setAudioDeviceSetup (defaults, true);
}
