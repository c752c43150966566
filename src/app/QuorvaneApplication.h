#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/InitialDeviceOpener.h"
#include "app/MainWindow.h"
#include "gui/QuorvaneLookAndFeel.h"
#include "measurement/DeviceRecovery.h"
#include "measurement/MeasurementSession.h"
#include "measurement/SweepTester.h"
#include "results/ResultsLog.h"
#include "results/files/DesktopOpener.h"
#include "results/product/ProductIdentity.h"

/** The application object: owns every long-lived object, opens the debug log and the
    settings, opens the audio device once the window shows and shuts everything down. */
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

    /** Starts choosing and opening the initial audio device, on the message thread a step at a
        time (the window stays responsive); deviceSetUpFinished follows. A quit stops it. */
    void launchDeviceSetUp();

    /** Registers the engine, logs where it runs and shows the device panel (and why nothing
        measures, if so). */
    void deviceSetUpFinished (const DeviceStartupOutcome& outcome);

    /** True once the initial device has been chosen (opened or not). */
    bool isDeviceSetUpFinished() const noexcept { return deviceOpener != nullptr && deviceOpener->isFinished(); }

    static juce::PropertiesFile::Options settingsOptions();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::FileLogger> logger;
    juce::AudioDeviceManager deviceManager;
    SweepTester sweepTester { deviceManager };
    DeviceRecovery deviceRecovery { deviceManager };

    DesktopOpener desktopOpener;
    WindowZoom zoom;

    /** Every result: the log table with its archive and the results file. Made at first use,
        once the debug log is open, so that what reading the archive finds is logged. */
    ResultsLog& getResultsLog();

    /** The engine's use for measuring, storing every result in the results log; made with it. */
    MeasurementSession& getSession();

    /** What the window and its pages are given. */
    PageServices getPageServices();

    /** Creates the main window on the user's settings. */
    void openMainWindow();

    std::unique_ptr<MainWindow> mainWindow;
    Gui::QuorvaneLookAndFeel lookAndFeel;

private:
    std::unique_ptr<ResultsLog> resultsLog;
    std::unique_ptr<MeasurementSession> session;
    std::unique_ptr<InitialDeviceOpener> deviceOpener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QuorvaneApplication)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneApplication)
};

/** Shortcut for QuorvaneApplication::getApp(). */
inline QuorvaneApplication& getApp() { return QuorvaneApplication::getApp(); }
