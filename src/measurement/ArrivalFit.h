#pragma once

#include "measurement/PatternShape.h"
#include "results/record/RtlResult.h"

#include <vector>

/** Where, to a fraction of a sample, the return arrived, and how sure that is.

    Works on one channel's correlation near its peak, recomputed here in double precision from
    the recording itself, so that its figures do not depend on how the correlation over the
    whole window was computed. Each arrival is modelled as g * R (lag - delay), R being the
    pulse block's band-limited autocorrelation (PatternShape):

    - The strongest peak is fitted first. Any earlier peak that stands above the validity line
      once the strongest arrival's modelled side lobes are taken out, and above the clutter
      that follows it, is an earlier arrival: the first of them is the loop's, and a louder
      later one is a reflection.
    - The delay is the maximum of the band-limited interpolation of the correlation, with the
      other arrival's model taken out (each refitted in turn).
    - Its uncertainty comes from the slope that noise and clutter give the correlation at the
      peak, divided by the peak's curvature: the noise's from the recording before the pattern,
      the clutter's from the residual after the peak. */
class ArrivalFit
{
public:
    struct Input
    {
        const float* data = nullptr; // the channel at lag 0 of the window
        int samplesBefore = 0;       // samples of the channel before data
        int samplesAfter = 0;        // samples from data on
        const float* pulseBlock = nullptr;
        const PatternShape* shape = nullptr;
        int strongestLag = -1;           // the correlation's largest magnitude
        std::vector<int> earlierPeaks;   // lags before it where |c| is a local maximum near or above the line
        double validityLine = 0.0;       // the correlation a return just valid reaches
        double noiseSlopeVariance = 0.0; // see noiseSlopeVariance()
    };

    struct Outcome
    {
        int lag = -1;              // the chosen arrival's whole-sample lag
        double delay = -1.0;       // its lag, to a fraction
        double uncertainty = -1.0; // half-width of a 95 % interval, in samples
        double amplitude = 0.0;    // its fitted correlation peak (signed)
        int strongestLag = -1;
        double strongestAmplitude = 0.0;
        bool earlierArrival = false; // an earlier arrival was chosen over the strongest peak
        bool ambiguous = false;      // an earlier peak lies close to the line either way
        int ambiguousLag = -1;
        double misfit = 0.0; // residual energy against the model's, near the peak
        bool clipped = false;
        double curvature = 0.0;            // of the correlation at the peak
        double clutterSlopeVariance = 0.0; // what the residual after the peak gives its slope
    };

    static Outcome fit (const Input& input);

    /** The 95 % half-width from a fit and the noise's slope variance. */
    static double uncertaintyOf (const Outcome& fit, double noiseSlopeVariance) noexcept;

    /** The variance of the slope that the noise alone gives the interpolated correlation at a
        peak of the given fraction, from the recording before the pattern (lags firstLag ...
        firstLag + count of the window, all of whose samples lie in that stretch). */
    static double noiseSlopeVariance (const Input& input, int firstLag, int count, double fraction);

    /** Half-width of the 95 % interval never drops below this: the interpolation's own error. */
    static constexpr double uncertaintyFloor = 0.002;

    /** Earlier peaks within this many lags of the strongest belong to its main lobe. */
    static constexpr int mainLobe = 7;
};
