#pragma once

#include <cstddef>
#include <vector>

/** A channel's correlation with the figures the analysis needs: the maximum magnitude, where
    it first occurs, the sum, and how many values come close to the maximum.

    The correlation is computed in chunks of lags, and each chunk's figures are gathered
    while its values are still in the cache; large correlations share the chunks between two
    threads. The figures are exactly those of the plain loops over the whole correlation:

        peak = |c[0]|, peakIndex = -1;
        for i = 1 ... n - 1: if |c[i]| > peak: peak = |c[i]|, peakIndex = i;
        numPeaks = the number of i with |c[i] / peak| > threshold.

    Non-numbers never win a comparison and never count.

    Long correlations are computed fast, chunk by chunk, by FFT (overlap-save): its sums differ
    from the direct ones by rounding only, bounded for each chunk by the sizes of the pattern and
    of the chunk's data. Wherever that could change a figure, the direct sums are taken instead:
    at every lag that could hold the maximum, at every lag close to the threshold of the count,
    at c[0], and over any range asked for with makeExact (the chart). The figures are therefore
    those of the direct sums. A chunk whose data hold a non-number is summed directly. */
class CorrelationStatistics
{
public:
    static constexpr int chunkLength = 4096;

    enum class Method
    {
        direct, // the kernel's sums at every lag
        fast    // FFT, confirmed by direct sums where it matters
    };

    /** Correlations of at least this many multiply-adds are computed fast, unless the kernel's
        straightforward loop is forced (the reference every other way is measured against). */
    static constexpr long long fastThreshold = 1 << 21;

    static Method methodFor (int numLags, int patternLength) noexcept;

    /** For tests and benchmarks: every correlation by this method (message thread; not while an
        analysis runs). */
    static void forceMethod (Method method) noexcept;
    static void clearForcedMethod() noexcept;

    /** Fills c[0 ... n) with the correlation of the pattern against the data (see
        CorrelationKernel) and gathers the figures. */
    void run (const float* pattern, int patternLength, const float* data, int dataLength,
              float* c, int n, bool mayUseSecondThread);

    /** Gathers the figures of values that are already there. */
    void scan (const float* c, int n);

    float peak = 0.0f; // 0 when there are no values
    int peakIndex = -1;
    double sum = 0.0; // signed sum of all values

    /** The number of values whose magnitude divided by the peak exceeds the threshold. Values
        close to the threshold are made exact first (see makeExact). */
    int countNearPeak (float* c, float threshold) noexcept;

    /** The lags in [2, end) where |c| is a local maximum above the threshold (at most maxCount,
        the earliest ones); chunks that hold nothing that high are skipped whole. */
    std::vector<int> localMaximaAbove (const float* c, float threshold, int end, std::size_t maxCount) const;

    /** Replaces the values of c[first ... end) computed fast by the direct sums. */
    void makeExact (float* c, int first, int end) const noexcept;

    /** The largest difference a fast chunk's values may have from the direct sums (0 for chunks
        summed directly). */
    float toleranceAt (int index) const noexcept;

    /** Divides c[first ... end) by the peak. */
    void normalise (float* c, int first, int end) const noexcept;

    /** At most this many envelope values, whatever the number of lags. */
    static constexpr int maxEnvelopeLength = 1000;

    /** The lags per envelope value for n lags: the smallest power of two that keeps the
        envelope within maxEnvelopeLength values. Being a power of two, it divides the chunk
        length or is a multiple of it, so a chunk's envelope values are its own. */
    static int envelopeStepFor (int n) noexcept;

    /** Set before run() or scan(): gather the envelope too (it costs a pass over each chunk
        while it is in the cache). */
    bool gatherEnvelope = false;

    /** The largest magnitude of every envelopeStep lags (the last group may be shorter):
        what a plot of the whole correlation shows, gathered with the other figures. A
        non-number never wins; a group of nothing but non-numbers gives 0. Empty unless
        gathered. */
    std::vector<float> envelope;
    int envelopeStep = 1;

private:
    struct Chunk
    {
        float largest = 0.0f;      // over the chunk, leaving out c[0]
        int first = 0, end = 0;    // the chunk's lags
        float largestOfAll = 0.0f; // over the chunk, c[0] included
        double sum = 0.0;
        float tolerance = 0.0f; // see toleranceAt
    };

    static Chunk scanChunk (const float* c, int first, int end) noexcept;
    void combine (const float* c);
    void confirmPeak (float* c);
    float exactAt (int index) const noexcept;
    void prepareEnvelope();
    void fillEnvelope (const float* c, int first, int end) noexcept;
    void completeEnvelope() noexcept;

    int numValues = 0;
    std::vector<Chunk> chunks;

    // What run() correlated, for the direct sums that confirm the fast ones.
    const float* pattern = nullptr;
    int patternLength = 0;
    const float* data = nullptr;
    int dataLength = 0;
};
