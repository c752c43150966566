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
        ms, valid, suspect, the latency the driver does not report; the reason beside an invalid
        one; the unreported latency of every setting in words, with corrections; then, for
        several runs, the summary of every setting. */
    juce::String table() const;

    /** {"results": [every field of every result], "summary": [one object per setting]} */
    juce::String json() const;

    /** The results file's header line, then one line per result. */
    juce::String csv() const;

    /** 0 when every result is valid (and there is at least one), 1 otherwise. */
    int exitStatus() const;

    /** Why a result is invalid, in a few words; empty for a valid one. */
    static juce::String problemOf (const RtlResult& result);

private:
    juce::String typeName, inputDevice, outputDevice;
    const std::vector<LatencySweep::Setting>& settings;
};
