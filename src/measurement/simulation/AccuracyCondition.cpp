/*
 * Turns one accuracy condition into simulated-loop settings for each trial, runs all trials into
 * one summary, and gives the noise-limited bound to compare them with. run goes over every
 * fraction, pair and noise sign, so 50 pairs make 20 x 50 x 2 = 2000 trials.
 */
#include "measurement/simulation/AccuracyCondition.h"

#include "measurement/PatternShape.h"
#include "measurement/TestPattern.h"

#include <cmath>

SimulatedLoop::Settings AccuracyCondition::loopFor (int fractionIndex, int pair, bool antithetic, std::uint64_t seedBase) const
{
    SimulatedLoop::Settings loop;
    loop.sampleRate = sampleRate;
    // Fraction index 5 gives 1000 + 5 x 0.05 = 1000.25 samples.
    loop.delaySamples = wholeDelay + fractionIndex * fractionStep;
    loop.gainDb = returnGainDb;
    loop.invertPolarity = inverted;
    // The noise lies returnAboveNoiseDb below the return: -6 - 60 = -66 dB with the defaults.
    loop.noiseDb = returnGainDb - returnAboveNoiseDb;
    loop.reverbRt60Seconds = reverbRt60Seconds;
    loop.directToReverberantDb = reverbDirectToReverberantDb;
    // The antithetic flag is not part of the seed, so both trials of a pair draw the same noise.
    // Fraction and pair keep the seeds apart for fewer than 1000 pairs.
    loop.seed = seedBase * 1000003ull + (std::uint64_t) (fractionIndex * 1000 + pair);
    loop.antitheticNoise = antithetic;
    return loop;
}

AccuracySummary AccuracyCondition::run (int pairs, std::uint64_t seedBase) const
{
    AccuracySummary summary;
    // Each trial reports the whole delay as the driver's round trip, so only the fraction is left
    // for the analysis to find.
    for (int f = 0; f < numFractions; ++f)
        for (int pair = 0; pair < pairs; ++pair)
            for (bool antithetic : { false, true })
                summary.add (AccuracyTrial::run (loopFor (f, pair, antithetic, seedBase), wholeDelay), f);
    return summary;
}

double AccuracyCondition::cramerRaoBound() const
{
    // The gain drops out because the noise is set relative to the return. At 60 dB, s / g = 10^-3,
    // which is then divided by the root of the pulse block's derivative energy.
    juce::AudioBuffer<float> pattern;
    const auto offset = TestPattern::generate (pattern, 1000);
    const PatternShape shape (pattern.getReadPointer (0, offset), TestPattern::pulseBlockLength);

    // Noise of standard deviation s against a return of gain g: s / (g * |dp/dt|).
    return std::pow (10.0, -returnAboveNoiseDb / 20.0) / std::sqrt (shape.derivativeEnergy());
}
