/*
 * Plays the test pattern through a simulated loop and hands the recording to the capture analyser
 * along with the driver's reported latency. The expected delay is kept beside the result.
 */
#include "measurement/simulation/AccuracyTrial.h"

#include "measurement/CaptureAnalyser.h"
#include "measurement/TestPattern.h"

AccuracyTrial AccuracyTrial::run (const SimulatedLoop::Settings& loop, int reportedRtl)
{
    AccuracyTrial trial;
    juce::AudioBuffer<float> pattern;
    const auto length = TestPattern::lengthFor (loop.sampleRate, false);
    const auto offset = TestPattern::generate (pattern, length);

    juce::String problem;
    const auto returned = SimulatedLoop::run (loop, pattern.getReadPointer (0), length, problem);
    // For invalid settings the trial returns with nothing analysed: only the problem text is set,
    // and truth stays at 0.
    if (problem.isNotEmpty())
    {
        trial.result.analysisDoubtText = problem;
        return trial;
    }

    juce::AudioBuffer<float> capture (1, length);
    capture.copyFrom (0, 0, returned.data(), length);

    // With drift, the delay the pulse block meets at its middle.
    trial.truth = SimulatedLoop::delayAt (loop, offset + TestPattern::pulseBlockLength / 2 + loop.delaySamples);

    RtlResult facts;
    facts.sampleRateHz = loop.sampleRate;
    // An odd report puts the extra sample on the output: 1001 gives 500 in and 501 out.
    facts.deviceInputLatencySamples = reportedRtl / 2;
    facts.deviceOutputLatencySamples = reportedRtl - reportedRtl / 2;
    facts.numInputs = 1;
    facts.numOutputs = 1;

    const CaptureAnalyser analyser (capture, pattern, offset);
    trial.result = analyser.analyse (facts, { "Simulated loop" }, false, false);
    return trial;
}
