#pragma once

#include "cli/LatencySweep.h"

/** The console program's results as text: a readable table, JSON, or CSV in the layout of the
    measurements results file. */
class SweepReport
{
public:
    SweepReport (const juce::String& typeName, const juce::String& inputDevice, const juce::String& outputDevice,
                 const std::vector<LatencySweep::Setting>& settings);

    /** Per result: sample rate, buffer size, run, reported and measured latency in samples and
        ms, valid, suspect, the latency the driver does not report; the reason beside a failed one
        (ResultVerdict); a line for every setting whose runs a device fault ended early; the
        unreported latency of every setting in words, with corrections; then, for several runs,
        the summary of every setting. */
    juce::String table() const;

    /** {"results": [every field of every result, with its failure and suspicions],
        "summary": [one object per setting]} */
    juce::String json() const;

    /** A monitor's figures (MonitorReport::json) that json() gives as "monitor". */
    void setMonitor (juce::var monitorJson) { monitor = std::move (monitorJson); }

    /** A matrix's grid (LatencyMatrix::json) that json() gives as "matrix". */
    void setMatrix (juce::var matrixJson) { matrix = std::move (matrixJson); }

    /** The results file's header line, then one line per result. */
    juce::String csv() const;

    /** 0 when every result is valid (and there is at least one), 1 otherwise. */
    int exitStatus() const;

    /** One line for every setting whose runs ended before all that were asked for, saying why;
        empty when none did. */
    juce::String earlyEnds() const;

    /** "2 of 5 results are invalid: " and the first invalid result's reason (ResultVerdict);
        empty when every result is valid. */
    juce::String invalidSummary() const;

private:
    juce::String typeName, inputDevice, outputDevice;
    const std::vector<LatencySweep::Setting>& settings;
    juce::var monitor, matrix;
};
