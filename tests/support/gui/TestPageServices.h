#pragma once

#include "gui/PageServices.h"
#include "gui/QuorvaneLookAndFeel.h"

#include <memory>

/** What the pages are given, made without the application: a device manager, the engine, the
    device recovery, the results and the session that stores into them (made at first use, in
    the test's home), the desktop opener, the zoom and the look and feel, named as the application
    names them so that a test of a page reads the same. */
class TestPageServices
{
public:
    TestPageServices() = default;
    ~TestPageServices();

    juce::AudioDeviceManager deviceManager;
    SweepTester sweepTester { deviceManager };
    DeviceRecovery deviceRecovery { deviceManager };
    DesktopOpener desktopOpener;
    WindowZoom zoom;
    Gui::QuorvaneLookAndFeel lookAndFeel;

    ResultsLog& getResultsLog();
    MeasurementSession& getSession();

    /** The references a window or page is built on. */
    PageServices pages();

private:
    std::unique_ptr<ResultsLog> resultsLog;
    std::unique_ptr<MeasurementSession> session;

    JUCE_DECLARE_NON_COPYABLE (TestPageServices)
};
