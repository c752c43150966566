#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Remembers the last audio device set-up that was open (type, input and output device,
    sample rate, buffer size, active channels) and reopens it once the device or its audio
    server is back.

    A device that dies (an audio server killed, an interface unplugged) stays current in the
    device manager, closed, and the device type's lists may have been scanned while it was
    gone; reopening therefore rescans every type first. When the remembered device no longer
    exists, the type's default devices are opened instead. Message thread. */
class DeviceRecovery : private juce::ChangeListener
{
public:
    explicit DeviceRecovery (juce::AudioDeviceManager& deviceManager);
    ~DeviceRecovery() override;

    /** True when the current device is missing, closed or not running. */
    bool isCurrentDeviceDead() const;

    /** Takes note of the current set-up when its device is open. */
    void rememberCurrentSetup();

    bool hasRememberedSetup() const noexcept { return remembered; }
    juce::String getRememberedType() const { return typeName; }
    juce::AudioDeviceManager::AudioDeviceSetup getRememberedSetup() const { return setup; }

    /** Rescans every device type, then opens the remembered set-up or, when its devices are
        gone, the remembered type's default devices. Returns the device manager's error text
        (empty on success). */
    juce::String reopen();

    /** Rescans every device type (their lists may be stale after a server restart). */
    void rescanDeviceTypes();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { rememberCurrentSetup(); }

    juce::String openDefaultsOf (juce::AudioIODeviceType& type);

    juce::AudioDeviceManager& deviceManager;
    bool remembered = false;
    juce::String typeName;
    juce::AudioDeviceManager::AudioDeviceSetup setup;

    JUCE_DECLARE_NON_COPYABLE (DeviceRecovery)
};
