#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

static juce::JUCEApplicationBase* createNoApplication() { return nullptr; }

// GUI tests run under a virtual display (scripts/test starts Xvfb).
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // The framework installs its X error handlers only for a standalone application; without
    // them any X error ends the whole test program. Tests build their application objects
    // themselves (see TestApplication), so the entry point only has to exist.
    juce::JUCEApplicationBase::createInstance = &createNoApplication;

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
