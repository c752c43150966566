#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The "About" page. Provisional: the credits and the version check come next. */
class AboutComponent : public juce::Component
{
public:
    AboutComponent();
    ~AboutComponent() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};
