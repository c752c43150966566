#pragma once

#include "measurement/simulation/SimulatedLoop.h"
#include "results/record/RtlResult.h"

/** One measurement through the simulated loop, with the truth beside it: the test pattern of a
    normal-mode measurement at the loop's sample rate is played through the loop, the return
    recorded on one input, and the recording analysed as the engine analyses it.

        SimulatedLoop::Settings loop;
        loop.delaySamples = 1000.25;
        loop.noiseDb = loop.gainDb - 40.0; // the return 40 dB above the noise
        auto trial = AccuracyTrial::run (loop, 1000);
        auto error = trial.error();
*/
struct AccuracyTrial
{
    RtlResult result;
    double truth = 0.0; // the delay the pattern met (with drift, at its middle), in samples

    bool valid() const noexcept { return result.validMeasurement; }

    /** The fractional figure's error; meaningful for a valid result only. */
    double error() const noexcept { return result.latencyFractionalSamples - truth; }

    /** The whole-sample figure is one of the two whole numbers next to the truth. */
    bool wholeFigureRight() const noexcept { return std::abs ((double) result.latencySamples - truth) < 1.0; }

    /** Valid, yet more than half a sample wrong: the worst outcome. */
    bool confidentlyWrong() const noexcept { return valid() && std::abs (error()) > 0.5; }

    /** The truth lies within the stated uncertainty. */
    bool covered() const noexcept { return std::abs (error()) <= result.latencyUncertaintySamples; }

    /** Runs one trial; the loop's settings must be valid for the pattern's length (a trial with
        settings that are not comes back invalid, with the problem as its analysis text). The
        driver reports reportedRtl samples, split between input and output. */
    static AccuracyTrial run (const SimulatedLoop::Settings& loop, int reportedRtl);
};
