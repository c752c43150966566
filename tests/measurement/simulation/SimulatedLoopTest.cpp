// The simulated loop is the ground truth of the accuracy tests: each of its effects must be
// what its settings say, whether it runs over a whole recording or block by block.
#include "measurement/simulation/SimulatedLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

// Runs a whole recording through the loop and fails the current test if the settings are refused.
std::vector<float> run (const SimulatedLoop::Settings& s, const std::vector<float>& played)
{
    juce::String problem;
    auto out = SimulatedLoop::run (s, played.data(), (int) played.size(), problem);
    EXPECT_TRUE (problem.isEmpty()) << problem;
    return out;
}

// A single unit sample at the given index. The index must be inside the length.
std::vector<float> impulseAt (int at, int length)
{
    std::vector<float> v ((size_t) length, 0.0f);
    v[(size_t) at] = 1.0f;
    return v;
}

// RMS over the half-open range [from, to). The range must be non-empty, or the division is by
// zero.
double rms (const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) (to - from));
}
} // namespace

// Each case changes one or two settings and expects the problem sentence to name what is wrong.
// The length is the run length the settings are checked against, and 0 means none is known.
TEST (SimulatedLoop, BadSettingsAreRefusedWithASentenceSayingWhatIsWrong)
{
    struct Case
    {
        std::function<void (SimulatedLoop::Settings&)> change;
        juce::int64 length;
        const char* words;
    };

    // Drift needs a known length. At -5000 ppm over 100000 samples, the 100-sample delay would
    // change by -500 and fall below zero.
    const Case cases[] = {
        { [] (auto& s) { s.sampleRate = 0.0; }, 0, "sample rate" },
        { [] (auto& s) { s.delaySamples = 10.0; }, 0, "delay" },
        { [] (auto& s) { s.delaySamples = std::nan (""); }, 0, "delay" },
        { [] (auto& s) { s.reverbRt60Seconds = 0.5, s.delaySamples = 70.0; }, 0, "reverberant tail" },
        { [] (auto& s) { s.gainDb = 100.0; }, 0, "gain" },
        { [] (auto& s) { s.noiseDb = 30.0; }, 0, "noise" },
        { [] (auto& s) { s.humDb = -40.0, s.humFrequencyHz = 55.0; }, 0, "50 or 60 Hz" },
        { [] (auto& s) { s.humDb = -40.0, s.humHarmonics = 0; }, 0, "harmonics" },
        { [] (auto& s) { s.reverbRt60Seconds = -1.0; }, 0, "RT60" },
        { [] (auto& s) { s.directToReverberantDb = 100.0; }, 0, "direct-to-reverberant" },
        { [] (auto& s) { s.secondArrivalLevelDb = 0.0, s.secondArrivalDelaySamples = 3.0; }, 0, "second arrival" },
        { [] (auto& s) { s.dcOffset = 2.0; }, 0, "DC offset" },
        { [] (auto& s) { s.clipLevel = -1.0; }, 0, "clipping" },
        { [] (auto& s) { s.driftPpm = 10.0; }, 0, "known length" },
        { [] (auto& s) { s.driftPpm = -5000.0, s.delaySamples = 100.0; }, 100000, "shrinks the delay" },
        { [] (auto& s) { s.dropoutLength = -5; }, 0, "dropout" },
    };

    for (auto& c : cases)
    {
        SimulatedLoop::Settings s;
        c.change (s);
        const auto problem = s.problem (c.length);
        EXPECT_TRUE (problem.containsIgnoreCase (c.words)) << c.words << ": \"" << problem << "\"";

        // Only cases whose problem does not depend on the length are also passed to run. A refused
        // run must return an empty vector and fill in the problem.
        if (c.length == 0 && s.driftPpm == 0.0) // the others depend on the run's length
        {
            juce::String runProblem;
            std::vector<float> played (1000);
            EXPECT_TRUE (SimulatedLoop::run (s, played.data(), 1000, runProblem).empty());
            EXPECT_FALSE (runProblem.isEmpty()) << c.words;
        }
    }

    // The default settings must be valid with no length given.
    EXPECT_TRUE (SimulatedLoop::Settings().problem().isEmpty());
}

// The frequencies go up to 0.44 cycles per sample, which is 0.88 of Nyquist. The check window
// 1500..3500 keeps away from both ends of the 4000 samples. -6 dB is about 0.501, negated for the
// inverted polarity.
TEST (SimulatedLoop, DelaysBandLimitedByAnyFractionWithGainAndPolarity)
{
    // A tone below 0.9 of the Nyquist frequency comes back exactly delayed, scaled and flipped.
    for (double delay : { 100.0, 100.25, 333.5, 1000.875 })
    {
        for (double frequency : { 0.01, 0.2, 0.44 }) // cycles per sample
        {
            SimulatedLoop::Settings s;
            s.delaySamples = delay;
            s.gainDb = -6.0;
            s.invertPolarity = true;
            std::vector<float> played (4000);
            for (size_t i = 0; i < played.size(); ++i)
                played[i] = (float) std::sin (2.0 * pi * frequency * (double) i);

            const auto returned = run (s, played);
            double largest = 0.0;
            for (int n = 1500; n < 3500; ++n)
            {
                const auto expected = -std::pow (10.0, -6.0 / 20.0) * std::sin (2.0 * pi * frequency * (n - delay));
                largest = std::max (largest, std::abs (returned[(size_t) n] - expected));
            }
            EXPECT_LT (largest, 2.0e-4) << delay << " samples, " << frequency << " cycles per sample";
        }
    }
}

TEST (SimulatedLoop, AddsNoiseHumDcAndClipsAtItsLevels)
{
    SimulatedLoop::Settings s;
    s.noiseDb = -40.0;
    const auto noise = run (s, std::vector<float> (48000));
    // Silence in, so the output is pure noise. Its RMS level over 48000 samples must be within 0.1
    // dB of the setting.
    EXPECT_NEAR (20.0 * std::log10 (rms (noise, 0, noise.size())), -40.0, 0.1);

    // Hum: the fundamental's RMS level, harmonics at 1 / k, nothing at other frequencies.
    SimulatedLoop::Settings h;
    h.humDb = -20.0;
    h.humFrequencyHz = 60.0;
    h.humHarmonics = 3;
    h.dcOffset = 0.25;
    const auto hum = run (h, std::vector<float> (48000));
    // Correlates the hum, with its mean (the DC offset) removed, against one frequency, and
    // returns that component's peak amplitude. The 48000 samples and the divisor of 48000 make
    // whole cycles at 50, 60, 120 and 180 Hz, so no other component leaks in.
    const auto amplitudeAt = [&] (double hz) {
        double re = 0.0, im = 0.0, mean = 0.0;
        for (auto x : hum)
            mean += x;
        mean /= (double) hum.size();
        for (size_t i = 0; i < hum.size(); ++i)
        {
            re += (hum[i] - mean) * std::cos (2.0 * pi * hz * (double) i / 48000.0);
            im += (hum[i] - mean) * std::sin (2.0 * pi * hz * (double) i / 48000.0);
        }
        return 2.0 * std::hypot (re, im) / (double) hum.size();
    };
    // -20 dB RMS is 0.1, and a sine's peak is √2 times its RMS, about 0.141.
    const auto fundamental = std::sqrt (2.0) * 0.1;
    EXPECT_NEAR (amplitudeAt (60.0), fundamental, 1.0e-4);
    EXPECT_NEAR (amplitudeAt (120.0), fundamental / 2.0, 1.0e-4);
    EXPECT_NEAR (amplitudeAt (180.0), fundamental / 3.0, 1.0e-4);
    // 50 Hz is not a multiple of the 60 Hz fundamental, so nothing may appear there.
    EXPECT_LT (amplitudeAt (50.0), 1.0e-3);
    double mean = 0.0;
    for (auto x : hum)
        mean += x;
    EXPECT_NEAR (mean / (double) hum.size(), 0.25, 1.0e-3);

    SimulatedLoop::Settings c;
    // +20 dB turns the unit impulse into 10, which the clip level must cut to exactly 0.5.
    c.gainDb = 20.0;
    c.clipLevel = 0.5;
    const auto clipped = run (c, impulseAt (100, 2000));
    EXPECT_FLOAT_EQ (*std::max_element (clipped.begin(), clipped.end()), 0.5f);
}

TEST (SimulatedLoop, ReverberatesSecondArrivesDriftsAndDropsOut)
{
    // A tail that starts after the direct sound, decays by 60 dB in RT60, and holds the energy
    // the ratio gives it.
    SimulatedLoop::Settings r;
    r.reverbRt60Seconds = 0.2;
    r.directToReverberantDb = 6.0;
    const auto tail = run (r, impulseAt (1000, 48000));
    // The direct sound of the impulse at 1000 arrives at 2000, using the default delay of 1000
    // that the second-arrival check also relies on. The tail is measured from past the end of its
    // kernel.
    const auto start = 1000 + 1000 + SimulatedLoop::kernelHalfWidth; // past the direct sound's kernel
    double energy = 0.0;
    for (size_t i = start; i < tail.size(); ++i)
        energy += (double) tail[i] * tail[i];
    // The direct sound has an energy of 1, so a direct-to-reverberant ratio of 6 dB leaves a tail
    // energy of about -6 dB.
    EXPECT_NEAR (10.0 * std::log10 (energy), -6.0, 0.5);
    // The windows are 960 samples, 20 ms at 48 kHz, and their starts are 4800 samples (0.1 s)
    // apart. An RT60 of 0.2 s means 60 dB per 0.2 s, so 30 dB lower after 0.1 s.
    const auto early = rms (tail, start, start + 960), late = rms (tail, start + 4800, start + 4800 + 960); // 0.1 s apart
    EXPECT_NEAR (20.0 * std::log10 (late / early), -30.0, 3.0);

    // A second arrival at its delay and level, louder than the first.
    SimulatedLoop::Settings a;
    a.secondArrivalDelaySamples = 1500.0;
    a.secondArrivalLevelDb = 6.0;
    const auto two = run (a, impulseAt (100, 4000));
    EXPECT_NEAR (two[1100], 1.0f, 1.0e-4f);
    // The second arrival is 1500 after the impulse at 100, so at 1600, and 6 dB louder, about
    // 1.995.
    EXPECT_NEAR (two[1600], std::pow (10.0f, 6.0f / 20.0f), 1.0e-4f);

    // Drift: the delay grows by ppm per sample.
    SimulatedLoop::Settings d;
    d.driftPpm = 1000.0;
    const auto drifting = run (d, impulseAt (10000, 20000));
    const auto at = (int) std::distance (drifting.begin(), std::max_element (drifting.begin(), drifting.end()));
    // The delay at output sample n is 1000 + 0.001·n. Solving d = 1000 + 0.001·(10000 + d) gives d
    // ≈ 1011.01, so the peak lands at 11011.
    EXPECT_EQ (at, 10000 + 1011); // 1000 + 1e-3 * 11011

    SimulatedLoop::Settings z;
    z.noiseDb = -20.0;
    z.dropoutStart = 300;
    z.dropoutLength = 100;
    const auto dropped = run (z, std::vector<float> (1000));
    // The dropout silences samples 300 to 399 even though noise is added everywhere. Noise at -20
    // dB, RMS 0.1, returns right after.
    EXPECT_EQ (rms (dropped, 300, 400), 0.0);
    EXPECT_GT (rms (dropped, 400, 500), 0.01);
}

// Processing in blocks must carry all the loop's state across calls, so that it gives exactly the
// same samples as one whole run.
TEST (SimulatedLoop, BlockByBlockIsTheWholeRunAndTheSeedDecides)
{
    SimulatedLoop::Settings s;
    s.delaySamples = 500.37;
    s.noiseDb = -50.0;
    s.humDb = -60.0;
    s.reverbRt60Seconds = 0.1;
    s.secondArrivalDelaySamples = 700.0;
    s.secondArrivalLevelDb = -3.0;
    std::vector<float> played (20000);
    for (size_t i = 0; i < played.size(); ++i)
        played[i] = (float) std::sin ((double) i * 0.37) * (i % 3000 < 200 ? 1.0f : 0.0f);

    const auto whole = run (s, played);

    SimulatedLoop loop (s);
    std::vector<float> blocks (played.size());
    // A fixed seed keeps the block sizes the same on each run. nextInt over {1, 700} gives sizes
    // from 1 to 699, clipped to what remains.
    juce::Random random (3);
    for (size_t i = 0; i < played.size();)
    {
        const auto n = std::min ((size_t) random.nextInt ({ 1, 700 }), played.size() - i);
        loop.process (played.data() + i, blocks.data() + i, (int) n);
        i += n;
    }
    // The comparison is exact, not approximate: any state lost between blocks changes samples.
    EXPECT_EQ (whole, blocks);

    EXPECT_EQ (run (s, played), whole);
    s.seed = 2;
    // The seed alone changes the random parts, so the same settings with another seed must give a
    // different output.
    EXPECT_NE (run (s, played), whole);
}
