#include "measurement/CorrelationStatistics.h"

#include "measurement/CorrelationKernel.h"
#include "measurement/RealFft.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVANE_SSE 1
#else
#define QUORVANE_SSE 0
#endif

namespace
{
std::atomic<int> forcedMethod { -1 };

// Each transform gives fftSize - (pattern length - 1) lags.
constexpr int fftSize = 8192;

/** A bound on the difference between a fast chunk's values and the direct sums: both differ
    from the exact sums by rounding, the FFT by far less than eps * log2 (n) * |pattern| * |data|
    (its error grows with the logarithm of the size), the direct sum by at most
    m * eps * |pattern| * |data| (m terms). Measured on noise, tones and pulses, the actual
    differences stay below a thousandth of this. */
float toleranceFor (double patternNorm, double dataNorm, int patternLength) noexcept
{
    constexpr double eps = std::numeric_limits<float>::epsilon();
    return (float) ((8.0 * 13.0 + patternLength) * eps * patternNorm * dataNorm);
}

/** Per thread: the transform's buffers. */
struct FftWork
{
    FftWork() : input (RealFft::allocateReal (fftSize)), spectrum (RealFft::allocateComplex (fftSize / 2 + 1)), output (RealFft::allocateReal (fftSize)) {}

    RealFft::Buffer<float> input;
    RealFft::Buffer<std::complex<float>> spectrum;
    RealFft::Buffer<float> output;
};
} // namespace

CorrelationStatistics::Method CorrelationStatistics::methodFor (int numLags, int m) noexcept
{
    const auto forced = forcedMethod.load();
    if (forced >= 0)
        return (Method) forced;

    if (CorrelationKernel::getActivePath() == CorrelationKernel::Path::scalar)
        return Method::direct;

    return (long long) numLags * m >= fastThreshold && m < fftSize / 2 ? Method::fast : Method::direct;
}

void CorrelationStatistics::forceMethod (Method method) noexcept { forcedMethod = (int) method; }
void CorrelationStatistics::clearForcedMethod() noexcept { forcedMethod = -1; }

void CorrelationStatistics::run (const float* patternToUse, int m, const float* dataToUse, int length,
                                 float* c, int n, bool mayUseSecondThread)
{
    pattern = patternToUse;
    patternLength = m;
    data = dataToUse;
    dataLength = length;
    numValues = std::max (0, n);
    chunks.assign ((size_t) ((numValues + chunkLength - 1) / chunkLength), Chunk {});
    prepareEnvelope();

    const auto method = m < fftSize / 2 ? methodFor (numValues, m) : Method::direct;
    const RealFft* fft = method == Method::fast ? &RealFft::forSize (fftSize) : nullptr;
    const auto numChunks = (int) chunks.size();

    // Work shared by two threads when it pays: each takes half of the items.
    const auto shared = [&] (int numItems, long long cost, const std::function<void (int, int)>& work) {
        const bool split = mayUseSecondThread && numItems >= 2
                        && CorrelationKernel::getActivePath() != CorrelationKernel::Path::scalar
                        && cost >= CorrelationKernel::multiThreadThreshold && std::thread::hardware_concurrency() >= 2;
        if (split)
        {
            try
            {
                std::thread helper ([&] { work (numItems / 2, numItems); });
                work (0, numItems / 2);
                helper.join();
                return;
            }
            catch (...)
            {
            }
        }
        work (0, numItems);
    };

    if (fft == nullptr)
    {
        shared (numChunks, (long long) numValues * m, [&] (int firstChunk, int endChunk) {
            for (int k = firstChunk; k < endChunk; ++k)
            {
                const auto first = k * chunkLength;
                const auto end = std::min (numValues, first + chunkLength);
                CorrelationKernel::correlate (pattern, m, data + first, dataLength - first, c + first, end - first, false);
                chunks[(size_t) k] = scanChunk (c, first, end);
                fillEnvelope (c, first, end);
            }
        });

        combine (c);
        completeEnvelope();
        return;
    }

    // The pattern's spectrum, conjugated and scaled by 1 / n: multiplying by it correlates.
    auto patternSpectrum = RealFft::allocateComplex (fftSize / 2 + 1);
    double patternNorm = 0.0;
    {
        auto padded = RealFft::allocateReal (fftSize);
        for (int j = 0; j < m; ++j)
        {
            padded[(size_t) j] = pattern[j] / (float) fftSize;
            patternNorm += (double) pattern[j] * pattern[j];
        }
        fft->forward (padded.get(), patternSpectrum.get());
        for (int k = 0; k <= fftSize / 2; ++k)
            patternSpectrum[(size_t) k] = std::conj (patternSpectrum[(size_t) k]);
        patternNorm = std::sqrt (patternNorm);
    }

    // Overlap-save: each transform of fftSize samples gives blockLags whole lags.
    const auto blockLags = fftSize - (m - 1);
    const auto numBlocks = (numValues + blockLags - 1) / blockLags;
    std::vector<float> blockTolerance ((size_t) numBlocks, 0.0f);

    const auto computeBlock = [&] (int b, int first, int end, FftWork& buffers) {
        // The block's data, silence past the end (the direct sums leave those terms out).
        auto* in = buffers.input.get();
        const auto available = std::clamp (dataLength - first, 0, fftSize);
        std::copy (data + first, data + first + available, in);
        std::fill (in + available, in + fftSize, 0.0f);

        float partial[8] = {};
        for (int i = 0; i + 8 <= fftSize; i += 8)
            for (int k = 0; k < 8; ++k)
                partial[k] += in[i + k] * in[i + k];
        double energy = 0.0;
        for (auto x : partial)
            energy += x;

        // A non-number or an overflow would spread over the whole block: those blocks are summed
        // directly, where it stays at the lags it reaches.
        if (! (std::isfinite (energy) && energy < 1.0e30))
        {
            CorrelationKernel::correlate (pattern, m, data + first, dataLength - first, c + first, end - first, false);
            return;
        }

        fft->forward (in, buffers.spectrum.get());

        // The product written out: std::complex's operator checks every product for
        // infinities, which keeps the loop from being vectorised (and the data are finite).
        auto* spectrum = reinterpret_cast<float*> (buffers.spectrum.get());
        const auto* p = reinterpret_cast<const float*> (patternSpectrum.get());
        for (int k = 0; k <= fftSize / 2; ++k)
        {
            const auto re = spectrum[2 * k] * p[2 * k] - spectrum[2 * k + 1] * p[2 * k + 1];
            const auto im = spectrum[2 * k] * p[2 * k + 1] + spectrum[2 * k + 1] * p[2 * k];
            spectrum[2 * k] = re;
            spectrum[2 * k + 1] = im;
        }

        fft->inverse (buffers.spectrum.get(), buffers.output.get());
        std::copy (buffers.output.get(), buffers.output.get() + (end - first), c + first);
        blockTolerance[(size_t) b] = toleranceFor (patternNorm, std::sqrt (energy), m);
    };

    // Each chunk is scanned as soon as a thread has written all of its lags, while they are in
    // the cache; the few that straddle the two threads' halves afterwards.
    std::vector<char> scanned ((size_t) numChunks, 0);
    const auto scan = [&] (int k) {
        const auto first = k * chunkLength;
        const auto end = std::min (numValues, first + chunkLength);
        chunks[(size_t) k] = scanChunk (c, first, end);
        for (int b = first / blockLags; b <= (end - 1) / blockLags; ++b)
            chunks[(size_t) k].tolerance = std::max (chunks[(size_t) k].tolerance, blockTolerance[(size_t) b]);
        fillEnvelope (c, first, end);
        scanned[(size_t) k] = 1;
    };

    shared (numBlocks, (long long) numValues * 32, [&] (int firstBlock, int endBlock) {
        FftWork buffers;
        int nextChunk = (firstBlock * blockLags + chunkLength - 1) / chunkLength;

        for (int b = firstBlock; b < endBlock; ++b)
        {
            const auto first = b * blockLags;
            const auto end = std::min (numValues, first + blockLags);
            computeBlock (b, first, end, buffers);

            for (; nextChunk < numChunks && std::min (numValues, (nextChunk + 1) * chunkLength) <= end; ++nextChunk)
                scan (nextChunk);
        }
    });

    for (int k = 0; k < numChunks; ++k)
        if (! scanned[(size_t) k])
            scan (k);

    confirmPeak (c);
    completeEnvelope();
}

float CorrelationStatistics::exactAt (int index) const noexcept
{
    float value = 0.0f;
    CorrelationKernel::correlate (pattern, patternLength, data + index, dataLength - index, &value, 1, false);
    return value;
}

float CorrelationStatistics::toleranceAt (int index) const noexcept
{
    const auto k = (size_t) (index / chunkLength);
    return k < chunks.size() ? chunks[k].tolerance : 0.0f;
}

void CorrelationStatistics::makeExact (float* c, int first, int end) const noexcept
{
    for (int i = std::max (0, first); i < std::min (end, numValues); ++i)
        if (toleranceAt (i) > 0.0f)
            c[i] = exactAt (i);
}

void CorrelationStatistics::confirmPeak (float* c)
{
    // c[0] decides whether the maximum counts at all: always the direct sum.
    if (numValues > 0 && chunks[0].tolerance > 0.0f)
    {
        c[0] = exactAt (0);
        const auto t = chunks[0].tolerance;
        chunks[0] = scanChunk (c, 0, std::min (numValues, chunkLength));
        chunks[0].tolerance = t;
        fillEnvelope (c, 0, std::min (numValues, chunkLength));
    }

    float largest = 0.0f, tolerance = 0.0f;
    for (auto& chunk : chunks)
    {
        largest = std::max (largest, chunk.largest);
        tolerance = std::max (tolerance, chunk.tolerance);
    }

    // Every value that could be the maximum, as a direct sum: a value more than two tolerances
    // below the largest fast one is below the direct sum at the largest one's lag.
    const auto floor = largest - 2.0f * tolerance;
    if (tolerance > 0.0f && largest > 0.0f)
    {
        for (size_t k = 0; k < chunks.size(); ++k)
        {
            if (chunks[k].tolerance <= 0.0f || ! (chunks[k].largest >= floor))
                continue;

            const auto first = std::max (1, (int) k * chunkLength);
            const auto end = std::min (numValues, (int) (k + 1) * chunkLength);
            for (int i = first; i < end; ++i)
                if (std::abs (c[i]) >= floor)
                    c[i] = exactAt (i);

            const auto t = chunks[k].tolerance;
            const auto chunkSum = chunks[k].sum;
            chunks[k] = scanChunk (c, (int) k * chunkLength, end);
            chunks[k].tolerance = t;
            chunks[k].sum = chunkSum;
            fillEnvelope (c, (int) k * chunkLength, end); // the plot's peak is the direct sum too
        }
    }

    combine (c);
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

    chunk.first = first;
    chunk.end = end;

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
    const Chunk* winner = nullptr;
    for (auto& chunk : chunks)
    {
        sum += chunk.sum;
        if (chunk.largest > largest)
        {
            largest = chunk.largest;
            winner = &chunk;
        }
    }

    // The first index holding the largest magnitude: looked for in the one chunk that holds it.
    int largestIndex = -1;
    if (winner != nullptr)
    {
        for (int k = std::max (winner->first, 1); k < winner->end; ++k)
        {
            if (std::abs (c[k]) == largest)
            {
                largestIndex = k;
                break;
            }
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

int CorrelationStatistics::countNearPeak (float* c, float threshold) noexcept
{
    // Division rounds monotonically, so a chunk whose largest magnitude doesn't make it
    // past the threshold holds no value that does (a fast chunk's values may still be off by
    // its tolerance). A fast value that close to the threshold is made exact first.
    int count = 0;
    for (size_t k = 0; k < chunks.size(); ++k)
    {
        const auto tolerance = chunks[k].tolerance;
        const auto margin = tolerance > 0.0f ? tolerance + 1.0e-6f * peak : 0.0f;

        if (! ((chunks[k].largestOfAll + margin) / peak > threshold))
            continue;

        const auto first = (int) k * chunkLength;
        const auto end = std::min (numValues, first + chunkLength);
        for (int i = first; i < end; ++i)
        {
            if (margin > 0.0f && std::abs (std::abs (c[i]) - threshold * peak) <= margin)
                c[i] = exactAt (i);

            if (std::abs (c[i] / peak) > threshold)
                ++count;
        }
    }
    return count;
}

std::vector<int> CorrelationStatistics::localMaximaAbove (const float* c, float threshold, int end, size_t maxCount) const
{
    std::vector<int> found;
    end = std::min (end, numValues - 1);

    for (size_t k = 0; k < chunks.size() && found.size() < maxCount; ++k)
    {
        const auto first = std::max (2, (int) k * chunkLength);
        const auto last = std::min (end, (int) (k + 1) * chunkLength);
        if (first >= last)
        {
            if (first >= end)
                break;
            continue;
        }

        if (! (chunks[k].largestOfAll > threshold))
            continue;

        for (int i = first; i < last && found.size() < maxCount; ++i)
        {
            const auto m = std::abs (c[i]);
            if (m > threshold && m >= std::abs (c[i - 1]) && m >= std::abs (c[i + 1]))
                found.push_back (i);
        }
    }

    return found;
}

void CorrelationStatistics::normalise (float* c, int first, int end) const noexcept
{
    // Division, not multiplication by the reciprocal: the maximum must come out as exactly 1.
    for (int i = std::max (0, first); i < std::min (end, numValues); ++i)
        c[i] /= peak;
}
