// Every path the correlation can take gives sums bit-identical to the straightforward
// single-precision loop, on random data and on captures looped back through the driver.
#include "EngineTestRig.h"

#include "measurement/CaptureAnalyser.h"
#include "measurement/CorrelationKernel.h"
#include "measurement/CorrelationStatistics.h"
#include "measurement/TestPattern.h"

#include <gtest/gtest.h>

namespace
{
using Path = CorrelationKernel::Path;

/** The straightforward loop: each lag's sum in single precision, in increasing j. */
std::vector<float> straightforward (const float* pattern, int m, const float* data, int dataLength, int numLags)
{
    // The output is zero-filled, so a lag at or past dataLength keeps 0, and a lag near the end
    // sums only the samples that exist. For example, 5 lags over 3 samples leave lags 3 and 4 at
    // 0.
    std::vector<float> out ((size_t) numLags, 0.0f);
    for (int i = 0; i < numLags; ++i)
    {
        // One single-precision accumulator, added to in increasing j, fixes the exact rounding
        // every path must reproduce.
        float sum = 0.0f;
        for (int j = 0; j < m && i + j < dataLength; ++j)
            sum += pattern[j] * data[i + j];
        out[(size_t) i] = sum;
    }
    return out;
}

bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    // memcmp tells -0 from +0 and compares non-numbers by their bits, which == would not. The
    // empty case keeps memcmp away from an empty vector's pointer.
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}

std::vector<float> pulseBlock()
{
    juce::AudioBuffer<float> pattern;
    // generate returns where the pulse block starts in the 24200-sample pattern; the 200 samples
    // from there are the block the correlation slides along the data.
    const auto offset = TestPattern::generate (pattern, 24200);
    return { pattern.getReadPointer (0, offset), pattern.getReadPointer (0, offset) + 200 };
}

// Forcing a path or a method goes through static calls, so the choice outlives the test that made
// it. The destructor resets both even when an ASSERT ends the test early, so later tests get the
// automatic choice again.
struct PathGuard
{
    ~PathGuard()
    {
        CorrelationKernel::clearForcedPath();
        CorrelationStatistics::clearForcedMethod();
    }
};

class EveryPath : public testing::TestWithParam<Path>
{
};

std::string pathName (const testing::TestParamInfo<Path>& info)
{
    // gtest parameter names may hold only letters, digits and underscores, so hyphens are stripped
    // from the path's name.
    return juce::String (CorrelationKernel::getName (info.param)).removeCharacters ("-").toStdString();
}
} // namespace

TEST (CorrelationKernel, OffersTheVectorPathsThisProcessorHas)
{
    const auto paths = CorrelationKernel::availablePaths();
    // The list starts with the scalar path and ends with the path chosen as best.
    EXPECT_EQ (paths.front(), Path::scalar);
#if defined(__x86_64__)
    // Every x86-64 processor has SSE2, so that path must always be offered there; AVX and AVX-512
    // follow what the processor reports.
    EXPECT_TRUE (CorrelationKernel::isAvailable (Path::sse));
    EXPECT_EQ (CorrelationKernel::isAvailable (Path::avx), __builtin_cpu_supports ("avx") != 0);
    EXPECT_EQ (CorrelationKernel::isAvailable (Path::avx512), __builtin_cpu_supports ("avx512f") != 0);
#endif
    EXPECT_EQ (CorrelationKernel::bestAvailablePath(), paths.back());

    for (auto p : paths)
        std::cout << "[          ] correlation path available: " << CorrelationKernel::getName (p) << "\n";
}

TEST_P (EveryPath, MatchesTheStraightforwardLoopBitForBitOnRandomData)
{
    const auto path = GetParam();
    // A fixed seed makes any failing case repeatable.
    juce::Random random (0x5eed);
    const auto pattern = pulseBlock();

    // Lag counts around every block size, data that ends before, inside and after the last
    // full sum, and one correlation big enough to be split over two threads.
    const int lagCounts[] = { 1, 3, 4, 5, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200, 1001, 5003, 41000 };
    // The last lag needs numLags + 199 samples for a full sum. An extra of 199 is exactly enough,
    // 200 is one more, 150 ends inside that sum, and 0 and -30 end before it.
    const int dataExtras[] = { 199, 200, 150, 0, -30 };

    for (int numLags : lagCounts)
    {
        for (int extra : dataExtras)
        {
            // One lag with -30 would give a negative length, hence the clamp to 0.
            const int dataLength = std::max (0, numLags + extra);
            // The 256 random samples past dataLength would change any sum that read beyond the
            // stated length, so the comparison also catches over-reads.
            std::vector<float> data ((size_t) dataLength + 256);
            for (auto& x : data)
                x = 2.0f * random.nextFloat() - 1.0f;

            // -123 marks any lag a path leaves unwritten.
            std::vector<float> out ((size_t) numLags, -123.0f);
            CorrelationKernel::correlate (path, pattern.data(), 200, data.data(), dataLength, out.data(), numLags);

            ASSERT_TRUE (bitIdentical (out, straightforward (pattern.data(), 200, data.data(), dataLength, numLags)))
                << CorrelationKernel::getName (path) << ": " << numLags << " lags over " << dataLength << " samples";
        }
    }
}

TEST_P (EveryPath, MatchesTheStraightforwardLoopOnTinyHugeAndSignedZeroValues)
{
    const auto path = GetParam();
    juce::Random random (42);
    std::vector<float> pattern (200), data (3000);

    for (auto& p : pattern)
        p = (random.nextBool() ? 1.0f : -1.0f) * std::ldexp (random.nextFloat(), random.nextInt ({ -140, 60 }));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = i % 7 == 0 ? -0.0f
                : i % 5 == 0 ? 0.0f
                             : (random.nextBool() ? 1.0f : -1.0f) * std::ldexp (random.nextFloat(), random.nextInt ({ -149, 60 }));

    for (int m : { 200, 13, 1 })
    {
        std::vector<float> out (2900);
        // There are 2900 lags over 3000 samples, so with m = 200 the last lags are partial sums.
        CorrelationKernel::correlate (path, pattern.data(), m, data.data(), 3000, out.data(), 2900);
        EXPECT_TRUE (bitIdentical (out, straightforward (pattern.data(), m, data.data(), 3000, 2900)))
            << CorrelationKernel::getName (path) << ", pattern of " << m;
    }
}

TEST_P (EveryPath, GivesTheSameAnalysisOfALoopedBackCapture)
{
    const auto path = GetParam();
    PathGuard guard;

    EngineTestRig::Options options;
    options.numInputs = 2;
    options.inputLatency = 2000;
    options.outputLatency = 2000; // a window of 20201 lags
    EngineTestRig rig (options);
    rig.setLoopback (1234, 0.3f, {}, 0.01f, true);
    const auto measured = rig.measure();
    // Asserted, so the checks below run only on a capture that holds the return at 1234.
    ASSERT_TRUE (measured.validMeasurement);
    ASSERT_EQ (measured.latencySamples, 1234);

    const auto& capture = rig.engine->getCaptureBuffer();
    const auto offset = rig.engine->getPatternOffset();
    const auto pattern = pulseBlock();

    for (int ch = 0; ch < capture.getNumChannels(); ++ch)
    {
        // Starting one sample before the pattern offset makes lag L + 1 match a delay of L, as the
        // analyser's peak index does.
        const auto* data = capture.getReadPointer (ch, offset - 1);
        const int dataLength = capture.getNumSamples() - (offset - 1);
        std::vector<float> out ((size_t) dataLength);
        // numLags equals dataLength, so every lag past dataLength - 200 is a partial sum cut by
        // the capture's end.
        CorrelationKernel::correlate (path, pattern.data(), 200, data, dataLength, out.data(), dataLength);
        EXPECT_TRUE (bitIdentical (out, straightforward (pattern.data(), 200, data, dataLength, dataLength)))
            << CorrelationKernel::getName (path) << ", channel " << ch;
    }

    // The whole analysis, log lines included, is the same on this path as on the plain loop.
    const auto analyse = [&] (Path p) {
        CorrelationKernel::forcePath (p);
        rig.log.clear();
        auto r = rig.engine->analyseCapture();
        return std::make_pair (r, rig.log.getLines());
    };

    const auto [plain, plainLog] = analyse (Path::scalar);
    const auto [vector, vectorLog] = analyse (path);

    EXPECT_EQ (vectorLog, plainLog);
    EXPECT_EQ (vector.latencySamples, plain.latencySamples);
    // Compared by bits, so equal non-numbers match and zeros of different sign do not.
    EXPECT_EQ (std::memcmp (&vector.correlationFactor, &plain.correlationFactor, sizeof (float)), 0);
    EXPECT_EQ (vector.returnLevelDb, plain.returnLevelDb);
    EXPECT_EQ (vector.suspectResult, plain.suspectResult);
    EXPECT_EQ (plain.latencySamples, 1234);
}

// Instantiated only for the paths this processor offers, named by pathName.
INSTANTIATE_TEST_SUITE_P (CorrelationKernel, EveryPath, testing::ValuesIn (CorrelationKernel::availablePaths()), pathName);

//==============================================================================
TEST (CorrelationStatistics, FindThePeakCountAndNormaliseExactlyLikeThePlainLoops)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    juce::Random random (3);

    std::vector<std::vector<float>> cases = {
        {},
        { 0.0f },
        { 0.0f, 0.0f, 0.0f },
        { 5.0f, 1.0f, -5.0f, 2.0f },                                      // maximum first at index 0
        { 1.0f, -3.0f, 3.0f, 2.0f, -3.0f, 0.5f, 1.0f, 1.0f, 1.0f, 3.0f }, // ties keep the first
        { nan, 4.0f, 5.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },    // a non-number first wins nothing
        { 1.0f, nan, 2.0f, nan, nan, nan, nan, nan, nan, -7.0f, nan },
        { -0.0f, 0.0f, -0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    };
    // Lengths just off multiples of 4096, plus a short one. Each gets 77 and -77 at random places,
    // above noise of at most 50 in magnitude.
    for (int n : { 17, 1000, 4099, 4096 * 3 + 5 })
    {
        std::vector<float> v ((size_t) n);
        for (auto& x : v)
            x = 100.0f * (random.nextFloat() - 0.5f);
        v[(size_t) random.nextInt (n)] = 77.0f;
        v[(size_t) random.nextInt (n)] = -77.0f;
        cases.push_back (v);
    }

    // Equal maxima in different chunks, and near-maximal values in several chunks.
    std::vector<float> spread (20000, 1.0f);
    // -9 at 5000 and 9 at 9000 tie in magnitude, so the peak index is 5000. 8.9 / 9 ≈ 0.989 and
    // 8.85 / 9 ≈ 0.983 both exceed 0.98, which makes four values near the peak.
    spread[5000] = -9.0f;
    spread[9000] = 9.0f;
    spread[13000] = 8.9f;
    spread[19999] = 8.85f;
    cases.push_back (spread);

    for (auto& values : cases)
    {
        const int n = (int) values.size();

        // The plain loops.
        float peak = n > 0 ? std::abs (values[0]) : 0.0f;
        int peakIndex = -1;
        double sum = 0.0;
        for (int i = 1; i < n; ++i)
        {
            if (std::abs (values[(size_t) i]) > peak)
            {
                peak = std::abs (values[(size_t) i]);
                peakIndex = i;
            }
        }

        auto plain = values;
        int plainCount = 0;
        // Each value joins the double sum before it is divided by the peak. When the peak is 0, 0
        // / 0 gives non-numbers, which the > 0.98 test never counts.
        for (auto& x : plain)
        {
            sum += x;
            x /= peak;
            if (std::abs (x) > 0.98f)
                ++plainCount;
        }

        CorrelationStatistics stats;
        stats.scan (values.data(), n);
        EXPECT_EQ (stats.peakIndex, peakIndex) << n;
        // memcmp lets a non-number peak match itself, which EXPECT_EQ on floats would not.
        EXPECT_EQ (std::memcmp (&stats.peak, &peak, sizeof (float)), 0) << stats.peak << " against " << peak;
        EXPECT_EQ (stats.countNearPeak (values.data(), 0.98f), plainCount) << n;
        // A non-number or an infinity makes the sum non-finite, so the sum is checked only
        // otherwise, within a relative 1e-9 rather than exactly.
        if (std::isfinite (sum))
        {
            EXPECT_NEAR (stats.sum, sum, 1e-9 * std::max (1.0, std::abs (sum)));
        }

        auto normalised = values;
        // Normalises the whole range in place, and the result must round exactly like the plain
        // division.
        stats.normalise (normalised.data(), 0, n);
        EXPECT_TRUE (bitIdentical (normalised, plain));
    }
}

TEST_P (EveryPath, GathersTheSameFiguresWhileCorrelatingInChunks)
{
    const auto path = GetParam();
    PathGuard guard;
    CorrelationKernel::forcePath (path);
    CorrelationStatistics::forceMethod (CorrelationStatistics::Method::direct);

    juce::Random random (11);
    const auto pattern = pulseBlock();
    std::vector<float> data (60000);
    for (auto& x : data)
        x = 0.01f * (random.nextFloat() - 0.5f);
    for (int j = 0; j < 200; ++j)
        data[(size_t) 31000 + (size_t) j] += pattern[(size_t) j];

    for (bool mayUseSecondThread : { false, true })
    {
        // There are 59900 lags over 60000 samples, so the lags past 59800 sum fewer than 200
        // products.
        const int n = 59900;
        std::vector<float> c ((size_t) n);
        CorrelationStatistics stats;
        // With and without a second thread, the figures gathered during the run must equal a later
        // plain scan, the sum included, exactly.
        stats.run (pattern.data(), 200, data.data(), 60000, c.data(), n, mayUseSecondThread);

        EXPECT_TRUE (bitIdentical (c, straightforward (pattern.data(), 200, data.data(), 60000, n)));

        CorrelationStatistics plain;
        plain.scan (c.data(), n);
        EXPECT_EQ (stats.peakIndex, 31000);
        EXPECT_EQ (stats.peakIndex, plain.peakIndex);
        EXPECT_EQ (stats.peak, plain.peak);
        EXPECT_EQ (stats.sum, plain.sum);
        EXPECT_EQ (stats.countNearPeak (c.data(), 0.98f), 1);
    }
}

TEST (CorrelationStatistics, FastSumsGiveTheFiguresOfTheDirectOnes)
{
    // Captures chosen to put values where rounding could decide: near-equal peaks, values at
    // the count's threshold, a maximum at lag 0, non-numbers, huge values, data ending inside a
    // transform, and plain noise with a return.
    PathGuard guard;
    const auto pattern = pulseBlock();
    juce::Random random (19);

    struct Case
    {
        const char* name;
        std::vector<float> data;
    };
    std::vector<Case> cases;

    const auto withReturns = [&] (int length, float noise, std::vector<std::pair<int, float>> returns) {
        std::vector<float> d ((size_t) length);
        for (auto& x : d)
            x = noise * (random.nextFloat() - 0.5f);
        for (auto [at, gain] : returns)
            for (int j = 0; j < 200 && at + j < length; ++j)
                d[(size_t) (at + j)] += gain * pattern[(size_t) j];
        return d;
    };

    cases.push_back ({ "noise and a return", withReturns (60000, 0.01f, { { 31000, 0.5f } }) });
    // The second gain differs from 0.5 by about one float step, so rounding alone could decide
    // which peak is larger.
    cases.push_back ({ "near-equal peaks in different blocks", withReturns (60000, 0.0f, { { 9000, 0.5f }, { 41000, 0.5f * (1.0f + 1.0e-7f) } }) });
    cases.push_back ({ "equal peaks", withReturns (60000, 0.0f, { { 20000, 0.25f }, { 20300, 0.25f }, { 50000, 0.25f } }) });
    // Returns at exactly 0.98 of the first and a few float steps either side, so rounding could
    // carry a value across the count's threshold.
    cases.push_back ({ "values at the count's threshold", withReturns (60000, 0.001f, { { 5000, 1.0f }, { 15000, 0.98f }, { 25000, 0.98f * (1.0f + 3.0e-7f) }, { 35000, 0.98f * (1.0f - 3.0e-7f) } }) });
    // The plain scan reports a maximum at lag 0 as index -1, which the chart range below clamps to
    // 0.
    cases.push_back ({ "maximum at lag 0", withReturns (40000, 0.001f, { { 0, 1.0f }, { 20000, 0.5f } }) });
    // 29900 + 200 runs past the 30000 samples, so the return is cut.
    cases.push_back ({ "a return cut by the end", withReturns (30000, 0.001f, { { 29900, 1.0f } }) });
    auto withNaN = withReturns (60000, 0.01f, { { 31000, 0.2f } });
    withNaN[12345] = std::numeric_limits<float>::quiet_NaN();
    cases.push_back ({ "a non-number", withNaN });
    auto huge = withReturns (60000, 0.01f, { { 31000, 0.2f } });
    huge[44444] = 3.0e30f;
    cases.push_back ({ "a huge value", huge });

    // The largest error seen over all cases, as a fraction of the bound.
    double largestRatio = 0.0;

    for (auto& c : cases)
    {
        const int dataLength = (int) c.data.size();
        // 100 fewer lags than samples, so the last lags sum fewer than 200 products.
        const int n = dataLength - 100;

        CorrelationStatistics::forceMethod (CorrelationStatistics::Method::direct);
        std::vector<float> direct ((size_t) n);
        CorrelationStatistics plain;
        plain.run (pattern.data(), 200, c.data.data(), dataLength, direct.data(), n, true);
        const auto plainCount = plain.countNearPeak (direct.data(), 0.98f);

        CorrelationStatistics::forceMethod (CorrelationStatistics::Method::fast);
        std::vector<float> fast ((size_t) n);
        CorrelationStatistics stats;
        stats.run (pattern.data(), 200, c.data.data(), dataLength, fast.data(), n, true);

        for (int i = 0; i < n; ++i)
        {
            // Lags whose direct sum is not finite, or whose bound is 0, cannot be measured against
            // the bound and are skipped.
            if (! std::isfinite (direct[(size_t) i]) || stats.toleranceAt (i) == 0.0f)
                continue;
            // The error is taken as a fraction of the bound the fast method gives for that lag; a
            // ratio above 1 means the bound was broken.
            const auto ratio = std::abs (fast[(size_t) i] - direct[(size_t) i]) / stats.toleranceAt (i);
            largestRatio = std::max (largestRatio, (double) ratio);
            ASSERT_LE (ratio, 1.0) << c.name << " at lag " << i;
        }

        // The peak, its index and the count must match the direct figures exactly, however the
        // fast sums round.
        EXPECT_EQ (stats.peakIndex, plain.peakIndex) << c.name;
        EXPECT_EQ (std::memcmp (&stats.peak, &plain.peak, sizeof (float)), 0) << c.name;
        EXPECT_EQ (stats.countNearPeak (fast.data(), 0.98f), plainCount) << c.name;

        // Made exact, a range (the chart's) holds the direct sums bit for bit.
        const auto from = std::max (0, plain.peakIndex - 101);
        stats.makeExact (fast.data(), from, from + 200);
        EXPECT_EQ (std::memcmp (fast.data() + from, direct.data() + from, sizeof (float) * (size_t) std::min (200, n - from)), 0) << c.name;
    }

    // The bound is far from tight: rounding stays well below it (a fiftieth of it, measured).
    std::cout << "[          ] largest difference from the direct sums: " << largestRatio << " of the bound\n";
    EXPECT_LT (largestRatio, 0.1);
}
