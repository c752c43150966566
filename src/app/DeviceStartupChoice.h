#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The manager's device type with this name, or nullptr. */
juce::AudioIODeviceType* findDeviceType (juce::AudioDeviceManager& deviceManager, const juce::String& name);

/** True when the type lists an input or an output device (after its last scan). */
bool listsDevices (const juce::AudioIODeviceType& type);

/** True when a device type named "ASIO" lists an output device whose name contains "Koord"
    or "Flex" (case-sensitive): such drivers need the default device opened first. */
bool asioNeedsDefaultDeviceFirst (juce::AudioDeviceManager& deviceManager);

/** True when a device type named "ASIO" exists. */
bool hasAsioDeviceType (juce::AudioDeviceManager& deviceManager);

/** True when a device type named "JACK" lists devices: a JACK server (or PipeWire's JACK layer)
    is running. The types must have been scanned. */
bool hasRunningJackServer (juce::AudioDeviceManager& deviceManager);

/** What the first start opened, for the debug log and the main page. */
struct DeviceStartupOutcome
{
    /** A device opened with at least one active input and one active output channel. */
    bool measurable = false;

    /** The devices tried that did not open, or opened without channels, with the driver's words:
        "ALSA \"default\": Could not open ...". */
    juce::StringArray failures;

    /** Why measuring is unavailable and what to do; empty when a device can measure. */
    juce::String problem;

    /** The lines the debug log gets at start: what was opened (device type, devices, sample rate,
        buffer size, the audio server and its version), or why nothing was, after the failures. */
    juce::StringArray logLines (juce::AudioDeviceManager& deviceManager) const;
};

/** "JACK, input \"system\", output \"system\", 48000 Hz, buffer 256 samples, on PipeWire's JACK
    layer 0.3.65 (JACK library ...)"; "none" when no device is open. */
juce::String describeCurrentDevice (juce::AudioDeviceManager& deviceManager);
