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

TemporaryHome::TemporaryHome()
    : previousHome (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : ""),
      home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("quorvane-home-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
{
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    setenv ("HOME", previousHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
