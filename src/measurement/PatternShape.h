#pragma once

#include "measurement/BandLimitedKernel.h"

#include <vector>

/** What one arrival of the pulse block looks like in the cross-correlation: the block's
    autocorrelation R, band-limited, so that an arrival delayed by any fraction of a sample
    can be modelled (g * R (lag - delay)) and taken out of a correlation, and its side lobes
    told from other arrivals. */
class PatternShape
{
public:
    PatternShape (const float* pulseBlock, int length);

    /** Half-width of the band-limited interpolation used for the correlation and the model. */
    static constexpr int interpolationHalfWidth = 48;

    const BandLimitedKernel& getKernel() const noexcept { return kernel; }

    /** R (0): the block's energy. */
    double peak() const noexcept { return energy; }

    /** The lags beyond which R is zero: the block's length. */
    int reach() const noexcept { return length; }

    /** out[i] = R (firstLag + i - delay), band-limited. */
    void model (double delay, int firstLag, int count, double* out) const noexcept;

    /** The largest |R (d + f)| / R (0) for |f| <= 0.5: how large a side lobe of an arrival can
        be at d samples from it, whatever its fraction. 0 beyond the block's length. */
    double sideLobeBound (int distance) const noexcept;

    /** The band-limited derivative's energy: sum of (dp/dt)^2 over the block. The Cramer-Rao
        bound of a delay in white noise of variance s^2, for a return of gain g, is
        s / (g * sqrt (derivativeEnergy())). */
    double derivativeEnergy() const noexcept { return slopeEnergy; }

private:
    BandLimitedKernel kernel { interpolationHalfWidth };
    int length = 0;
    std::vector<double> autocorrelation; // R (m) at index m + length - 1
    std::vector<double> sideLobes;       // by distance
    double energy = 0.0;
    double slopeEnergy = 0.0;
};
