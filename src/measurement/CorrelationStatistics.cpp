#include "measurement/CorrelationStatistics.h"

#include "measurement/CorrelationKernel.h"

#include <algorithm>
#include <cmath>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVANE_SSE 1
#else
#define QUORVANE_SSE 0
#endif

void CorrelationStatistics::run (const float* pattern, int patternLength, const float* data, int dataLength,
                                 float* c, int n, bool mayUseSecondThread)
{
    numValues = std::max (0, n);
    chunks.assign ((size_t) ((numValues + chunkLength - 1) / chunkLength), Chunk {});
    prepareEnvelope();

    const auto work = [&] (int firstChunk, int endChunk) {
        for (int k = firstChunk; k < endChunk; ++k)
        {
            const auto first = k * chunkLength;
            const auto end = std::min (numValues, first + chunkLength);
            CorrelationKernel::correlate (pattern, patternLength, data + first, dataLength - first, c + first,
                                          end - first, false);
            chunks[(size_t) k] = scanChunk (c, first, end);
            fillEnvelope (c, first, end);
        }
    };

    const auto numChunks = (int) chunks.size();
    const bool split = mayUseSecondThread && numChunks >= 2
                    && CorrelationKernel::getActivePath() != CorrelationKernel::Path::scalar
                    && (long long) numValues * patternLength >= CorrelationKernel::multiThreadThreshold
                    && std::thread::hardware_concurrency() >= 2;
    bool helped = false;

    if (split)
    {
        try
        {
            std::thread helper ([&] { work (numChunks / 2, numChunks); });
            helped = true;
            work (0, numChunks / 2);
            helper.join();
        }
        catch (...)
        {
        }
    }

    if (! helped)
        work (0, numChunks);

    combine (c);
    completeEnvelope();
}

void CorrelationStatistics::scan (const float* c, int n)
{
    numValues = std::max (0, n);
    chunks.clear();
    prepareEnvelope();
    for (int first = 0; first < numValues; first += chunkLength)
    {
        const auto end = std::min (numValues, first + chunkLength);
        chunks.push_back (scanChunk (c, first, end));
        fillEnvelope (c, first, end);
    }
    combine (c);
    completeEnvelope();
}

int CorrelationStatistics::envelopeStepFor (int n) noexcept
{
    int step = 1;
    while ((long long) step * maxEnvelopeLength < n)
        step *= 2;
    return step;
}

void CorrelationStatistics::prepareEnvelope()
{
    envelopeStep = envelopeStepFor (numValues);
    envelope.clear();
    if (gatherEnvelope)
        envelope.assign ((size_t) ((numValues + envelopeStep - 1) / envelopeStep), 0.0f);
}

void CorrelationStatistics::fillEnvelope (const float* c, int first, int end) noexcept
{
    // Groups longer than a chunk are put together from the chunks' own largest magnitudes.
    if (envelope.empty() || envelopeStep > chunkLength)
        return;

    for (int group = first; group < end; group += envelopeStep)
    {
        const auto groupEnd = std::min (end, group + envelopeStep);
        float largest = 0.0f;
        int i = group;

#if QUORVANE_SSE
        // Four independent maxima: the loop is bound by the latency of the comparisons.
        if (groupEnd - group >= 16)
        {
            const __m128 signMask = _mm_set1_ps (-0.0f);
            __m128 m0 = _mm_setzero_ps(), m1 = m0, m2 = m0, m3 = m0;
            for (; i + 16 <= groupEnd; i += 16)
            {
                m0 = _mm_max_ps (_mm_andnot_ps (signMask, _mm_loadu_ps (c + i)), m0);
                m1 = _mm_max_ps (_mm_andnot_ps (signMask, _mm_loadu_ps (c + i + 4)), m1);
                m2 = _mm_max_ps (_mm_andnot_ps (signMask, _mm_loadu_ps (c + i + 8)), m2);
                m3 = _mm_max_ps (_mm_andnot_ps (signMask, _mm_loadu_ps (c + i + 12)), m3);
            }
            float lanes[4];
            _mm_storeu_ps (lanes, _mm_max_ps (_mm_max_ps (m0, m1), _mm_max_ps (m2, m3)));
            for (auto x : lanes)
                largest = std::max (largest, x);
        }
#endif

        for (; i < groupEnd; ++i)
            if (std::abs (c[i]) > largest)
                largest = std::abs (c[i]);

        envelope[(size_t) (group / envelopeStep)] = largest;
    }
}

void CorrelationStatistics::completeEnvelope() noexcept
{
    if (envelope.empty() || envelopeStep <= chunkLength)
        return;

    const auto chunksPerGroup = envelopeStep / chunkLength;
    for (size_t k = 0; k < chunks.size(); ++k)
    {
        auto& value = envelope[k / (size_t) chunksPerGroup];
        value = std::max (value, chunks[k].largestOfAll);
    }
}

CorrelationStatistics::Chunk CorrelationStatistics::scanChunk (const float* c, int first, int end) noexcept
{
    Chunk chunk;
    int i = std::max (first, 1);

#if QUORVANE_SSE
    const __m128 signMask = _mm_set1_ps (-0.0f);
    __m128 m0 = _mm_setzero_ps(), m1 = m0;
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;

    for (; i + 8 <= end; i += 8)
    {
        const __m128 a = _mm_loadu_ps (c + i);
        const __m128 b = _mm_loadu_ps (c + i + 4);
        m0 = _mm_max_ps (_mm_andnot_ps (signMask, a), m0); // a non-number in a loses to m0
        m1 = _mm_max_ps (_mm_andnot_ps (signMask, b), m1);
        s0 = _mm_add_pd (s0, _mm_cvtps_pd (a));
        s1 = _mm_add_pd (s1, _mm_cvtps_pd (_mm_movehl_ps (a, a)));
        s2 = _mm_add_pd (s2, _mm_cvtps_pd (b));
        s3 = _mm_add_pd (s3, _mm_cvtps_pd (_mm_movehl_ps (b, b)));
    }

    float lanes[8];
    _mm_storeu_ps (lanes, m0);
    _mm_storeu_ps (lanes + 4, m1);
    for (auto x : lanes)
        if (x > chunk.largest)
            chunk.largest = x;

    double sums[8];
    _mm_storeu_pd (sums, s0);
    _mm_storeu_pd (sums + 2, s1);
    _mm_storeu_pd (sums + 4, s2);
    _mm_storeu_pd (sums + 6, s3);
    for (auto x : sums)
        chunk.sum += x;
#endif

    for (; i < end; ++i)
    {
        const auto magnitude = std::abs (c[i]);
        if (magnitude > chunk.largest)
            chunk.largest = magnitude;
        chunk.sum += c[i];
    }

    // The first index holding the largest magnitude, found while the chunk is in the cache.
    if (chunk.largest > 0.0f)
    {
        for (int k = std::max (first, 1); k < end; ++k)
        {
            if (std::abs (c[k]) == chunk.largest)
            {
                chunk.largestIndex = k;
                break;
            }
        }
    }

    chunk.largestOfAll = chunk.largest;
    if (first == 0 && end > 0)
    {
        chunk.sum += c[0];
        if (std::abs (c[0]) > chunk.largestOfAll)
            chunk.largestOfAll = std::abs (c[0]);
    }

    return chunk;
}

void CorrelationStatistics::combine (const float* c)
{
    peak = 0.0f;
    peakIndex = -1;
    sum = 0.0;

    if (numValues == 0)
        return;

    // Strictly greater keeps the earliest chunk, as the plain loop keeps the earliest index.
    float largest = 0.0f;
    int largestIndex = -1;
    for (auto& chunk : chunks)
    {
        sum += chunk.sum;
        if (chunk.largest > largest)
        {
            largest = chunk.largest;
            largestIndex = chunk.largestIndex;
        }
    }

    const auto first = std::abs (c[0]);
    if (largest > first)
    {
        peak = largest;
        peakIndex = largestIndex;
    }
    else
    {
        peak = first;
    }
}

int CorrelationStatistics::countNearPeak (const float* c, float threshold) const noexcept
{
    // Division rounds monotonically, so a chunk whose largest magnitude doesn't make it
    // past the threshold holds no value that does.
    int count = 0;
    for (size_t k = 0; k < chunks.size(); ++k)
    {
        if (! (chunks[k].largestOfAll / peak > threshold))
            continue;

        const auto first = (int) k * chunkLength;
        const auto end = std::min (numValues, first + chunkLength);
        for (int i = first; i < end; ++i)
            if (std::abs (c[i] / peak) > threshold)
                ++count;
    }
    return count;
}

void CorrelationStatistics::normalise (float* c, int first, int end) const noexcept
{
    // Division, not multiplication by the reciprocal: the maximum must come out as exactly 1.
    for (int i = std::max (0, first); i < std::min (end, numValues); ++i)
        c[i] /= peak;
}
