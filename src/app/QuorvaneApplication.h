#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/MainWindow.h"
#include "gui/QuorvaneLookAndFeel.h"
#include "measurement/DeviceRecovery.h"
#include "measurement/SweepTester.h"
#include "results/ResultsLog.h"
#include "results/product/ProductIdentity.h"

#include <thread>

/** The application object: owns every long-lived object, opens the debug log and the
    settings, opens the audio device on a background thread and shuts everything down. */
class QuorvaneApplication : public juce::JUCEApplication
{
public:
    QuorvaneApplication();
    ~QuorvaneApplication() override;

    /** The running application object. */
    static QuorvaneApplication& getApp();

    const juce::String getApplicationName() override { return ProductIdentity::getName(); }
    const juce::String getApplicationVersion() override { return ProductIdentity::getVersion(); }
    bool moreThanOneInstanceAllowed() override { return false; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

    /** Opens the debug log and installs it as the framework's logger. */
    void openDebugLog();

    /** Hands the settings options to appProperties (the file itself opens on first use). */
    void configureSettings();

    /** Chooses and opens the initial audio device and registers the engine. Runs on the
        set-up thread; callable directly by tests. */
    void setUpAudioDevice();

    /** Starts setUpAudioDevice on its own thread; shutdown waits for it. */
    void launchDeviceSetUp();

    /** Waits for a running device set-up to finish. */
    void waitForDeviceSetUp();

    static juce::PropertiesFile::Options settingsOptions();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::FileLogger> logger;
    juce::AudioDeviceManager deviceManager;
    SweepTester sweepTester { deviceManager };
    DeviceRecovery deviceRecovery { deviceManager };

    /** Every result: the log table with its archive and the results file. Made at first use,
        once the debug log is open, so that what reading the archive finds is logged. */
    ResultsLog& getResultsLog();
    std::unique_ptr<MainWindow> mainWindow;
    Gui::QuorvaneLookAndFeel lookAndFeel;

private:
    std::unique_ptr<ResultsLog> resultsLog;
    std::thread deviceSetUpThread;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QuorvaneApplication)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneApplication)
};

/** Shortcut for QuorvaneApplication::getApp(). */
inline QuorvaneApplication& getApp() { return QuorvaneApplication::getApp(); }
