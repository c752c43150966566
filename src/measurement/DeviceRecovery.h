#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** Remembers the user's audio device set-up (type, input and output device, sample rate,
    buffer size, active channels: the last one that was open) and reopens it once the device or
    its audio server is back.

    A device that dies (an audio server killed, an interface unplugged) stays current in the
    device manager, closed, and the device type's lists may have been scanned while it was
    gone; reopening therefore rescans every type first. A server that was just restarted may not
    list its ports yet: reopening looks again for a few seconds before it gives up on the device.
    When it does, the type's default devices are opened in its place, but the user's set-up stays
    the one to return to: the stand-in is never remembered (a set-up the user chooses is). Message
    thread. */
class DeviceRecovery : private juce::ChangeListener,
                       private juce::Timer
{
public:
    explicit DeviceRecovery (juce::AudioDeviceManager& deviceManager);
    ~DeviceRecovery() override;

    /** True when the current device is missing, closed or not running. */
    bool isCurrentDeviceDead() const;

    /** Takes note of the current set-up when its device is open, unless it is the stand-in that
        a reopening opened in place of the user's. */
    void rememberCurrentSetup();

    bool hasRememberedSetup() const noexcept { return remembered; }
    juce::String getRememberedType() const { return typeName; }
    juce::AudioDeviceManager::AudioDeviceSetup getRememberedSetup() const { return setup; }

    /** True while the type's defaults stand in for the user's set-up, which was not there. */
    bool isStandInOpen() const;

    /** How a reopening ended. */
    struct Outcome
    {
        enum class Kind
        {
            reopened,       // the user's set-up is open again
            openedDefaults, // there was no set-up to return to: the type's defaults are open
            openedStandIn,  // it did not come back: the type's defaults are open in its place
            nothingOpened   // neither it nor the defaults opened
        };

        Kind kind = Kind::nothingOpened;
        juce::String text; // what happened, in a sentence for the user (also in the debug log)
    };

    static constexpr int retryPeriodMs = 250;
    static constexpr int defaultPatienceMs = 8000; // a server started by hand or by a session takes a few seconds on a busy machine

    /** Reopens the user's set-up: at once, and while its device is not listed or does not open,
        again every retryPeriodMs for up to patienceMs; then opens the type's defaults in its
        place. `done` is told once, when it is over (at once when the first attempt does it). A
        reopening under way is replaced by the new one. */
    void startReopening (std::function<void (const Outcome&)> done, int patienceMs = defaultPatienceMs);

    /** From startReopening() until its outcome was told. */
    bool isReopening() const noexcept { return isTimerRunning(); }

    /** Rescans every device type (their lists may be stale after a server restart). */
    void rescanDeviceTypes();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { rememberCurrentSetup(); }
    void timerCallback() override;

    /** One attempt to open the user's set-up, and the next one if it did not; the reason it
        did not is kept in lastReason, empty when it did. */
    void attempt();
    juce::String tryRememberedSetup();
    juce::AudioIODeviceType* findType (const juce::String& name) const;

    /** Opens the defaults of the remembered type (the current one when none is remembered). */
    Outcome openDefaults (const juce::String& whyNotTheUsers);
    void finish (Outcome outcome);
    juce::String describeRemembered() const;

    juce::AudioDeviceManager& deviceManager;
    bool remembered = false;
    juce::String typeName;
    juce::AudioDeviceManager::AudioDeviceSetup setup;

    // The defaults opened in place of the user's set-up, as the manager reported them open.
    bool standInOpen = false;
    juce::String standInType;
    juce::AudioDeviceManager::AudioDeviceSetup standIn;

    // The reopening under way.
    std::function<void (const Outcome&)> onDone;
    double reopeningStartMs = 0.0;
    int reopeningPatienceMs = 0;
    juce::String lastReason;

    JUCE_DECLARE_NON_COPYABLE (DeviceRecovery)
};
