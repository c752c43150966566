#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** True when a device type named "ASIO" lists an output device whose name contains "Koord"
    or "Flex" (case-sensitive): such drivers need the default device opened first. */
bool asioNeedsDefaultDeviceFirst (juce::AudioDeviceManager& deviceManager);

/** True when a device type named "ASIO" exists. */
bool hasAsioDeviceType (juce::AudioDeviceManager& deviceManager);

/** Opens the initial device with one input and one output: ASIO when there is one (after the
    default device for "Koord" and "Flex" drivers), otherwise the first type with devices. */
void openInitialAudioDevice (juce::AudioDeviceManager& deviceManager);
