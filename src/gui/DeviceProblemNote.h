#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Says on the main page why measuring is unavailable after the start-up found no device that
    opens, and what to do. Shown while a problem is set and no device measures (none open, or one
    without an active input or output); it listens to the device manager, so a device that the
    user opens later hides it. */
class DeviceProblemNote : public juce::Component,
                          private juce::ChangeListener
{
public:
    explicit DeviceProblemNote (juce::AudioDeviceManager& deviceManager);
    ~DeviceProblemNote() override;

    void setProblem (const juce::String& problemText);
    const juce::String& getProblem() const noexcept { return problem; }

    static const char* const title;

    void paint (juce::Graphics& g) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateVisibility(); }
    void updateVisibility();

    juce::AudioDeviceManager& deviceManager;
    juce::String problem;
};
