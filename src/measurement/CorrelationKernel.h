#pragma once

#include <vector>

/** The cross-correlation at the heart of the analysis:

        out[i] = sum over j = 0 ... patternLength - 1 of pattern[j] * data[i + j],
                 for i = 0 ... numLags - 1, leaving out the terms with i + j >= dataLength,

    each sum accumulated in single precision in increasing j, multiply then add, never fused.

    Every code path computes bit-identical sums: the vector paths work across lags (each
    vector lane is one lag with its own accumulator, in the same order as the plain loop) and
    keep blocks of accumulators in registers. The widest path the processor supports is
    picked at run time; the build itself targets baseline x86-64. Large correlations are
    split over two threads by lag ranges, which doesn't change any sum. */
class CorrelationKernel
{
public:
    enum class Path
    {
        scalar, // the straightforward loop, one lag at a time, one thread
        sse,    // 4 lanes, baseline x86-64
        avx,    // 8 lanes
        avx512  // 16 lanes
    };

    static void correlate (const float* pattern, int patternLength,
                           const float* data, int dataLength,
                           float* out, int numLags, bool mayUseSecondThread = true);

    /** Same, on a given path (an unavailable one falls back to the plain loop). */
    static void correlate (Path path, const float* pattern, int patternLength,
                           const float* data, int dataLength,
                           float* out, int numLags, bool mayUseSecondThread = true);

    static bool isAvailable (Path path) noexcept;
    static std::vector<Path> availablePaths();
    static Path bestAvailablePath() noexcept;
    static const char* getName (Path path) noexcept;

    /** The path correlate() uses: the best available one unless a test or benchmark forces
        another (message thread; not meant to change while an analysis runs). */
    static Path getActivePath() noexcept;
    static void forcePath (Path path) noexcept;
    static void clearForcedPath() noexcept;

    /** Correlations with at least this many multiply-adds use a second thread. */
    static constexpr long long multiThreadThreshold = 4 * 1000 * 1000;
};
