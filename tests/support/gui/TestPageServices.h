#pragma once

#include "gui/QuorvaneLookAndFeel.h"
#include "measurement/DeviceRecovery.h"
#include "measurement/SweepTester.h"
#include "results/ResultsLog.h"

#include <memory>

/** What the pages are given, made without the application: a device manager, the engine, the
    device recovery, the results (made at first use, in the test's home) and the look and
    feel, named as the application names them so that a test of a page reads the same. */
class PageServices
{
public:
    PageServices() = default;
    ~PageServices();

    juce::AudioDeviceManager deviceManager;
    SweepTester sweepTester { deviceManager };
    DeviceRecovery deviceRecovery { deviceManager };
    Gui::QuorvaneLookAndFeel lookAndFeel;

    ResultsLog& getResultsLog();

private:
    std::unique_ptr<ResultsLog> resultsLog;

    JUCE_DECLARE_NON_COPYABLE (PageServices)
};
