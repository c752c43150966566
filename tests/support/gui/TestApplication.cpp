#include "TestApplication.h"

#include <cstdlib>

TestApplication::TestApplication()
{
    // The test main has already declared an application entry point, as the framework
    // expects before an application object is built.
    jassert (juce::JUCEApplicationBase::createInstance != nullptr);
    application = std::make_unique<QuorvaneApplication>();
    application->configureSettings();
}

TestApplication::~TestApplication()
{
    application->mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    application.reset();
}
