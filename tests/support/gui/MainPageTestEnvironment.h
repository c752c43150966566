#pragma once

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "ResultTestTools.h"
#include "TemporaryHome.h"
#include "TestAudioDeviceType.h"
#include "TestPageServices.h"
#include "gui/MainTab.h"

/** The services a page is given (no application object) in a temporary HOME, with helpers to give its device manager a
    stand-in device and to find the alert boxes the main page opens. */
class MainPageTestEnvironment : public testing::Test
{
protected:
    MainPageTestEnvironment();
    ~MainPageTestEnvironment() override;

    TestPageServices& app() { return services; }
    juce::AudioDeviceManager& deviceManager() { return app().deviceManager; }

    /** Adds a stand-in device type (it becomes the only type the manager offers). */
    TestAudioDeviceType* addTestDeviceType (TestDeviceSettings settings = {}, const juce::String& typeName = "ASIO");

    /** Opens a stand-in device (the first one unless named) with the given rate, buffer size
        and channel bits. */
    void openTestDevice (double sampleRate, int bufferSize, int inputChannelBits = 1, int outputChannelBits = 1,
                         const juce::String& deviceName = {});

    /** Hands a result to the measurement session as the engine would when a measurement ends. */
    void deliver (const RtlResult& result, std::shared_ptr<const CorrelationTrace> trace = {});

    /** The open alert box with this title, or nullptr. */
    static juce::AlertWindow* findAlert (const juce::String& title);
    static int countAlerts();
    static void dismissAlerts();

    TemporaryHome home;
    TestPageServices services;
    TestAudioDeviceType* deviceType = nullptr;
};

/** The main page on the services of MainPageTestEnvironment, made before each test. */
class MainTabTestEnvironment : public MainPageTestEnvironment
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<MainTab> tab;
};
