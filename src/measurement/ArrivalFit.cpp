#include "measurement/ArrivalFit.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
/** The correlation over a range of lags, in double precision, straight from the recording. */
struct Local
{
    int first = 0;
    std::vector<double> values;

    int end() const noexcept { return first + (int) values.size(); }
    bool holds (int lag) const noexcept { return lag >= first && lag < end(); }
    double at (int lag) const noexcept { return values[(size_t) (lag - first)]; }
};

Local correlate (const ArrivalFit::Input& in, int first, int count)
{
    Local local;
    local.first = first;
    local.values.assign ((size_t) std::max (0, count), 0.0);
    const auto length = in.shape->reach();

    for (int i = 0; i < count; ++i)
    {
        const auto lag = first + i;
        const auto j0 = std::max (0, -in.samplesBefore - lag);
        const auto j1 = std::min (length, in.samplesAfter - lag);
        double sum = 0.0;
        for (int j = j0; j < j1; ++j)
            sum += (double) in.pulseBlock[j] * (double) in.data[lag + j];
        local.values[(size_t) i] = sum;
    }

    return local;
}

struct Arrival
{
    double delay = 0.0;
    double amplitude = 0.0; // the correlation at the peak; the gain is amplitude / R (0)
};

/** The signal minus the modelled arrivals, over the local range. */
std::vector<double> residual (const ArrivalFit::Input& in, const Local& local, const std::vector<Arrival>& others)
{
    auto r = local.values;
    std::vector<double> model (r.size());
    for (auto& a : others)
    {
        in.shape->model (a.delay, local.first, (int) r.size(), model.data());
        const auto gain = a.amplitude / in.shape->peak();
        for (size_t i = 0; i < r.size(); ++i)
            r[i] -= gain * model[i];
    }
    return r;
}

/** The maximum of sign * the band-limited signal within a sample of the lag. */
Arrival peakNear (const ArrivalFit::Input& in, const std::vector<double>& s, int first, int lag)
{
    const auto& kernel = in.shape->getKernel();
    const auto value = [&] (double t) { return kernel.interpolate (s.data(), (int) s.size(), t - first); };
    const auto sign = value (lag) < 0.0 ? -1.0 : 1.0;

    // Newton on the slope, from the whole-sample peak; the curvature is negative there for a
    // peak of any shape the pattern makes, and the step is bounded in case it is not.
    constexpr double h = 1.0e-3;
    double t = lag;
    for (int iteration = 0; iteration < 30; ++iteration)
    {
        const auto c0 = value (t), cp = value (t + h), cm = value (t - h);
        const auto d1 = (cp - cm) / (2.0 * h);
        const auto d2 = (cp - 2.0 * c0 + cm) / (h * h);
        double step = (sign * d2 < 0.0) ? -d1 / d2 : (sign * d1 > 0.0 ? 0.25 : -0.25);
        step = std::clamp (step, -0.25, 0.25);
        t = std::clamp (t + step, lag - 1.0, lag + 1.0);
        if (std::abs (step) < 1.0e-9)
            break;
    }

    return { t, value (t) };
}

double curvatureAt (const ArrivalFit::Input& in, const std::vector<double>& s, int first, double t)
{
    const auto& kernel = in.shape->getKernel();
    constexpr double h = 1.0e-2;
    const auto value = [&] (double x) { return kernel.interpolate (s.data(), (int) s.size(), x - first); };
    return (value (t + h) - 2.0 * value (t) + value (t - h)) / (h * h);
}

/** The mean square of the signal's slope at the positions t + m, m = from ... to. */
double meanSquareSlope (const ArrivalFit::Input& in, const std::vector<double>& s, int first, double t, int from, int to)
{
    const auto& kernel = in.shape->getKernel();
    const auto halfWidth = kernel.getHalfWidth();
    const auto k0 = (int) std::floor (t);
    double taps[2 * BandLimitedKernel::maxHalfWidth];
    kernel.fillSlopes (t - k0, taps);

    double sum = 0.0;
    int count = 0;
    for (int m = from; m <= to; ++m)
    {
        const auto firstSample = k0 + m - halfWidth + 1 - first;
        if (firstSample < 0 || firstSample + 2 * halfWidth > (int) s.size())
            continue;
        double slope = 0.0;
        for (int i = 0; i < 2 * halfWidth; ++i)
            slope += taps[i] * s[(size_t) (firstSample + i)];
        sum += slope * slope;
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}

int wholeSamplePeak (const Local& local, int around)
{
    int best = around;
    for (int lag = around - 2; lag <= around + 2; ++lag)
        if (local.holds (lag) && local.holds (best) && std::abs (local.at (lag)) > std::abs (local.at (best)))
            best = lag;
    return best;
}
} // namespace

double ArrivalFit::noiseSlopeVariance (const Input& in, int firstLag, int count, double fraction)
{
    const auto halfWidth = in.shape->getKernel().getHalfWidth();
    if (count < 2 * halfWidth + 64)
        return 0.0;

    const auto local = correlate (in, firstLag, count);
    std::vector<double> s = local.values;
    return meanSquareSlope (in, s, firstLag, firstLag + halfWidth + fraction, 0, count - 2 * halfWidth - 1);
}

ArrivalFit::Outcome ArrivalFit::fit (const Input& in)
{
    Outcome out;
    const auto& shape = *in.shape;
    const auto reach = shape.reach();
    const auto halfWidth = shape.getKernel().getHalfWidth();
    const auto margin = reach + halfWidth + 16;

    const auto around = [&] (int lag) { return correlate (in, lag - margin, 2 * margin + 1); };

    // The strongest arrival, alone.
    auto strongLocal = around (in.strongestLag);
    auto strong = peakNear (in, strongLocal.values, strongLocal.first, in.strongestLag);

    // What follows it once it is taken out: noise, reverberation, the model's own error.
    const auto strongResidual = residual (in, strongLocal, { strong });
    double clutter = 0.0;
    int clutterCount = 0;
    for (int lag = in.strongestLag + mainLobe + 1; lag <= in.strongestLag + reach; ++lag)
    {
        const auto r = strongResidual[(size_t) (lag - strongLocal.first)];
        clutter += r * r;
        ++clutterCount;
    }
    clutter = std::sqrt (clutter / std::max (1, clutterCount));

    // The earliest peak that is an arrival of its own. Its height must clear the validity line,
    // three times the clutter, and a tenth of the largest side lobe the strongest arrival can
    // put there (the model of that side lobe is good to far better than that).
    const auto strongGain = std::abs (strong.amplitude);
    std::optional<int> earlier;

    // Candidates: outside the strongest arrival's reach, the peaks the whole correlation showed;
    // within it, every local maximum of the residual (a side lobe of the strongest arrival can
    // hide an earlier arrival of the opposite sign).
    const auto exactFrom = strongLocal.first + halfWidth + 4;
    struct Candidate
    {
        int lag;
        double height;
    };
    std::vector<Candidate> candidates;

    for (auto k : in.earlierPeaks)
    {
        if (k + 2 >= exactFrom)
            break;

        // Refined on exact sums: the whole correlation's rounding must not decide.
        const auto local = correlate (in, k - 2, 5);
        int best = k - 2;
        for (int lag = k - 1; lag <= k + 2; ++lag)
            if (std::abs (local.at (lag)) > std::abs (local.at (best)))
                best = lag;

        if (candidates.empty() || best > candidates.back().lag)
            candidates.push_back ({ best, std::abs (local.at (best)) });
    }

    for (int k = std::max (exactFrom, strongLocal.first + 1); k < in.strongestLag - mainLobe; ++k)
    {
        const auto r = std::abs (strongResidual[(size_t) (k - strongLocal.first)]);
        if (r >= std::abs (strongResidual[(size_t) (k - 1 - strongLocal.first)]) && r > std::abs (strongResidual[(size_t) (k + 1 - strongLocal.first)]))
            candidates.push_back ({ k, r });
    }

    // The earliest that clears the validity line, three times the clutter, and a tenth of the
    // largest side lobe the strongest arrival can put there (its model is far better than that).
    for (const auto& candidate : candidates)
    {
        const auto threshold = std::max ({ in.validityLine, 3.0 * clutter,
                                           0.1 * strongGain * shape.sideLobeBound (in.strongestLag - candidate.lag) });

        if (candidate.height > threshold)
        {
            earlier = candidate.lag;
            if (candidate.height < 1.5 * threshold)
            {
                out.ambiguous = true;
                out.ambiguousLag = candidate.lag;
            }
            break;
        }

        if (candidate.height > threshold / 1.5 && ! out.ambiguous)
        {
            out.ambiguous = true;
            out.ambiguousLag = candidate.lag;
        }
    }

    Arrival chosen = strong;
    Local chosenLocal = strongLocal;
    std::vector<double> chosenResidual;
    int chosenLag = in.strongestLag;

    if (earlier.has_value())
    {
        // Each fitted with the other taken out, in turn, until both settle.
        chosenLocal = around (*earlier);
        chosenLag = wholeSamplePeak (chosenLocal, *earlier);
        chosen = peakNear (in, residual (in, chosenLocal, { strong }), chosenLocal.first, chosenLag);

        for (int round = 0; round < 4; ++round)
        {
            strong = peakNear (in, residual (in, strongLocal, { chosen }), strongLocal.first, in.strongestLag);
            chosen = peakNear (in, residual (in, chosenLocal, { strong }), chosenLocal.first, chosenLag);
        }

        out.earlierArrival = true;
        chosenResidual = residual (in, chosenLocal, { chosen, strong });
    }
    else
    {
        chosenResidual = strongResidual;
    }

    // The uncertainty: slope of noise and clutter over the peak's curvature.
    const auto others = earlier.has_value() ? residual (in, chosenLocal, { strong }) : chosenLocal.values;
    const auto curvature = std::abs (curvatureAt (in, others, chosenLocal.first, chosen.delay));
    const auto clutterSlope = meanSquareSlope (in, chosenResidual, chosenLocal.first, chosen.delay, mainLobe + 1, reach);
    const auto slopeVariance = std::max (in.noiseSlopeVariance, clutterSlope);

    // How far the peak's shape departs from the pattern's.
    double misfit = 0.0, energy = 0.0;
    std::vector<double> model (2 * mainLobe + 1);
    shape.model (chosen.delay, chosenLag - mainLobe, 2 * mainLobe + 1, model.data());
    for (int i = 0; i <= 2 * mainLobe; ++i)
    {
        const auto r = chosenResidual[(size_t) (chosenLag - mainLobe + i - chosenLocal.first)];
        const auto m = chosen.amplitude / shape.peak() * model[(size_t) i];
        misfit += r * r;
        energy += m * m;
    }

    out.lag = chosenLag;
    out.delay = chosen.delay;
    out.amplitude = chosen.amplitude;
    out.strongestLag = in.strongestLag;
    out.strongestAmplitude = strong.amplitude;
    out.misfit = energy > 0.0 ? misfit / energy : 1.0;
    out.uncertainty = curvature > 0.0 ? 1.96 * std::sqrt (slopeVariance) / curvature : 1.0e9;
    out.uncertainty = std::sqrt (out.uncertainty * out.uncertainty + uncertaintyFloor * uncertaintyFloor);

    // Clipping: a return that is cut flat holds many samples at one magnitude, its largest.
    float largest = 0.0f;
    const auto j1 = std::min (reach, in.samplesAfter - chosenLag);
    for (int j = std::max (0, -chosenLag); j < j1; ++j)
        largest = std::max (largest, std::abs (in.data[chosenLag + j]));
    int atLargest = 0;
    for (int j = std::max (0, -chosenLag); j < j1; ++j)
        if (largest > 0.0f && std::abs (in.data[chosenLag + j]) >= largest * (1.0f - 1.0e-6f))
            ++atLargest;
    out.clipped = atLargest >= 16;

    return out;
}
