/*
 * Sends measurement text to the JUCE logger, either with a fixed prefix or as it is.
 */
#include "measurement/MeasurementLog.h"

void MeasurementLog::write (const juce::String& text)
{
    juce::Logger::writeToLog ("RTL Measurement: " + text);
}

void MeasurementLog::writeUnprefixed (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}
