/*
 * Builds the console table's closing notes on unreported latency, and the table's per-result cell.
 * Both hand a result to UnreportedLatency. The notes pass each setting's last valid result
 * together with the server and device names; the cell passes the result alone.
 */
#include "cli/UnreportedLatencyNotes.h"

#include "measurement/UnreportedLatency.h"

juce::String UnreportedLatencyNotes::text (const std::vector<LatencySweep::Setting>& settings, const AudioServer& server,
                                           const juce::String& inputDevice, const juce::String& outputDevice)
{
    juce::String out;

    for (auto& s : settings)
    {
        // The search runs from the back, so each note rests on the setting's most recent valid
        // result; a setting without one gets no note.
        const auto last = std::find_if (s.results.rbegin(), s.results.rend(), [] (auto& r) { return r.validMeasurement; });
        if (last == s.results.rend())
            continue;

        const UnreportedLatency unreported (*last, server, inputDevice, outputDevice);
        out << "\nUnreported latency at " << juce::String (last->sampleRateHz, 0) << " Hz, buffer " << last->bufferSizeSamples
            << ": " << unreported.statement() << "\n";

        for (auto& line : unreported.correction())
            out << "  " << line << "\n";
    }

    return out;
}

juce::String UnreportedLatencyNotes::cell (const RtlResult& result)
{
    // No server or device names are given here; only whether the difference is known, and its
    // samples, are read.
    const UnreportedLatency unreported (result, {});
    return unreported.isKnown() ? juce::String (unreported.samples()) : juce::String ("N/A");
}
