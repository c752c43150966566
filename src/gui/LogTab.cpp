#include "gui/LogTab.h"

LogTab::LogTab() = default;
LogTab::~LogTab() = default;

void LogTab::addResult (const RtlResult&)
{
}

void LogTab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff303030));
}
