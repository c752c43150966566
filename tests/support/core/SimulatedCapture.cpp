/*
 * Builds a normal-mode test pattern, runs it through one simulated loop per input, stacks each
 * return as a capture channel, and analyses the capture with CaptureAnalyser using the pattern and
 * its offset.
 */
#include "SimulatedCapture.h"

#include "measurement/CaptureAnalyser.h"
#include "measurement/TestPattern.h"

#include <gtest/gtest.h>

SimulatedCapture::SimulatedCapture (double rate) : sampleRate (rate)
{
    length = TestPattern::lengthFor (rate, false);
    // The returned offset places the pulse block that both truthOf and the analyser use.
    offset = TestPattern::generate (pattern, length);
}

void SimulatedCapture::addInput (const SimulatedLoop::Settings& loop)
{
    juce::String problem;
    const auto returned = SimulatedLoop::run (loop, pattern.getReadPointer (0), length, problem);
    EXPECT_TRUE (problem.isEmpty()) << problem;
    // An empty return adds no channel, so the next input takes its number.
    if (returned.empty())
        return;

    const auto channel = capture.getNumChannels();
    capture.setSize (channel + 1, length, true, true);
    capture.copyFrom (channel, 0, returned.data(), length);
}

void SimulatedCapture::addUnusedInput (double noiseDb, std::uint64_t seed)
{
    // A loop whose return is 200 dB down: nothing of the pattern, only the noise.
    SimulatedLoop::Settings loop;
    loop.sampleRate = sampleRate;
    loop.gainDb = -200.0;
    loop.noiseDb = noiseDb;
    loop.seed = seed;
    addInput (loop);
}

double SimulatedCapture::truthOf (const SimulatedLoop::Settings& loop) const
{
    // Samples the loop's delay at the pulse block's middle: offset plus half the block, plus the
    // loop's own delay.
    return SimulatedLoop::delayAt (loop, offset + TestPattern::pulseBlockLength / 2 + loop.delaySamples);
}

RtlResult SimulatedCapture::analyse (int inputLatency, int outputLatency) const
{
    RtlResult facts;
    facts.sampleRateHz = sampleRate;
    facts.deviceInputLatencySamples = inputLatency;
    facts.deviceOutputLatencySamples = outputLatency;
    facts.numInputs = capture.getNumChannels();

    juce::StringArray names;
    for (int ch = 0; ch < capture.getNumChannels(); ++ch)
        names.add ("Input " + juce::String (ch + 1));

    const CaptureAnalyser analyser (capture, pattern, offset);
    return analyser.analyse (facts, names, false, false);
}
