#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** What the device manager offers: device types, their devices, and per device the input and
    output channels, sample rates and buffer sizes, as text or as JSON. */
class DeviceListing
{
public:
    /** Lists every type, or only the named one (matched regardless of case); an unknown name
        throws a CliFailure that names the types. */
    DeviceListing (juce::AudioDeviceManager& deviceManager, const juce::String& onlyType);

    juce::String text() const;
    juce::String json() const;

private:
    /** [{ name, devices: [{ name, inputs, outputs, sampleRates, bufferSizes, defaultBufferSize }] }] */
    juce::var listing;
};
