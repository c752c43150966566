// The pattern the engine plays: its layout, its lengths per sample rate and mode, and the
// buffers the engine builds it into.
#include "EngineTestRig.h"

#include "measurement/TestPattern.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct LengthCase
{
    double sampleRate;
    bool extended;
    int length;
    int offset;
};

// Readable, stable test names (the default printer dumps the bytes, padding included).
void PrintTo (const LengthCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz " << (c.extended ? "extended" : "normal");
}

class PatternLength : public testing::TestWithParam<LengthCase>
{
};
} // namespace

// Each case checks that the length is the sample rate times 0.5, or times 5 in extended mode, plus
// 200 samples of pulses. It also checks that generate returns a quarter of that length, truncated:
// at 44100 Hz, 22050 + 200 = 22250 and 22250 / 4 = 5562.5, which becomes 5562.
TEST_P (PatternLength, IsHalfOrFiveSecondsPlusThePulseBlockWithTheBlockAQuarterIn)
{
    const auto& c = GetParam();
    EXPECT_EQ (TestPattern::lengthFor (c.sampleRate, c.extended), c.length);

    juce::AudioBuffer<float> buffer;
    EXPECT_EQ (TestPattern::generate (buffer, c.length), c.offset);
    EXPECT_EQ (buffer.getNumChannels(), 1);
    EXPECT_EQ (buffer.getNumSamples(), c.length);
}

// The 22050.5 Hz case shows that the fractional part is dropped: 22050.5 * 0.5 = 11025.25, giving
// 11025 + 200 = 11225 and an offset of 11225 / 4 = 2806.
INSTANTIATE_TEST_SUITE_P (TestPattern, PatternLength,
                          testing::Values (LengthCase { 44100.0, false, 22250, 5562 },
                                           LengthCase { 44100.0, true, 220700, 55175 },
                                           LengthCase { 48000.0, false, 24200, 6050 },
                                           LengthCase { 48000.0, true, 240200, 60050 },
                                           LengthCase { 96000.0, false, 48200, 12050 },
                                           LengthCase { 22050.5, false, 11225, 2806 }));

TEST (TestPattern, At48kHzHoldsTwelveAlternatingHalfSinesAfterSilence)
{
    juce::AudioBuffer<float> buffer;
    const auto offset = TestPattern::generate (buffer, 24200);
    const auto* s = buffer.getReadPointer (0);
    // The pulses' peak is -3 dB as a linear gain, about 0.708.
    const auto a = std::pow (10.0f, -3.0f / 20.0f);

    EXPECT_NEAR (a, 0.708f, 0.001f);
    EXPECT_EQ (offset, 6050);

    for (int i = 0; i < 24200; ++i)
    {
        if (i < 6050 || i >= 6250)
        {
            ASSERT_EQ (s[i], 0.0f) << i;
        }
    }

    EXPECT_EQ (s[6050], 0.0f);
    // Pulse 0 is 7 samples wide, and each sample k of a pulse w samples wide is sin(k·π/w)·a. So
    // sample 3 is sin(3π/7)·a, written here as 3·2π/14.
    EXPECT_EQ (s[6053], (float) std::sin (3 * juce::MathConstants<double>::twoPi / 14.0) * a);
    EXPECT_NEAR (s[6053], 0.69f, 0.005f);
    // Pulse 1 starts at 6057 and is 10 samples wide, so its sample 5 (6062) is the negative peak,
    // sin(π/2)·-a.
    EXPECT_EQ (s[6057], 0.0f);
    EXPECT_EQ (s[6062], -a);

    // These are the pulse starts relative to the offset, ending at 200. The widths are 7, 10, 12,
    // 14, 16, 8, 12, 28, 32, 24, 16 and 21. Each pulse starts on a zero sample, even pulses are
    // positive and odd pulses are negative.
    const int boundaries[] = { 0, 7, 17, 29, 43, 59, 67, 79, 107, 139, 163, 179, 200 };
    for (int p = 0; p < 12; ++p)
    {
        const auto start = 6050 + boundaries[p];
        const auto end = 6050 + boundaries[p + 1];
        EXPECT_EQ (s[start], 0.0f) << "pulse " << p;

        for (int i = start + 1; i < end; ++i)
        {
            EXPECT_EQ (s[i] > 0.0f, p % 2 == 0) << "pulse " << p << " sample " << i;
            EXPECT_LE (std::abs (s[i]), a);
        }
    }
}

// The engine must size its pattern and capture buffers from the rate and mode. It must keep those
// buffers while the rate and mode stay the same.
TEST (TestPattern, TheEngineBuildsItPerMeasurementAndReusesItsBuffers)
{
    EngineTestRig::Options options;
    options.sampleRate = 44100.0;
    options.numInputs = 2;
    EngineTestRig rig (options);
    rig.setLoopback (300);

    rig.measure();
    EXPECT_EQ (rig.engine->getPatternLength(), 22250);
    EXPECT_EQ (rig.engine->getPatternOffset(), 5562);
    EXPECT_EQ (rig.engine->getCaptureBuffer().getNumSamples(), 22250);
    EXPECT_EQ (rig.engine->getCaptureBuffer().getNumChannels(), 2);

    juce::AudioBuffer<float> expected;
    TestPattern::generate (expected, 22250);
    // These raw pointers are kept so the next measurement can show that its buffers were not
    // reallocated.
    const auto* firstPattern = rig.engine->getPatternBuffer().getReadPointer (0);
    const auto* firstCapture = rig.engine->getCaptureBuffer().getReadPointer (0);
    EXPECT_EQ (0, std::memcmp (firstPattern, expected.getReadPointer (0), 22250 * sizeof (float)));

    // Same rate and mode: the same buffers, the identical pattern.
    rig.measure();
    // Equal data pointers mean the second measurement reused the same storage, not merely equal
    // contents.
    EXPECT_EQ (rig.engine->getPatternBuffer().getReadPointer (0), firstPattern);
    EXPECT_EQ (rig.engine->getCaptureBuffer().getReadPointer (0), firstCapture);
    EXPECT_EQ (0, std::memcmp (firstPattern, expected.getReadPointer (0), 22250 * sizeof (float)));

    // Extended mode multiplies the sample-rate part by ten; back again divides it.
    rig.measure (true);
    EXPECT_EQ (rig.engine->getPatternLength(), 220700);
    EXPECT_EQ (rig.engine->getCaptureBuffer().getNumSamples(), 220700);
    // Returning to normal mode must give the 44100 Hz normal length again, not leave the extended
    // one in place.
    rig.measure (false);
    EXPECT_EQ (rig.engine->getPatternLength(), 22250);
}
