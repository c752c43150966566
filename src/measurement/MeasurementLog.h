#pragma once

#include <juce_core/juce_core.h>

/** The engine's lines in the application log. */
struct MeasurementLog
{
    /** Writes "RTL Measurement: " followed by the text as one line, from any thread. */
    static void write (const juce::String& text);

    /** Writes the text as it is (the device lines outside a measurement carry no prefix). */
    static void writeUnprefixed (const juce::String& text);
};
