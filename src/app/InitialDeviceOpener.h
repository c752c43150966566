#pragma once

#include "app/DeviceStartupChoice.h"

#include <functional>

/** Chooses and opens the first audio device, on the message thread, one step at a time.

    The framework's device manager, its devices and the pages that show them all live on the
    message thread: a JACK device, say, learns its connected ports there and the manager tells
    its listeners there. Opening from another thread raced with both. Here each open is one step
    of a timer; between steps (and while a device's ports connect, which takes seconds on a busy
    PipeWire graph) the window keeps painting and taking events.

    The choice: ASIO when there is one (after the default device for "Koord" and "Flex"
    drivers), otherwise the first type with devices, and then a running JACK server (or
    PipeWire's JACK layer) when the first type is another. A device that opens with channel
    names but without connected channels is given time, and opened again a few times. When that
    device does not measure (an ALSA plugin device without its server, say), the default devices
    of the other types that list devices are tried in turn; when none measures, the first choice
    is kept and the outcome says why measuring is unavailable and what to do. */
class InitialDeviceOpener : private juce::Timer
{
public:
    /** How long a device that opened without connected channels is given, how often it is
        opened in all before the next type is tried, and the pause between closing one type's
        device and opening another's (the framework's own, which it sleeps through on this
        thread: drivers of one interface may clash without it). */
    struct Patience
    {
        int connectTimeoutMs = 4000;
        int opensPerDevice = 3;
        int pollIntervalMs = 20;
        int typeSwitchPauseMs = 1500;
    };

    using FinishedCallback = std::function<void (const DeviceStartupOutcome&)>;

    /** onFinished is called once, on the message thread, when the choice is made; the opener
        must not be deleted from inside it. */
    InitialDeviceOpener (juce::AudioDeviceManager& deviceManager, FinishedCallback onFinished, Patience patience);
    InitialDeviceOpener (juce::AudioDeviceManager& deviceManager, FinishedCallback onFinished);

    /** Stops where it is: nothing touches the device manager afterwards. */
    ~InitialDeviceOpener() override;

    /** Scans the types and opens the first choice. Message thread. */
    void start();

    bool isFinished() const noexcept { return stage == Stage::finished; }

private:
    enum class Stage
    {
        notStarted,
        firstChoice,
        otherTypes,
        finished
    };

    void timerCallback() override;

    void openFirstChoice();
    void switchType (const juce::String& typeName, std::function<void()> then);
    void waitForChannels();
    void checkChannels();
    void channelsSettled (bool measurable);
    void tryNextType();
    void giveUp();
    void finish();

    juce::AudioDeviceManager& deviceManager;
    FinishedCallback onFinished;
    const Patience patience;

    Stage stage = Stage::notStarted;
    DeviceStartupOutcome outcome;
    juce::String firstChoice, firstOpenError;
    int nextTypeIndex = 0;
    int opens = 0;
    juce::uint32 connectDeadline = 0;

    // While the timer runs for a pause between two types: the type to open, and what follows.
    juce::String pendingType;
    std::function<void()> afterPause;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InitialDeviceOpener)
};
