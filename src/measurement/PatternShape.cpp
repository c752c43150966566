/*
 * Computes, from one pulse block, its full autocorrelation R by direct summation, then takes from
 * R the block's energy, the energy of its band-limited derivative and a table of side-lobe bounds
 * by distance. model() interpolates the stored R at any fractional lag with the band-limited
 * kernel. The constructor itself calls model() for the derivative and the side lobes, so R, length
 * and energy must be filled before those steps. sideLobeBound() only reads the finished table.
 */
#include "measurement/PatternShape.h"

#include <algorithm>
#include <cmath>

PatternShape::PatternShape (const float* pulseBlock, int blockLength) : length (blockLength)
{
    // Lags run from -(length - 1) to length - 1 and lag m sits at index m + length - 1: for a
    // length of 4, lag -3 is at index 0 and lag 0 at index 3.
    autocorrelation.assign ((size_t) (2 * length - 1), 0.0);
    for (int m = -(length - 1); m < length; ++m)
    {
        double sum = 0.0;
        // j covers only the indices where both j and j + m fall inside the block: for m = -2 the
        // sum starts at j = 2.
        for (int j = std::max (0, -m); j < length && j + m < length; ++j)
            sum += (double) pulseBlock[j] * (double) pulseBlock[j + m];
        autocorrelation[(size_t) (m + length - 1)] = sum;
    }
    energy = autocorrelation[(size_t) (length - 1)];

    // -R''(0) is the energy of the band-limited derivative.
    constexpr double h = 1.0e-3;
    // A second central difference of the interpolated R around lag 0, with step h, estimates
    // R''(0).
    std::vector<double> plus (1), minus (1), centre (1);
    model (-h, 0, 1, plus.data());
    model (h, 0, 1, minus.data());
    model (0.0, 0, 1, centre.data());
    slopeEnergy = -(plus[0] - 2.0 * centre[0] + minus[0]) / (h * h);

    // Side lobes, over fractions in steps of a twentieth of a sample.
    sideLobes.assign ((size_t) length + 1, 0.0);
    std::vector<double> values ((size_t) length + 1);
    // Fractions from -0.5 to +0.5 in 21 steps. For each distance d the table keeps the largest |R|
    // relative to the energy.
    for (int step = -10; step <= 10; ++step)
    {
        model (step / 20.0, 0, length + 1, values.data());
        for (int d = 0; d <= length; ++d)
            sideLobes[(size_t) d] = std::max (sideLobes[(size_t) d], std::abs (values[(size_t) d]) / energy);
    }
    // Distance 0 is the arrival's own peak, so it is set to exactly 1.
    sideLobes[0] = 1.0;
}

void PatternShape::model (double delay, int firstLag, int count, double* out) const noexcept
{
    // R is a sampled signal of finite length: interpolate it band-limited at each lag.
    const auto k0 = (int) std::floor (-delay);
    const auto fraction = -delay - k0;
    const auto taps = kernel.getNumTaps();
    double weights[2 * interpolationHalfWidth];
    kernel.fill (fraction, weights);

    const auto numR = (int) autocorrelation.size();
    for (int i = 0; i < count; ++i)
    {
        // Position (firstLag + i - delay) = (firstLag + i + k0) + fraction.
        const auto base = firstLag + i + k0 - interpolationHalfWidth + 1 + (length - 1);
        double sum = 0.0;
        const auto first = std::max (0, -base);
        const auto last = std::min (taps, numR - base);
        for (int t = first; t < last; ++t)
            sum += weights[t] * autocorrelation[(size_t) (base + t)];
        out[i] = sum;
    }
}

double PatternShape::sideLobeBound (int distance) const noexcept
{
    distance = std::abs (distance);
    return distance < (int) sideLobes.size() ? sideLobes[(size_t) distance] : 0.0;
}
