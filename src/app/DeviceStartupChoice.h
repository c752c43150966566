#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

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

/** Opens the initial device with one input and one output: ASIO when there is one (after the
    default device for "Koord" and "Flex" drivers), otherwise the first type with devices, and
    then a running JACK server (or PipeWire's JACK layer) when the first type is another. When
    that device does not open with channels (an ALSA plugin device without its server, say), the
    default devices of the other types that list devices are tried in turn; when none opens, the
    first choice is kept and the outcome says why measuring is unavailable and what to do. */
DeviceStartupOutcome openInitialAudioDevice (juce::AudioDeviceManager& deviceManager);

/** "JACK, input \"system\", output \"system\", 48000 Hz, buffer 256 samples, on PipeWire's JACK
    layer 0.3.65 (JACK library ...)"; "none" when no device is open. */
juce::String describeCurrentDevice (juce::AudioDeviceManager& deviceManager);
