#pragma once

#include <juce_core/juce_core.h>

/** Points HOME at a fresh temporary folder for the lifetime of the object, so that the
    application's folder (~/.config/Quorvane) is the test's own. */
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    juce::File getHome() const { return home; }
    juce::File getConfigFolder() const { return home.getChildFile (".config/Quorvane"); }

private:
    juce::String previousHome;
    juce::File home;

    JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
};
