#pragma once

#include "measurement/BandLimitedKernel.h"
#include "measurement/simulation/GaussianNoise.h"
#include "measurement/simulation/PartitionedConvolver.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** What a real loop does to the signal played into it, as a model with known truth: a delay of
    any fraction of a sample (band-limited: a windowed sinc of 128 taps), gain, polarity, white
    noise, mains hum with its harmonics, a reverberant tail, a second arrival, a DC offset,
    clipping, clock drift and a dropout. Deterministic from its seed.

    The same model runs over a whole recording (run) and block by block in a real-time callback
    (process, which neither allocates nor locks), so a JACK client and an offline test see the
    very same loop.

        SimulatedLoop::Settings s;
        s.delaySamples = 1033.37;
        s.noiseDb = -60.0;
        juce::String problem;
        auto returned = SimulatedLoop::run (s, played.data(), (int) played.size(), problem);
*/
class SimulatedLoop
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;

        /** From the played sample to its return, in samples (a fraction allowed). At least
            minimumDelay(); with drift, the delay at output sample 0. */
        double delaySamples = 1000.0;
        double gainDb = 0.0;
        bool invertPolarity = false;

        /** RMS level of white Gaussian noise added at the input, in dB full scale; at or below
            -200 dB, none. */
        double noiseDb = -250.0;

        /** Mains hum: the fundamental's RMS level in dB full scale (at or below -200: none), its
            frequency (50 or 60 Hz), and how many harmonics in all, the k-th at 1 / k of the
            fundamental's amplitude. */
        double humDb = -250.0;
        double humFrequencyHz = 50.0;
        int humHarmonics = 5;

        /** A reverberant tail: exponentially decaying noise that follows the direct sound, with
            its decay time and the ratio of the direct sound's energy to the tail's. 0 s: none. */
        double reverbRt60Seconds = 0.0;
        double directToReverberantDb = 10.0;

        /** A second arrival (a reflection): its own delay and its level against the direct
            sound (above 0 dB it is the louder one). At or below -200 dB: none. */
        double secondArrivalDelaySamples = 0.0;
        double secondArrivalLevelDb = -250.0;

        /** Added at the input, in full-scale units. */
        double dcOffset = 0.0;

        /** The input clips at this magnitude (full scale is 1); 0: no clipping. */
        double clipLevel = 0.0;

        /** The loop's clock against the recording's, in parts per million: the delay grows by
            driftPpm * 1e-6 samples per sample (shrinks when negative). */
        double driftPpm = 0.0;

        /** Output samples [dropoutStart, dropoutStart + dropoutLength) come back as zeros. */
        juce::int64 dropoutStart = 0;
        juce::int64 dropoutLength = 0;

        std::uint64_t seed = 1;

        /** The white noise of the same seed with its sign flipped: two trials that differ only
            in this have noise that cancels in their mean (antithetic pairs, which show a bias
            with far fewer trials). */
        bool antitheticNoise = false;

        /** Empty when the settings describe a loop this model can run; otherwise what is wrong,
            in a sentence. maxSamples: how long it will run (0: without end). */
        juce::String problem (juce::int64 maxSamples = 0) const;

        /** The smallest delay: the band-limited delay looks this far ahead (and, with a
            reverberant tail, one block of its convolution further). */
        double minimumDelay() const noexcept;
    };

    static constexpr int kernelHalfWidth = 64; // 128 taps

    /** The delay of the direct sound at an output sample, drift included. */
    static double delayAt (const Settings& settings, double outputSample) noexcept;

    /** A loop for valid settings (see Settings::problem); maxSamples as there. */
    SimulatedLoop (const Settings& settings, juce::int64 maxSamples = 0);
    ~SimulatedLoop();

    /** The next numSamples of the returned signal for the next numSamples played. */
    void process (const float* played, float* returned, int numSamples) noexcept;

    /** The whole return of a played signal of numSamples; empty, with the problem set, for
        settings that are not valid. */
    static std::vector<float> run (const Settings& settings, const float* played, int numSamples, juce::String& problem);

private:
    double readDelayed (const std::vector<float>& ring, double position, double* taps, double& cachedFraction) const noexcept;
    float next (float played) noexcept;

    const Settings settings;
    const BandLimitedKernel kernel { kernelHalfWidth };
    const double gain;
    const double secondGain;
    const double noiseRms;
    GaussianNoise noise;

    struct Harmonic
    {
        double amplitude, phase, step;
    };
    std::vector<Harmonic> hum;

    std::unique_ptr<PartitionedConvolver> reverb;

    // The played signal and its reverberant tail, as rings indexed by input sample.
    std::vector<float> playedRing, tailRing;
    juce::int64 ringMask = 0;
    juce::int64 n = 0;                     // output sample about to be made
    juce::int64 lastNonZero = -1000000000; // the last played sample that was not silent
    juce::int64 lastNonZeroTail = -1000000000;

    std::vector<double> directTaps, secondTaps;
    double directFraction = -1.0, secondFraction = -1.0;
};
