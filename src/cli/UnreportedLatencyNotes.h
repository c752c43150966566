#pragma once

#include "cli/LatencySweep.h"
#include "measurement/AudioServer.h"

/** The console table's closing notes: for every setting with a valid result, the latency that
    the driver does not report (from its last valid result) and the corrections for the server
    in use, indented under a line that names the setting. Empty when no result is valid. */
struct UnreportedLatencyNotes
{
    static juce::String text (const std::vector<LatencySweep::Setting>& settings, const AudioServer& server,
                              const juce::String& inputDevice, const juce::String& outputDevice);

    /** The table's cell: the signed difference in samples, or "N/A" for an invalid result. */
    static juce::String cell (const RtlResult& result);
};
