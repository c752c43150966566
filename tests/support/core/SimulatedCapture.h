#pragma once

#include "measurement/simulation/SimulatedLoop.h"
#include "results/record/RtlResult.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** A normal-mode capture whose every input comes through a simulated loop of its own (an
    unused input: a loop with no return, only its noise), analysed as the engine analyses it.

        SimulatedCapture capture (48000.0);
        capture.addInput (loopWithReturn);
        capture.addInput (hissOnly);
        auto result = capture.analyse (500, 500);
*/
class SimulatedCapture
{
public:
    explicit SimulatedCapture (double sampleRate);

    /** An input whose signal is the pattern through this loop. */
    void addInput (const SimulatedLoop::Settings& loop);

    /** An input that hears no return: only white noise at this level (dB full scale). */
    void addUnusedInput (double noiseDb, std::uint64_t seed);

    /** The analysis, with the driver reporting these latencies; names "Input 1", "Input 2"... */
    RtlResult analyse (int inputLatency, int outputLatency) const;

    /** The delay the pattern met on an input's loop (with drift, at the pulse block's middle). */
    double truthOf (const SimulatedLoop::Settings& loop) const;

    juce::AudioBuffer<float> pattern, capture;
    int length = 0, offset = 0;
    double sampleRate = 48000.0;
};
