/*
 * Reads and builds the plot data of one correlation: a delay is mapped to its value, separate runs
 * above the threshold line are counted, the tallest value is found, and an envelope is divided by
 * the scale and capped at 1.
 */
#include "measurement/CorrelationTrace.h"

#include <algorithm>
#include <cmath>

int CorrelationTrace::valueIndexFor (int delay) const noexcept
{
    if (delay < windowStartDelay || delay >= windowEndDelay || samplesPerValue <= 0)
        return -1;

    // Example: a window starting at 100 with 10 samples per value puts delay 125 in value 2; a
    // delay inside the window but past the last value gives -1.
    const auto k = (delay - windowStartDelay) / samplesPerValue;
    return k < (int) values.size() ? k : -1;
}

int CorrelationTrace::peaksAboveLine() const noexcept
{
    int runs = 0;
    bool above = false;

    for (auto v : values)
    {
        const auto isAbove = v > threshold;
        if (isAbove && ! above)
            ++runs;
        above = isAbove;
    }

    return runs;
}

float CorrelationTrace::largestValue() const noexcept
{
    float largest = 0.0f;
    for (auto v : values)
        largest = std::max (largest, v);
    return largest;
}

std::vector<float> CorrelationTrace::scaled (const std::vector<float>& envelope, float scale)
{
    std::vector<float> result (envelope.size(), 0.0f);

    // A scale that is no number or not positive leaves nothing to show.
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        return result;

    for (size_t k = 0; k < envelope.size(); ++k)
    {
        const auto v = envelope[k] / scale;
        // A quotient that is not finite plots as 0.
        result[k] = std::isfinite (v) ? std::min (v, 1.0f) : 0.0f;
    }

    return result;
}
