#pragma once

#include <vector>

/** A channel's correlation with the figures the analysis needs: the maximum magnitude, where
    it first occurs, the sum, and how many values come close to the maximum.

    The correlation is computed in chunks of lags, and each chunk's figures are gathered
    while its values are still in the cache; large correlations share the chunks between two
    threads. The figures are exactly those of the plain loops over the whole correlation:

        peak = |c[0]|, peakIndex = -1;
        for i = 1 ... n - 1: if |c[i]| > peak: peak = |c[i]|, peakIndex = i;
        numPeaks = the number of i with |c[i] / peak| > threshold.

    Non-numbers never win a comparison and never count. */
class CorrelationStatistics
{
public:
    static constexpr int chunkLength = 4096;

    /** Fills c[0 ... n) with the correlation of the pattern against the data (see
        CorrelationKernel) and gathers the figures. */
    void run (const float* pattern, int patternLength, const float* data, int dataLength,
              float* c, int n, bool mayUseSecondThread);

    /** Gathers the figures of values that are already there. */
    void scan (const float* c, int n);

    float peak = 0.0f; // 0 when there are no values
    int peakIndex = -1;
    double sum = 0.0; // signed sum of all values

    /** The number of values whose magnitude divided by the peak exceeds the threshold. */
    int countNearPeak (const float* c, float threshold) const noexcept;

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
        int largestIndex = -1;     // first index of it
        float largestOfAll = 0.0f; // over the chunk, c[0] included
        double sum = 0.0;
    };

    static Chunk scanChunk (const float* c, int first, int end) noexcept;
    void combine (const float* c);
    void prepareEnvelope();
    void fillEnvelope (const float* c, int first, int end) noexcept;
    void completeEnvelope() noexcept;

    int numValues = 0;
    std::vector<Chunk> chunks;
};
