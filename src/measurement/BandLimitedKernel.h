#pragma once

/** A windowed sinc: the kernel of band-limited interpolation and of fractional delays.

        value (x) = sinc (x) * w (x / halfWidth),  0 for |x| >= halfWidth,

    where w is the four-term Blackman-Harris window (its side lobes lie 92 dB down). With a
    half-width of 32 it passes everything below 0.94 of the Nyquist frequency to within a
    ten-thousandth; the test pattern keeps 57 dB less energy above that than at its peak. */
class BandLimitedKernel
{
public:
    /** halfWidthInSamples: 1 ... maxHalfWidth. */
    explicit BandLimitedKernel (int halfWidthInSamples) noexcept : halfWidth (halfWidthInSamples) {}

    static constexpr int maxHalfWidth = 128;

    int getHalfWidth() const noexcept { return halfWidth; }
    int getNumTaps() const noexcept { return 2 * halfWidth; }

    double value (double x) const noexcept;

    /** d value / dx. */
    double slope (double x) const noexcept;

    /** The taps that interpolate a signal at position k0 + fraction (0 <= fraction < 1) from its
        samples k0 - halfWidth + 1 ... k0 + halfWidth: taps[i] weighs sample k0 - halfWidth + 1 + i. */
    void fill (double fraction, double* taps) const noexcept;
    void fillSlopes (double fraction, double* taps) const noexcept;

    /** A sampled signal, interpolated at a position: the sum of samples[k] * value (position - k)
        over the taps that lie inside [0, numSamples). */
    double interpolate (const double* samples, int numSamples, double position) const noexcept;
    double interpolateSlope (const double* samples, int numSamples, double position) const noexcept;

private:
    void fillBoth (double fraction, double* values, double* slopes) const noexcept;
    double weigh (const double* samples, int numSamples, double position, bool slope) const noexcept;

    int halfWidth;
};
