#pragma once

#include <vector>

/** What a plot of one measurement's correlation needs: the best channel's correlation over
    the lags searched, reduced to at most a thousand values, and the figures to mark on it.

    The x axis is the delay in samples after the pulse block was played (the lag of the
    correlation minus one, as the measured round trip is the peak's lag minus one). Each value
    is the largest magnitude of its group of lags, divided by the scale: the magnitude because
    validity and the count of peaks look at magnitudes (a loop that flips polarity returns a
    negative peak that counts all the same), the largest because a narrow peak must keep its
    height however many lags share a value.

    The scale is the correlation's own peak when the channel holds a valid return, so that
    the peak reaches 1 and the values above the line are those the engine counts as near the
    peak. When it holds none, the scale is the larger of the peak and the correlation a return
    just strong enough to count would reach above this capture's noise floor: whatever is
    there then stays under the line unless it would have counted.

    Built by the analysis off the audio thread; published with the result it belongs to. */
class CorrelationTrace
{
public:
    /** Largest magnitude per group of samplesPerValue lags, divided by the scale, from the
        window's first lag on. */
    std::vector<float> values;
    int samplesPerValue = 1;

    /** The delays searched: [windowStartDelay, windowEndDelay). */
    int windowStartDelay = -1;
    int windowEndDelay = -1;

    /** The search ran past the usual window, to the end of the capture, and found the
        return there; the usual window ended at normalWindowEndDelay. */
    bool widened = false;
    int normalWindowEndDelay = -1;

    /** The peak's delay, the measured round trip; -1 when the correlation failed. */
    int peakDelay = -1;
    bool inverted = false;

    /** The line values must pass to count as a peak, as a fraction of the scale. */
    float threshold = 0.98f;

    /** The round trip the driver reports, in samples (0 or less: none). */
    int reportedRtl = 0;

    /** The engine's count of correlation values above the threshold of the peak. */
    int numPeaks = 0;

    /** The result is a valid measurement. */
    bool valid = false;

    /** The scale is the level a valid return would reach, not the peak: nothing counted. */
    bool scaledToValidityLimit = false;

    /** The capture channel the trace belongs to. */
    int channel = -1;

    /** The delay at which value k starts. */
    int delayOfValue (int k) const noexcept { return windowStartDelay + k * samplesPerValue; }

    /** The value that holds the given delay, or -1 outside the window. */
    int valueIndexFor (int delay) const noexcept;

    /** Separate runs of values above the threshold: the peaks a plot of the values shows
        near the top. */
    int peaksAboveLine() const noexcept;

    /** The largest value; 0 when there are none. */
    float largestValue() const noexcept;

    /** The trace of a correlation's envelope (largest raw magnitudes per group of lags):
        each value divided by the scale, a scale of 0 (an all-zero correlation) giving zeros. */
    static std::vector<float> scaled (const std::vector<float>& envelope, float scale);
};
