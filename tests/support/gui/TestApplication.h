#pragma once

#include "app/QuorvaneApplication.h"

/** A real QuorvaneApplication object for GUI tests: its settings point into the test's
    HOME, and getApp() finds it. Nothing is initialised until a test asks for it. */
class TestApplication
{
public:
    TestApplication();
    ~TestApplication();

    QuorvaneApplication& app() { return *application; }

private:
    std::unique_ptr<QuorvaneApplication> application;
};

/** Points HOME at a fresh temporary folder for the lifetime of the object. */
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
};
