#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** quorvane-cli --self-test: the analysis run on the simulated loop at the given sample rates
    (fractional offsets, returns 60, 40 and 25 dB above the noise, with and without a reverberant
    tail, in both polarities), its accuracy printed as a table and checked against the goals the
    benchmark holds it to. It measures nothing on a device. */
class SelfTest
{
public:
    /** Prints the table and the goals; returns 0 when every goal is met, 1 otherwise. */
    static int run (const juce::Array<double>& sampleRates, std::ostream& out);

    /** Empty when the simulated loop can run at every rate; otherwise why not. */
    static juce::String problemWith (const juce::Array<double>& sampleRates);

    /** The rate used when none is given. */
    static constexpr double defaultSampleRate = 48000.0;
};
