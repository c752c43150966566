#include "TestApplication.h"

#include <cstdlib>

static juce::JUCEApplicationBase* createNothing() { return nullptr; }

TestApplication::TestApplication()
{
    // The framework expects an application entry point to exist before an application
    // object is built; tests build the object themselves.
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = &createNothing;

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
