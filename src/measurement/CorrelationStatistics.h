#pragma once

/** The passes over a channel's correlation values after the correlation itself: its
    maximum, where that maximum first occurs, its sum, and the normalisation by the maximum
    with the count of near-maximal values. Vectorised where that leaves the outcome of the
    plain loops unchanged. */
struct CorrelationStatistics
{
    float peak = 0.0f;      // largest |c[i]|, c[0] included; 0 when there are no values
    int peakIndex = -1;     // first i > 0 where |c[i]| exceeds every earlier magnitude and
                            // reaches the maximum; -1 when the maximum first occurs at 0
    double sum = 0.0;       // signed sum of all values

    static CorrelationStatistics of (const float* c, int n) noexcept;

    /** Divides every value by the peak and returns how many magnitudes then exceed the
        threshold (non-numbers never do). */
    static int normalise (float* c, int n, float peak, float threshold) noexcept;
};
