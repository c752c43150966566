#pragma once

#include "gui/WindowZoom.h"
#include "measurement/DeviceRecovery.h"
#include "measurement/MeasurementSession.h"
#include "measurement/SweepTester.h"
#include "results/ResultsLog.h"
#include "results/files/DesktopOpener.h"

/** What the window and its pages are given: the long-lived objects they drive, show and use, owned
    by the application (or by a test in its place). */
struct PageServices
{
    juce::AudioDeviceManager& deviceManager;
    SweepTester& sweepTester;
    DeviceRecovery& deviceRecovery;
    MeasurementSession& session;
    ResultsLog& results;
    DesktopOpener& desktopOpener;
    WindowZoom& zoom;
};
