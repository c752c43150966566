/*
 * Fills out[i] with the sum over j of pattern[j] * data[i + j] for lags 0 to numLags - 1, using a
 * scalar loop or SSE, AVX or AVX-512 code chosen by CPU support or by a forced choice. correlate
 * sends every lag whose sum has all its terms to the chosen path, sometimes split across two
 * threads, and leaves the shorter sums at the end of the data to the scalar loop. Each vector path
 * computes large blocks of lags in registers and hands what is left to a narrower path: AVX-512
 * and AVX to SSE, SSE to the scalar loop. The forced choice sits in one atomic that every caller
 * reads.
 */
#include "measurement/CorrelationKernel.h"

#include <algorithm>
#include <atomic>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#define QUORVANE_X86 1
#include <immintrin.h>
#else
#define QUORVANE_X86 0
#endif

// Bit-identity with the straightforward loop rests on two things: each lag's sum is built in
// the same order (increasing j), and every step is a rounded multiply followed by a rounded
// add. Baseline x86-64 and AVX have no fused multiply-add, so nothing can be contracted there;
// the AVX-512 path (whose instruction set has FMA) uses the explicitly rounded intrinsics,
// which the compiler treats as opaque operations and never fuses.

namespace
{
// The straightforward loop, for lags [first, last): it also handles the lags near the end of
// the data, whose sums have fewer terms.
void scalarLags (const float* pattern, int m, const float* data, int dataLength, float* out, int first, int last)
{
    for (int i = first; i < last; ++i)
    {
        // Near the end of the data the sum is cut short: with m = 200 and dataLength = 1000, lag
        // 850 has 150 terms. A lag at or past dataLength gets no terms and is written as 0.
        const int terms = std::min (m, dataLength - i);
        float sum = 0.0f;

        for (int j = 0; j < terms; ++j)
            sum += pattern[j] * data[i + j];

        out[i] = sum;
    }
}

using LagRangeFunction = void (*) (const float*, int, const float*, int, float*, int, int);

#if QUORVANE_X86
// The vector paths below require every lag in [first, last) to have all m terms.

void sseLags (const float* pattern, int m, const float* data, int dataLength, float* out, int first, int last)
{
    int i = first;

    // Eight 4-wide accumulators cover 32 lags. Each pattern value is broadcast once and multiplied
    // by eight loads at consecutive offsets, so lane k accumulates pattern[j] * data[i + k + j] in
    // increasing j, as the scalar loop does.
    for (; i + 32 <= last; i += 32)
    {
        __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        const float* q = data + i;

        for (int j = 0; j < m; ++j, ++q)
        {
            const __m128 p = _mm_set1_ps (pattern[j]);
            a0 = _mm_add_ps (a0, _mm_mul_ps (p, _mm_loadu_ps (q)));
            a1 = _mm_add_ps (a1, _mm_mul_ps (p, _mm_loadu_ps (q + 4)));
            a2 = _mm_add_ps (a2, _mm_mul_ps (p, _mm_loadu_ps (q + 8)));
            a3 = _mm_add_ps (a3, _mm_mul_ps (p, _mm_loadu_ps (q + 12)));
            a4 = _mm_add_ps (a4, _mm_mul_ps (p, _mm_loadu_ps (q + 16)));
            a5 = _mm_add_ps (a5, _mm_mul_ps (p, _mm_loadu_ps (q + 20)));
            a6 = _mm_add_ps (a6, _mm_mul_ps (p, _mm_loadu_ps (q + 24)));
            a7 = _mm_add_ps (a7, _mm_mul_ps (p, _mm_loadu_ps (q + 28)));
        }

        _mm_storeu_ps (out + i, a0);
        _mm_storeu_ps (out + i + 4, a1);
        _mm_storeu_ps (out + i + 8, a2);
        _mm_storeu_ps (out + i + 12, a3);
        _mm_storeu_ps (out + i + 16, a4);
        _mm_storeu_ps (out + i + 20, a5);
        _mm_storeu_ps (out + i + 24, a6);
        _mm_storeu_ps (out + i + 28, a7);
    }

    // Leftover lags in steps of 4: for lags 0 to 44, one block covers 0 to 31, three steps cover
    // 32 to 43, and lag 44 goes to the scalar loop.
    for (; i + 4 <= last; i += 4)
    {
        __m128 a = _mm_setzero_ps();
        for (int j = 0; j < m; ++j)
            a = _mm_add_ps (a, _mm_mul_ps (_mm_set1_ps (pattern[j]), _mm_loadu_ps (data + i + j)));
        _mm_storeu_ps (out + i, a);
    }

    // Fewer than 4 lags remain; under this path's precondition each still has all m terms.
    scalarLags (pattern, m, data, dataLength, out, i, last);
}

__attribute__ ((target ("avx"))) void avxLags (const float* pattern, int m, const float* data, int dataLength, float* out, int first, int last)
{
    int i = first;

    // The same scheme with 8-wide registers, 64 lags per block.
    for (; i + 64 <= last; i += 64)
    {
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        const float* q = data + i;

        for (int j = 0; j < m; ++j, ++q)
        {
            const __m256 p = _mm256_broadcast_ss (pattern + j);
            a0 = _mm256_add_ps (a0, _mm256_mul_ps (p, _mm256_loadu_ps (q)));
            a1 = _mm256_add_ps (a1, _mm256_mul_ps (p, _mm256_loadu_ps (q + 8)));
            a2 = _mm256_add_ps (a2, _mm256_mul_ps (p, _mm256_loadu_ps (q + 16)));
            a3 = _mm256_add_ps (a3, _mm256_mul_ps (p, _mm256_loadu_ps (q + 24)));
            a4 = _mm256_add_ps (a4, _mm256_mul_ps (p, _mm256_loadu_ps (q + 32)));
            a5 = _mm256_add_ps (a5, _mm256_mul_ps (p, _mm256_loadu_ps (q + 40)));
            a6 = _mm256_add_ps (a6, _mm256_mul_ps (p, _mm256_loadu_ps (q + 48)));
            a7 = _mm256_add_ps (a7, _mm256_mul_ps (p, _mm256_loadu_ps (q + 56)));
        }

        _mm256_storeu_ps (out + i, a0);
        _mm256_storeu_ps (out + i + 8, a1);
        _mm256_storeu_ps (out + i + 16, a2);
        _mm256_storeu_ps (out + i + 24, a3);
        _mm256_storeu_ps (out + i + 32, a4);
        _mm256_storeu_ps (out + i + 40, a5);
        _mm256_storeu_ps (out + i + 48, a6);
        _mm256_storeu_ps (out + i + 56, a7);
    }

    for (; i + 8 <= last; i += 8)
    {
        __m256 a = _mm256_setzero_ps();
        for (int j = 0; j < m; ++j)
            a = _mm256_add_ps (a, _mm256_mul_ps (_mm256_broadcast_ss (pattern + j), _mm256_loadu_ps (data + i + j)));
        _mm256_storeu_ps (out + i, a);
    }

    // Clears the upper register halves before the SSE code runs, which avoids the AVX-to-SSE
    // transition penalty; the remaining fewer than 8 lags go through SSE's 4-lag steps and then
    // the scalar loop.
    _mm256_zeroupper();
    sseLags (pattern, m, data, dataLength, out, i, last);
}

// The explicitly rounded, fully masked forms: opaque to the compiler, so never fused.
#define QV_ROUND (_MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)
#define QV_MUL_ADD_512(acc, p, d) \
    _mm512_mask_add_round_ps (acc, (__mmask16) 0xffff, acc, _mm512_mask_mul_round_ps (p, (__mmask16) 0xffff, p, d, QV_ROUND), QV_ROUND)

__attribute__ ((target ("avx512f"))) void avx512Lags (const float* pattern, int m, const float* data, int dataLength, float* out, int first, int last)
{
    int i = first;

    // 128 lags per block with 16-wide registers.
    for (; i + 128 <= last; i += 128)
    {
        __m512 a0 = _mm512_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        const float* q = data + i;

        for (int j = 0; j < m; ++j, ++q)
        {
            const __m512 p = _mm512_set1_ps (pattern[j]);
            a0 = QV_MUL_ADD_512 (a0, p, _mm512_loadu_ps (q));
            a1 = QV_MUL_ADD_512 (a1, p, _mm512_loadu_ps (q + 16));
            a2 = QV_MUL_ADD_512 (a2, p, _mm512_loadu_ps (q + 32));
            a3 = QV_MUL_ADD_512 (a3, p, _mm512_loadu_ps (q + 48));
            a4 = QV_MUL_ADD_512 (a4, p, _mm512_loadu_ps (q + 64));
            a5 = QV_MUL_ADD_512 (a5, p, _mm512_loadu_ps (q + 80));
            a6 = QV_MUL_ADD_512 (a6, p, _mm512_loadu_ps (q + 96));
            a7 = QV_MUL_ADD_512 (a7, p, _mm512_loadu_ps (q + 112));
        }

        _mm512_storeu_ps (out + i, a0);
        _mm512_storeu_ps (out + i + 16, a1);
        _mm512_storeu_ps (out + i + 32, a2);
        _mm512_storeu_ps (out + i + 48, a3);
        _mm512_storeu_ps (out + i + 64, a4);
        _mm512_storeu_ps (out + i + 80, a5);
        _mm512_storeu_ps (out + i + 96, a6);
        _mm512_storeu_ps (out + i + 112, a7);
    }

    // Leftover lags in steps of 16; fewer than 16 then pass to SSE, not to AVX.
    for (; i + 16 <= last; i += 16)
    {
        __m512 a = _mm512_setzero_ps();
        for (int j = 0; j < m; ++j)
        {
            const __m512 p = _mm512_set1_ps (pattern[j]);
            a = QV_MUL_ADD_512 (a, p, _mm512_loadu_ps (data + i + j));
        }
        _mm512_storeu_ps (out + i, a);
    }

    _mm256_zeroupper();
    sseLags (pattern, m, data, dataLength, out, i, last);
}

#undef QV_MUL_ADD_512
#undef QV_ROUND

// Reports scalar and SSE without a check; AVX and AVX-512 depend on what the running CPU supports.
bool cpuHas (CorrelationKernel::Path path) noexcept
{
    // The CPU feature data has to be initialised before __builtin_cpu_supports reads it.
    __builtin_cpu_init();

    switch (path)
    {
        case CorrelationKernel::Path::scalar:
        case CorrelationKernel::Path::sse: return true;
        case CorrelationKernel::Path::avx: return __builtin_cpu_supports ("avx");
        case CorrelationKernel::Path::avx512: return __builtin_cpu_supports ("avx512f");
    }
    return false;
}
#else
// Without x86 intrinsics only the scalar loop is compiled, so only it is reported available.
bool cpuHas (CorrelationKernel::Path path) noexcept
{
    return path == CorrelationKernel::Path::scalar;
}
#endif

LagRangeFunction functionFor (CorrelationKernel::Path path) noexcept
{
#if QUORVANE_X86
    switch (path)
    {
        case CorrelationKernel::Path::scalar: return scalarLags;
        case CorrelationKernel::Path::sse: return sseLags;
        case CorrelationKernel::Path::avx: return avxLags;
        case CorrelationKernel::Path::avx512: return avx512Lags;
    }
#else
    (void) path;
#endif
    // On non-x86 builds every path maps to the scalar loop.
    return scalarLags;
}

// -1 means no forced path; otherwise it holds a Path as an int.
std::atomic<int> forcedPath { -1 };
} // namespace

bool CorrelationKernel::isAvailable (Path path) noexcept
{
    // Probed once, on the first call. Indexing by (int) path assumes scalar, sse, avx and avx512
    // take the values 0 to 3 in that order.
    static const bool available[] = { cpuHas (Path::scalar), cpuHas (Path::sse), cpuHas (Path::avx), cpuHas (Path::avx512) };
    return available[(int) path];
}

std::vector<CorrelationKernel::Path> CorrelationKernel::availablePaths()
{
    std::vector<Path> paths;
    for (auto p : { Path::scalar, Path::sse, Path::avx, Path::avx512 })
        if (isAvailable (p))
            paths.push_back (p);
    return paths;
}

CorrelationKernel::Path CorrelationKernel::bestAvailablePath() noexcept
{
    // Widest first; scalar only when none of these is available.
    for (auto p : { Path::avx512, Path::avx, Path::sse })
        if (isAvailable (p))
            return p;
    return Path::scalar;
}

const char* CorrelationKernel::getName (Path path) noexcept
{
    switch (path)
    {
        case Path::scalar: return "scalar";
        case Path::sse: return "SSE";
        case Path::avx: return "AVX";
        case Path::avx512: return "AVX-512";
    }
    return "";
}

CorrelationKernel::Path CorrelationKernel::getActivePath() noexcept
{
    const auto forced = forcedPath.load();
    // A forced path is returned even when the CPU lacks it; correlate then falls back to scalar.
    return forced >= 0 ? (Path) forced : bestAvailablePath();
}

void CorrelationKernel::forcePath (Path path) noexcept { forcedPath = (int) path; }
void CorrelationKernel::clearForcedPath() noexcept { forcedPath = -1; }

void CorrelationKernel::correlate (const float* pattern, int patternLength, const float* data, int dataLength,
                                   float* out, int numLags, bool mayUseSecondThread)
{
    correlate (getActivePath(), pattern, patternLength, data, dataLength, out, numLags, mayUseSecondThread);
}

void CorrelationKernel::correlate (Path path, const float* pattern, int patternLength, const float* data,
                                   int dataLength, float* out, int numLags, bool mayUseSecondThread)
{
    // Nothing is written to out when there are no lags.
    if (numLags <= 0)
        return;

    // An unavailable path, forced or requested, becomes scalar, so unsupported instructions are
    // never executed.
    if (! isAvailable (path))
        path = Path::scalar;

    // Lags whose sums have all patternLength terms go to the chosen path; the few at the end
    // of the data, whose sums are cut short, to the straightforward loop.
    const int fullLags = std::clamp (dataLength - patternLength + 1, 0, numLags);
    // With dataLength 1000 and patternLength 200, 801 lags have all terms: for numLags 900 the
    // last 99 go to the scalar tail, for numLags 500 all 500 take the chosen path. Data shorter
    // than the pattern gives 0 full lags.
    const auto lagRange = functionFor (path);

    // Only vector paths split, and only when the work, lags times terms, reaches
    // multiThreadThreshold and the machine reports at least two hardware threads.
    const bool split = mayUseSecondThread && path != Path::scalar
                    && (long long) fullLags * patternLength >= multiThreadThreshold
                    && std::thread::hardware_concurrency() >= 2;

    if (split)
    {
        // Block-aligned halves keep both threads on their register-blocked loops.
        const int middle = (fullLags / 2) & ~127;
        // Set only after the helper thread has started, so it tells whether the helper owns the
        // upper half.
        bool helped = false;

        try
        {
            // With 801 full lags, half is 400, rounded down to a multiple of 128 gives 384: the
            // helper computes lags 384 to 800 while this thread computes 0 to 383. Below 256 full
            // lags middle is 0 and the helper computes them all.
            std::thread helper ([=] { lagRange (pattern, patternLength, data, dataLength, out, middle, fullLags); });
            helped = true;
            lagRange (pattern, patternLength, data, dataLength, out, 0, middle);
            helper.join();
        }
        catch (...)
        {
        }

        // If starting the helper throws, helped stays false and this thread computes every full
        // lag itself.
        if (! helped)
            lagRange (pattern, patternLength, data, dataLength, out, 0, fullLags);
    }
    else
    {
        lagRange (pattern, patternLength, data, dataLength, out, 0, fullLags);
    }

    // Runs after any helper has joined. It covers the cut-short lags and any lag past the data,
    // and does nothing when numLags equals fullLags.
    scalarLags (pattern, patternLength, data, dataLength, out, fullLags, numLags);
}
