/*
 * Creates the results log and the measurement session on first use, so a test that never asks for
 * them never builds them, and destroys the session before the sweep tester is taken off the device
 * manager.
 */
#include "TestPageServices.h"

TestPageServices::~TestPageServices()
{
    session.reset();
    deviceManager.removeAudioCallback (&sweepTester);
    deviceManager.closeAudioDevice();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

ResultsLog& TestPageServices::getResultsLog()
{
    if (resultsLog == nullptr)
        resultsLog = std::make_unique<ResultsLog>();

    return *resultsLog;
}

MeasurementSession& TestPageServices::getSession()
{
    if (session == nullptr)
        session = std::make_unique<MeasurementSession> (sweepTester, deviceManager, &getResultsLog());

    return *session;
}

PageServices TestPageServices::pages()
{
    auto& results = getResultsLog();
    return { deviceManager, sweepTester, deviceRecovery, getSession(), results, desktopOpener, zoom };
}
