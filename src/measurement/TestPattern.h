#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The test signal: twelve half-sine pulses of alternating sign and unequal lengths (the
    pulse block), placed a quarter of the way into a stretch of silence. The silence before
    the block doubles as the noise-floor reference of the analysis. */
class TestPattern
{
public:
    static constexpr int pulseBlockLength = 200;
    static constexpr int numPulses = 12;
    static constexpr std::array<int, numPulses> pulseBoundaries { 0, 7, 17, 29, 43, 59, 67, 79, 107, 139, 163, 179 };
    static constexpr float outputLevelDb = -3.0f;

    /** Samples played and recorded: 0.5 s (5 s in extended mode) plus the pulse block. */
    static int lengthFor (double sampleRate, bool extendedMode) noexcept;

    /** Where the pulse block starts: a quarter into the pattern, rounded down. */
    static int offsetFor (int patternLength) noexcept { return patternLength / 4; }

    /** Peak amplitude of the pulses (about 0.708 for -3 dBFS), in single precision. */
    static float amplitude() noexcept;

    /** Sizes the buffer to one channel of patternLength samples (reallocating only when the
        size differs), fills it with the pattern and returns the offset of the pulse block. */
    static int generate (juce::AudioBuffer<float>& buffer, int patternLength);
};
