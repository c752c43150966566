/*
 * Builds the test pattern that the constants in the header describe: lengthFor sizes it from the
 * sample rate and mode, and generate writes the pulse block into a one-channel buffer at a quarter
 * of that length, after clearing it so that the rest stays silent.
 */
#include "measurement/TestPattern.h"

#include <cmath>

int TestPattern::lengthFor (double sampleRate, bool extendedMode) noexcept
{
    // At 48000 Hz: 0.5 × 48000 = 24000 samples of silence plus 200 for the pulses, so 24200
    // (240200 in extended mode).
    return (int) ((extendedMode ? 5.0 : 0.5) * sampleRate) + pulseBlockLength;
}

float TestPattern::amplitude() noexcept
{
    return std::pow (10.0f, outputLevelDb / 20.0f);
}

int TestPattern::generate (juce::AudioBuffer<float>& buffer, int patternLength)
{
    const auto a = amplitude();
    const auto offset = offsetFor (patternLength);

    buffer.setSize (1, patternLength, false, false, true);
    buffer.clear();
    auto* samples = buffer.getWritePointer (0);

    for (int i = 0; i < numPulses; ++i)
    {
        const auto start = offset + pulseBoundaries[(size_t) i];
        // The last pulse has no next boundary and ends at the block's end, so it spans 179 to 200
        // (21 samples).
        const auto end = offset + (i + 1 < numPulses ? pulseBoundaries[(size_t) i + 1] : pulseBlockLength);
        const auto length = end - start;
        const auto signedAmplitude = (i % 2 == 0 ? 1.0f : -1.0f) * a;

        // Each pulse is half a sine period over its length: it starts at 0 and rises to the peak
        // mid-pulse. The bound on patternLength keeps a pattern too short for the block from being
        // written past its end.
        for (int k = 0; k < length && start + k < patternLength; ++k)
            samples[start + k] = (float) std::sin (k * juce::MathConstants<double>::twoPi / (2.0 * length)) * signedAmplitude;
    }

    return offset;
}
