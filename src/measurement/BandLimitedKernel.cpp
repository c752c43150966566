/*
 * Evaluates the windowed-sinc kernel and its derivative, and interpolates sampled signals with it.
 * value computes one point directly. fillBoth computes all 2 * halfWidth taps for one fraction at
 * once, as values, slopes or both; fill, fillSlopes, slope and weigh all go through it. weigh then
 * sums those taps against only the samples that lie inside the array.
 */
#include "measurement/BandLimitedKernel.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;
} // namespace

double BandLimitedKernel::value (double x) const noexcept
{
    const auto w = (double) halfWidth;

    // Written as a negated comparison so that a NaN x also gives 0.
    if (! (std::abs (x) < w))
        return 0.0;

    // At x = 0 sinc takes its limit 1, avoiding 0 / 0.
    const auto sinc = std::abs (x) < 1.0e-9 ? 1.0 : std::sin (pi * x) / (pi * x);

    // Blackman-Harris, centred: 1 at x = 0, 0 at |x| = halfWidth.
    const auto a = pi * x / w;
    const auto window = 0.35875 + 0.48829 * std::cos (a) + 0.14128 * std::cos (2.0 * a) + 0.01168 * std::cos (3.0 * a);
    return sinc * window;
}

double BandLimitedKernel::slope (double x) const noexcept
{
    // The tap at offset 0 of the fraction x - floor (x) + ... : through fillBoth's analytic form.
    const auto k = std::floor (x);
    const auto fraction = x - k;
    double taps[2 * maxHalfWidth];
    fillBoth (fraction, nullptr, taps);
    // Tap i sits at x = fraction + (halfWidth - 1 - i), so the tap at x itself has i = halfWidth -
    // 1 - k. With halfWidth 32 and x = 2.3: k = 2, i = 29.
    const auto i = halfWidth - 1 - (int) k;
    return i >= 0 && i < 2 * halfWidth ? taps[i] : 0.0;
}

void BandLimitedKernel::fill (double fraction, double* taps) const noexcept
{
    fillBoth (fraction, taps, nullptr);
}

void BandLimitedKernel::fillSlopes (double fraction, double* taps) const noexcept
{
    fillBoth (fraction, nullptr, taps);
}

void BandLimitedKernel::fillBoth (double fraction, double* values, double* slopes) const noexcept
{
    // All taps share the fraction: sin (pi x) and cos (pi x) only change sign from tap to tap,
    // and the window's multiple angles follow from one cosine and sine.
    const auto w = (double) halfWidth;
    const auto a = pi / w;
    const auto sinF = std::sin (pi * fraction);
    const auto cosF = std::cos (pi * fraction);

    // The window's angle a * x falls by a from tap to tap: rotate instead of calling cos and sin.
    const auto stepCos = std::cos (a), stepSin = std::sin (a);
    // Tap 0 lies at x = fraction + halfWidth - 1; each later tap lies one sample lower, so the
    // angle is rotated by -a: cos (t - a) = c cos a + s sin a, sin (t - a) = s cos a - c sin a.
    auto c = std::cos (a * (fraction + halfWidth - 1)), s = std::sin (a * (fraction + halfWidth - 1));

    for (int i = 0; i < 2 * halfWidth; ++i, std::tie (c, s) = std::make_pair (c * stepCos + s * stepSin, s * stepCos - c * stepSin))
    {
        const auto m = halfWidth - 1 - i;
        const auto x = fraction + (double) m;
        // sin (pi (f + m)) = (-1)^m sin (pi f). For a negative odd m, m % 2 is -1, which also
        // gives -1.
        const auto sign = (m % 2 == 0) ? 1.0 : -1.0;

        // Only the last tap can fall here: at m = -halfWidth, |x| = halfWidth - fraction, so it is
        // zeroed exactly when fraction is 0.
        if (! (std::abs (x) < w))
        {
            if (values != nullptr)
                values[i] = 0.0;
            if (slopes != nullptr)
                slopes[i] = 0.0;
            continue;
        }

        // The double- and triple-angle formulas give the window's 2x and 3x terms from c and s.
        const auto c2 = 2.0 * c * c - 1.0, s2 = 2.0 * s * c;
        const auto c3 = c * (4.0 * c * c - 3.0), s3 = s * (3.0 - 4.0 * s * s);
        const auto window = 0.35875 + 0.48829 * c + 0.14128 * c2 + 0.01168 * c3;

        double sinc, sincSlope;
        // Near 0 the series 1 - (pi x)^2 / 6 and its derivative replace the quotients, which would
        // lose precision.
        if (std::abs (x) < 1.0e-6)
        {
            sinc = 1.0 - pi * pi * x * x / 6.0;
            sincSlope = -pi * pi * x / 3.0;
        }
        else
        {
            const auto px = pi * x;
            const auto sinPx = sign * sinF, cosPx = sign * cosF;
            sinc = sinPx / px;
            sincSlope = (cosPx * px - sinPx) / (px * x);
        }

        if (values != nullptr)
            values[i] = sinc * window;

        if (slopes != nullptr)
        {
            // Each cos (n a x) term differentiates to -n a sin (n a x).
            const auto windowSlope = -a * (0.48829 * s + 2.0 * 0.14128 * s2 + 3.0 * 0.01168 * s3);
            slopes[i] = sincSlope * window + sinc * windowSlope;
        }
    }
}

double BandLimitedKernel::interpolate (const double* samples, int numSamples, double position) const noexcept
{
    return weigh (samples, numSamples, position, false);
}

double BandLimitedKernel::interpolateSlope (const double* samples, int numSamples, double position) const noexcept
{
    return weigh (samples, numSamples, position, true);
}

double BandLimitedKernel::weigh (const double* samples, int numSamples, double position, bool slope) const noexcept
{
    const auto k0 = (int) std::floor (position);
    const auto fraction = position - (double) k0;
    double taps[2 * maxHalfWidth];
    fillBoth (fraction, slope ? nullptr : taps, slope ? taps : nullptr);

    // taps[i] weighs sample k0 - halfWidth + 1 + i.
    const auto firstSample = k0 - halfWidth + 1;
    // Taps whose samples fall outside [0, numSamples) are skipped. With position 1.5 and halfWidth
    // 32, firstSample is -30, so the sum starts at tap 30; a position far outside the array gives
    // no taps and 0.
    const auto first = std::max (0, -firstSample);
    const auto last = std::min (2 * halfWidth, numSamples - firstSample);
    double sum = 0.0;

    for (int i = first; i < last; ++i)
        sum += samples[firstSample + i] * taps[i];

    return sum;
}
