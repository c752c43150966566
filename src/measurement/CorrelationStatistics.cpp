#include "measurement/CorrelationStatistics.h"

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
 #define QUORVANE_SSE 1
#else
 #define QUORVANE_SSE 0
#endif

CorrelationStatistics CorrelationStatistics::of (const float* c, int n) noexcept
{
    CorrelationStatistics s;
    if (n <= 0)
        return s;

    // The plain loop accepts only strictly greater magnitudes, starting from |c[0]|: it ends
    // on the first index holding the largest magnitude of c[1...], if that beats |c[0]|.
    // Non-numbers never win a comparison, so they are left out of the maximum.
    const float first = std::abs (c[0]);
    float largest = 0.0f;
    int i = 1;

   #if QUORVANE_SSE
    const __m128 signMask = _mm_set1_ps (-0.0f);
    __m128 m0 = _mm_setzero_ps(), m1 = m0;
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;

    for (; i + 8 <= n; i += 8)
    {
        const __m128 a = _mm_loadu_ps (c + i);
        const __m128 b = _mm_loadu_ps (c + i + 4);
        m0 = _mm_max_ps (_mm_andnot_ps (signMask, a), m0);     // a non-number in a loses to m0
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
        if (x > largest)
            largest = x;

    double sums[8];
    _mm_storeu_pd (sums, s0);
    _mm_storeu_pd (sums + 2, s1);
    _mm_storeu_pd (sums + 4, s2);
    _mm_storeu_pd (sums + 6, s3);
    for (auto x : sums)
        s.sum += x;
   #endif

    for (; i < n; ++i)
    {
        const auto magnitude = std::abs (c[i]);
        if (magnitude > largest)
            largest = magnitude;
        s.sum += c[i];
    }

    s.sum += c[0];

    if (largest > first)
    {
        s.peak = largest;
        for (int k = 1; k < n; ++k)
        {
            if (std::abs (c[k]) == largest)
            {
                s.peakIndex = k;
                break;
            }
        }
    }
    else
    {
        s.peak = first;
    }

    return s;
}

int CorrelationStatistics::normalise (float* c, int n, float peak, float threshold) noexcept
{
    int count = 0;
    int i = 0;

   #if QUORVANE_SSE
    // Division, not multiplication by the reciprocal: the maximum must come out as exactly 1.
    const __m128 divisor = _mm_set1_ps (peak);
    const __m128 limit = _mm_set1_ps (threshold);
    const __m128 signMask = _mm_set1_ps (-0.0f);

    for (; i + 4 <= n; i += 4)
    {
        const __m128 q = _mm_div_ps (_mm_loadu_ps (c + i), divisor);
        _mm_storeu_ps (c + i, q);
        count += __builtin_popcount ((unsigned) _mm_movemask_ps (_mm_cmpgt_ps (_mm_andnot_ps (signMask, q), limit)));
    }
   #endif

    for (; i < n; ++i)
    {
        c[i] /= peak;
        if (std::abs (c[i]) > threshold)
            ++count;
    }

    return count;
}
