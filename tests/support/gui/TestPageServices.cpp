#include "PageServices.h"

PageServices::~PageServices()
{
    deviceManager.removeAudioCallback (&sweepTester);
    deviceManager.closeAudioDevice();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

ResultsLog& PageServices::getResultsLog()
{
    if (resultsLog == nullptr)
        resultsLog = std::make_unique<ResultsLog>();

    return *resultsLog;
}
