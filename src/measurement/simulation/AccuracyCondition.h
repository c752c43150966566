#pragma once

#include "measurement/simulation/AccuracySummary.h"

#include <cstdint>

/** One condition of the simulated loop under which the analysis' accuracy is measured: every
    fractional offset from 0.00 to 0.95 in steps of 0.05 after a whole delay of 1000 samples,
    the return 6 dB below full scale and a set level above white noise, with or without a
    reverberant tail (direct-to-reverberant ratio of reverbDirectToReverberantDb, starting
    right after the direct sound: the hardest case for the peak), in either polarity, at one
    sample rate. The driver reports the whole delay.

    Trials come in antithetic pairs (the same noise with either sign), so that a bias shows
    with few of them. */
struct AccuracyCondition
{
    double sampleRate = 48000.0;
    double returnAboveNoiseDb = 60.0;
    double reverbRt60Seconds = 0.0;
    bool inverted = false;

    static constexpr int numFractions = 20;
    static constexpr double fractionStep = 0.05;
    static constexpr int wholeDelay = 1000;
    static constexpr double returnGainDb = -6.0;
    static constexpr double reverbDirectToReverberantDb = 10.0;

    /** The loop of one trial. */
    SimulatedLoop::Settings loopFor (int fractionIndex, int pair, bool antithetic, std::uint64_t seedBase) const;

    /** pairs: antithetic pairs of trials per fractional offset. */
    AccuracySummary run (int pairs, std::uint64_t seedBase = 1) const;

    /** The Cramer-Rao bound of the delay in this much white noise: the smallest standard
        deviation any unbiased estimate can have, in samples (for the pattern alone: a
        reverberant tail is not noise). */
    double cramerRaoBound() const;
};
