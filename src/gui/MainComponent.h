#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's content. Provisional: the header, the tabs and the pages come next. */
class MainComponent : public juce::Component
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;

    /** Replaces the device settings panel of the main page once the device is open. */
    void rebuildDeviceSelector();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
