#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The console program's device manager: when the command line names a device type that exists,
    only that type is created, so that the others' device scans (each a connection to its driver
    or server) are not paid for on every start. */
class ConsoleDeviceManager : public juce::AudioDeviceManager
{
public:
    /** The value of --type (of "--type NAME" or "--type=NAME"), empty when not given. */
    explicit ConsoleDeviceManager (const juce::ArgumentList& args);

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    juce::String onlyType;
    juce::OwnedArray<juce::AudioIODeviceType> unusedTypes;
};
