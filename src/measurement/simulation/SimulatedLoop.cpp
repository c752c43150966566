/*
 * Simulates a loop-back path sample by sample. Each played sample goes into a ring buffer, and
 * optionally through a reverberant convolver into a second ring. The return is read back at a
 * fractional, possibly drifting delay through a band-limited kernel, then scaled and joined by a
 * second arrival, noise, hum and DC, and finally subjected to clipping and a dropout.
 * Settings::problem must accept the settings for the run's length before a loop is built; run does
 * that check and then processes a whole buffer. Between calls, the loop carries the sample
 * counter, the rings, the cached kernel taps, the hum phases and the noise generator.
 */
#include "measurement/simulation/SimulatedLoop.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
// Levels at or below this count as absent.
constexpr double noneDb = -200.0;
constexpr int largestReverbBlock = 256;
constexpr int smallestReverbBlock = 16;
constexpr double largestDelay = 67108864.0; // 2^26 samples: minutes at any rate

bool isSet (double levelDb) noexcept { return levelDb > noneDb; }

double amplitudeOf (double levelDb) noexcept { return isSet (levelDb) ? std::pow (10.0, levelDb / 20.0) : 0.0; }

/** The smallest delay of the direct sound over a run: drift can shrink it. */
double smallestDelay (const SimulatedLoop::Settings& s, juce::int64 maxSamples) noexcept
{
    // The delay changes linearly with drift, so its extremes lie at the start and at the end of
    // the run.
    return std::min (s.delaySamples, SimulatedLoop::delayAt (s, (double) maxSamples));
}

double largestDelayOver (const SimulatedLoop::Settings& s, juce::int64 maxSamples) noexcept
{
    auto d = std::max (s.delaySamples, SimulatedLoop::delayAt (s, (double) maxSamples));
    // The second arrival drifts by the same amount as the direct sound.
    if (isSet (s.secondArrivalLevelDb))
        d = std::max (d, std::max (s.secondArrivalDelaySamples, s.secondArrivalDelaySamples + (SimulatedLoop::delayAt (s, (double) maxSamples) - s.delaySamples)));
    return d;
}

/** The reverberant tail's convolution runs in blocks as large as the delay allows. */
int reverbBlockFor (double smallestDirectDelay) noexcept
{
    int block = largestReverbBlock;
    // Tail samples are written one block late, and the kernel reads kernelHalfWidth samples past
    // the delayed position, so the delay must cover both. The block halves from 256 until it does,
    // stopping at 16.
    while (block > smallestReverbBlock && smallestDirectDelay < SimulatedLoop::kernelHalfWidth + block)
        block /= 2;
    return block;
}

juce::String numberText (double x)
{
    // Whole numbers are printed as integers in the messages.
    return x == std::floor (x) && std::abs (x) < 1.0e15 ? juce::String ((juce::int64) x) : juce::String (x);
}

juce::String range (const char* what, double low, double high)
{
    return juce::String (what) + " must lie between " + numberText (low) + " and " + numberText (high);
}
} // namespace

double SimulatedLoop::Settings::minimumDelay() const noexcept
{
    // With a tail, the smallest convolver block is added, matching the lower limit in
    // reverbBlockFor.
    return kernelHalfWidth + (reverbRt60Seconds > 0.0 ? smallestReverbBlock : 0);
}

double SimulatedLoop::delayAt (const Settings& s, double outputSample) noexcept
{
    // A drift of 100 ppm over 48000 output samples adds 4.8 samples to the delay.
    return s.delaySamples + s.driftPpm * 1.0e-6 * outputSample;
}

juce::String SimulatedLoop::Settings::problem (juce::int64 maxSamples) const
{
    const auto finite = [] (double x) { return std::isfinite (x); };

    // The checks run in order and the first failure is returned; an empty string means the
    // settings suit a run of maxSamples.
    if (! finite (sampleRate) || sampleRate < 8000.0 || sampleRate > 1.0e6)
        return range ("The sample rate (Hz)", 8000.0, 1.0e6);
    if (maxSamples < 0)
        return "The length of the run cannot be negative";
    if (! finite (driftPpm) || std::abs (driftPpm) > 10000.0)
        return range ("The clock drift (ppm)", -10000.0, 10000.0);
    // A run length of 0 means an unknown length, which only a constant delay allows.
    if (driftPpm != 0.0 && maxSamples == 0)
        return "Clock drift needs a run of known length: the delay would grow or shrink without end";
    if (! finite (delaySamples) || delaySamples < minimumDelay() || delaySamples > largestDelay)
        return range (reverbRt60Seconds > 0.0 ? "With a reverberant tail, the delay (samples)" : "The delay (samples)", minimumDelay(), largestDelay)
             + ": the band-limited delay looks " + numberText (minimumDelay()) + " samples ahead";
    // This comes after the range check on delaySamples, because drift over the run can still
    // shrink a delay that passed it.
    if (smallestDelay (*this, maxSamples) < minimumDelay())
        return "The clock drift shrinks the delay below " + numberText (minimumDelay()) + " samples before the run ends";
    if (! finite (gainDb) || gainDb < -200.0 || gainDb > 40.0)
        return range ("The gain (dB)", -200.0, 40.0);
    if (! finite (noiseDb) || noiseDb > 20.0)
        return "The noise level (dB) must be a number no higher than 20 (-200 or less: none)";
    if (! finite (humDb) || humDb > 20.0)
        return "The hum level (dB) must be a number no higher than 20 (-200 or less: none)";
    if (humFrequencyHz != 50.0 && humFrequencyHz != 60.0)
        return "The mains frequency must be 50 or 60 Hz, not " + numberText (humFrequencyHz);
    if (humHarmonics < 1 || humHarmonics > 50)
        return range ("The number of hum harmonics", 1, 50);
    // For example, 50 Hz with 10 harmonics reaches 500 Hz, below the 4000 Hz limit at 8 kHz.
    if (isSet (humDb) && humHarmonics * humFrequencyHz >= sampleRate / 2.0)
        return "The highest hum harmonic (" + numberText (humHarmonics * humFrequencyHz) + " Hz) must lie below half the sample rate";
    if (! finite (reverbRt60Seconds) || reverbRt60Seconds < 0.0 || reverbRt60Seconds > 10.0)
        return range ("The reverberation time RT60 (s)", 0.0, 10.0);
    if (! finite (directToReverberantDb) || directToReverberantDb < -40.0 || directToReverberantDb > 60.0)
        return range ("The direct-to-reverberant ratio (dB)", -40.0, 60.0);
    if (! finite (secondArrivalLevelDb) || secondArrivalLevelDb > 40.0)
        return "The second arrival's level (dB) must be a number no higher than 40 (-200 or less: none)";
    if (isSet (secondArrivalLevelDb)
        && (! finite (secondArrivalDelaySamples) || secondArrivalDelaySamples < kernelHalfWidth || secondArrivalDelaySamples > largestDelay))
        return range ("The second arrival's delay (samples)", kernelHalfWidth, largestDelay);
    if (isSet (secondArrivalLevelDb) && secondArrivalDelaySamples + (delayAt (*this, (double) maxSamples) - delaySamples) < kernelHalfWidth)
        return "The clock drift shrinks the second arrival's delay below " + juce::String (kernelHalfWidth) + " samples before the run ends";
    if (! finite (dcOffset) || std::abs (dcOffset) > 1.0)
        return range ("The DC offset", -1.0, 1.0);
    if (! finite (clipLevel) || clipLevel < 0.0 || clipLevel > 100.0)
        return range ("The clipping level (0: none)", 0.0, 100.0);
    if (dropoutStart < 0 || dropoutLength < 0)
        return "A dropout cannot start or last a negative number of samples";

    return {};
}

// Builds the hum, the reverberant tail and the rings once, so next runs without allocating. The
// gain comes straight from pow rather than amplitudeOf, so -200 dB still gives a non-zero gain;
// inversion flips its sign.
SimulatedLoop::SimulatedLoop (const Settings& s, juce::int64 maxSamples)
    : settings (s),
      gain ((s.invertPolarity ? -1.0 : 1.0) * std::pow (10.0, s.gainDb / 20.0)),
      secondGain (amplitudeOf (s.secondArrivalLevelDb)),
      noiseRms (amplitudeOf (s.noiseDb)),
      noise (s.seed)
{
    // Only debug builds check this, so callers must validate the settings first, as run does.
    jassert (s.problem (maxSamples).isEmpty());

    // Hum with random phases, drawn before the noise so that hum and noise stay independent
    // of each other's settings.
    GaussianNoise phases (s.seed ^ 0x68756dull);
    // Harmonic k gets 1/k of the fundamental's amplitude. The factor sqrt(2) makes humDb the
    // fundamental's RMS level, and each step advances the phase by 2 pi k f / rate.
    if (isSet (s.humDb))
        for (int k = 1; k <= s.humHarmonics; ++k)
            hum.push_back ({ std::sqrt (2.0) * amplitudeOf (s.humDb) / k, twoPi * phases.nextUniform(),
                             twoPi * k * s.humFrequencyHz / s.sampleRate });

    int block = 0;
    if (s.reverbRt60Seconds > 0.0)
    {
        // Exponentially decaying Gaussian noise down to -60 dB, starting one sample after the
        // direct sound, scaled to the direct-to-reverberant ratio (the direct sound's energy is 1).
        const auto length = std::max (2, (int) std::ceil (s.reverbRt60Seconds * s.sampleRate));
        // The amplitude falls by a factor of 1000 (-60 dB) over RT60. For example, 0.5 s at 48 kHz
        // gives 24000 taps.
        const auto decayPerSample = std::log (1000.0) / (s.reverbRt60Seconds * s.sampleRate);
        GaussianNoise tailNoise (s.seed ^ 0x7461696cull);
        std::vector<double> response ((size_t) length, 0.0);
        double energy = 0.0;
        // k starts at 1, so tap 0 stays 0 and the tail begins one sample after the direct sound.
        for (int k = 1; k < length; ++k)
        {
            response[(size_t) k] = tailNoise.next() * std::exp (-decayPerSample * k);
            energy += response[(size_t) k] * response[(size_t) k];
        }

        // Scales the tail's energy to 10^(-ratio / 10) of the direct sound's: a ratio of 10 dB
        // leaves 0.1.
        const auto scale = std::sqrt (std::pow (10.0, -s.directToReverberantDb / 10.0) / energy);
        std::vector<float> taps ((size_t) length);
        for (size_t k = 0; k < taps.size(); ++k)
            taps[k] = (float) (response[k] * scale);

        // The block follows the smallest direct delay over the run, so drift cannot bring a read
        // ahead of the tail samples written so far.
        block = reverbBlockFor (smallestDelay (s, maxSamples));
        reverb = std::make_unique<PartitionedConvolver> (taps, block);
    }

    // The rings must hold the longest delay, plus the kernel's reach, the convolver's lag and a
    // margin of 4. A reach of 1300 gives a size of 2048.
    const auto reach = largestDelayOver (s, maxSamples) + kernelHalfWidth + block + 4;
    juce::int64 size = 1;
    while ((double) size < reach)
        size *= 2;

    playedRing.assign ((size_t) size, 0.0f);
    tailRing.assign (reverb != nullptr ? (size_t) size : 0, 0.0f);
    // Because the size is a power of two, masking with size - 1 wraps any index into the ring,
    // negative ones included.
    ringMask = size - 1;
    directTaps.assign ((size_t) kernel.getNumTaps(), 0.0);
    secondTaps.assign ((size_t) kernel.getNumTaps(), 0.0);
}

SimulatedLoop::~SimulatedLoop() = default;

double SimulatedLoop::readDelayed (const std::vector<float>& ring, double position, double* taps, double& cachedFraction) const noexcept
{
    const auto k0 = (juce::int64) std::floor (position);
    const auto fraction = position - (double) k0;

    // Without drift the fraction never changes, so the kernel is filled once; with drift it is
    // refilled whenever the fraction changes.
    if (fraction != cachedFraction)
    {
        kernel.fill (fraction, taps);
        cachedFraction = fraction;
    }

    // The window starts kernelHalfWidth - 1 samples before the whole part of the position.
    const auto first = k0 - kernelHalfWidth + 1;
    double sum = 0.0;
    for (int i = 0; i < kernel.getNumTaps(); ++i)
        sum += taps[i] * ring[(size_t) ((first + i) & ringMask)];
    return sum;
}

float SimulatedLoop::next (float played) noexcept
{
    playedRing[(size_t) (n & ringMask)] = played;
    // lastNonZero marks the newest non-silent played sample, so the sums below are skipped once
    // silence fills the kernel's whole window.
    if (played != 0.0f)
        lastNonZero = n;

    if (reverb != nullptr)
    {
        float tail = 0.0f;
        reverb->process (&played, &tail, 1);
        // The convolver's output belongs to the input of one block earlier, so it is stored at
        // that earlier time.
        const auto at = n - reverb->getLatency();
        tailRing[(size_t) (at & ringMask)] = tail;
        if (tail != 0.0f)
            lastNonZeroTail = at;
    }

    // Only samples that can reach the output are summed: a silent stretch costs nothing.
    double value = 0.0;
    // The tail is read at the same position as the direct sound, so it follows it through the same
    // delay and drift and shares its taps and cached fraction.
    const auto direct = (double) n - delayAt (settings, (double) n);
    const auto firstDirect = (juce::int64) std::floor (direct) - kernelHalfWidth + 1;

    if (lastNonZero >= firstDirect)
        value += readDelayed (playedRing, direct, directTaps.data(), directFraction);
    if (reverb != nullptr && lastNonZeroTail >= firstDirect)
        value += readDelayed (tailRing, direct, directTaps.data(), directFraction);

    if (secondGain > 0.0)
    {
        // The second arrival's delay shifts by the direct sound's drift.
        const auto second = (double) n - (settings.secondArrivalDelaySamples + (delayAt (settings, (double) n) - settings.delaySamples));
        if (lastNonZero >= (juce::int64) std::floor (second) - kernelHalfWidth + 1)
            value += secondGain * readDelayed (playedRing, second, secondTaps.data(), secondFraction);
    }

    // Gain and polarity apply to the direct sound, the tail and the second arrival; the noise and
    // hum added afterwards keep their own levels.
    value *= gain;

    // An antithetic trial gets the same noise sequence with its sign flipped.
    if (noiseRms > 0.0)
        value += (settings.antitheticNoise ? -noiseRms : noiseRms) * noise.next();

    for (auto& h : hum)
    {
        value += h.amplitude * std::sin (h.phase);
        h.phase = std::fmod (h.phase + h.step, twoPi);
    }

    value += settings.dcOffset;

    if (settings.clipLevel > 0.0)
        value = std::clamp (value, -settings.clipLevel, settings.clipLevel);

    // The dropout zeroes everything, noise and hum included, for dropoutLength samples starting at
    // dropoutStart.
    if (n >= settings.dropoutStart && n - settings.dropoutStart < settings.dropoutLength)
        value = 0.0;

    ++n;
    return (float) value;
}

void SimulatedLoop::process (const float* played, float* returned, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        returned[i] = next (played[i]);
}

std::vector<float> SimulatedLoop::run (const Settings& settings, const float* played, int numSamples, juce::String& problem)
{
    // The buffer length is the run length the settings are checked against; if there is a problem,
    // the result is empty.
    problem = settings.problem (numSamples);
    if (problem.isNotEmpty())
        return {};

    SimulatedLoop loop (settings, numSamples);
    std::vector<float> returned ((size_t) numSamples);
    loop.process (played, returned.data(), numSamples);
    return returned;
}
