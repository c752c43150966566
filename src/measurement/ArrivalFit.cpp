#include "measurement/ArrivalFit.h"

#include "measurement/CorrelationKernel.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
/** The clutter's slope variance is read from about twenty independent stretches of the
    residual: the 95 % interval is widened by 1.2 (measured on reverberant simulated loops, this
    keeps the stated uncertainty's coverage above 90 % down to a return 16 dB above the noise). */
constexpr double clutterAllowance = 1.2 * 1.2;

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
    auto* out = local.values.data();

    // Across lags in the inner loop, each lag's sum in increasing j: the compiler vectorises it
    // without reordering any sum.
    for (int j = 0; j < length; ++j)
    {
        const auto p = (double) in.pulseBlock[j];
        // Lags whose sample lag + j lies in the recording.
        const auto i0 = std::max (0, -in.samplesBefore - first - j);
        const auto i1 = std::min (count, in.samplesAfter - first - j);
        const auto* x = in.data + first + j;
        for (int i = i0; i < i1; ++i)
            out[i] += p * (double) x[i];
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

/** The signal's slope at the positions t + m, m = from ... to (those whose taps lie inside). */
std::vector<double> slopesAt (const ArrivalFit::Input& in, const std::vector<double>& s, int first, double t, int from, int to)
{
    const auto& kernel = in.shape->getKernel();
    const auto halfWidth = kernel.getHalfWidth();
    const auto k0 = (int) std::floor (t);
    double taps[2 * BandLimitedKernel::maxHalfWidth];
    kernel.fillSlopes (t - k0, taps);

    std::vector<double> slopes;
    for (int m = from; m <= to; ++m)
    {
        const auto firstSample = k0 + m - halfWidth + 1 - first;
        if (firstSample < 0 || firstSample + 2 * halfWidth > (int) s.size())
            continue;
        double slope = 0.0;
        for (int i = 0; i < 2 * halfWidth; ++i)
            slope += taps[i] * s[(size_t) (firstSample + i)];
        slopes.push_back (slope);
    }
    return slopes;
}

/** The mean square of the signal's slope at the positions t + m, m = from ... to. */
double meanSquareSlope (const ArrivalFit::Input& in, const std::vector<double>& s, int first, double t, int from, int to)
{
    const auto slopes = slopesAt (in, s, first, t, from, to);
    double sum = 0.0;
    for (auto x : slopes)
        sum += x * x;
    return slopes.empty() ? 0.0 : sum / (double) slopes.size();
}

/** The slope's variance, from the median of its squares at the positions t + m (a Gaussian's
    square has its median at 0.455 times its mean): robust against a few large values. */
double medianSquareSlope (const ArrivalFit::Input& in, const std::vector<double>& s, int first, double t, int from, int to)
{
    auto squares = slopesAt (in, s, first, t, from, to);
    if (squares.empty())
        return 0.0;
    for (auto& x : squares)
        x *= x;

    const auto middle = squares.begin() + (std::ptrdiff_t) (squares.size() / 2);
    std::nth_element (squares.begin(), middle, squares.end());
    return *middle / 0.455;
}

} // namespace

double ArrivalFit::uncertaintyOf (const Outcome& fit, double noiseSlopeVariance) noexcept
{
    const auto slopeVariance = std::max (noiseSlopeVariance, fit.clutterSlopeVariance);
    const auto halfWidth = fit.curvature > 0.0 ? 1.96 * std::sqrt (slopeVariance) / fit.curvature : 1.0e9;
    return std::sqrt (halfWidth * halfWidth + uncertaintyFloor * uncertaintyFloor);
}

double ArrivalFit::noiseSlopeVariance (const Input& in, int firstLag, int count, double fraction)
{
    const auto halfWidth = in.shape->getKernel().getHalfWidth();
    if (count < 2 * halfWidth + 64)
        return 0.0;

    // Single precision is plenty for a variance: the vectorised kernel's sums.
    std::vector<float> sums ((size_t) count);
    CorrelationKernel::correlate (in.pulseBlock, in.shape->reach(), in.data + firstLag, in.samplesAfter - firstLag, sums.data(), count, false);
    const std::vector<double> s (sums.begin(), sums.end());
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
    const auto strongLocal = around (in.strongestLag);
    const auto strong = peakNear (in, strongLocal.values, strongLocal.first, in.strongestLag);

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

    // Candidates for earlier arrivals: outside the strongest arrival's reach, the peaks the whole
    // correlation showed (refined on exact sums: its rounding must not decide); within it, every
    // local maximum of the residual (a side lobe of the strongest arrival can hide an earlier
    // arrival of the opposite sign).
    const auto exactFrom = strongLocal.first + halfWidth + 4;
    struct Candidate
    {
        int lag;
        double value; // the exact correlation there
    };
    std::vector<Candidate> candidates;

    for (auto k : in.earlierPeaks)
    {
        if (k + 2 >= exactFrom)
            break;

        const auto local = correlate (in, k - 2, 5);
        int best = k - 2;
        for (int lag = k - 1; lag <= k + 2; ++lag)
            if (std::abs (local.at (lag)) > std::abs (local.at (best)))
                best = lag;

        if (candidates.empty() || best > candidates.back().lag)
            candidates.push_back ({ best, local.at (best) });
    }

    for (int k = std::max (exactFrom, strongLocal.first + 1); k < in.strongestLag - mainLobe; ++k)
    {
        const auto r = std::abs (strongResidual[(size_t) (k - strongLocal.first)]);
        if (r >= std::abs (strongResidual[(size_t) (k - 1 - strongLocal.first)]) && r > std::abs (strongResidual[(size_t) (k + 1 - strongLocal.first)]))
            candidates.push_back ({ k, strongLocal.at (k) });
    }

    // Arrivals, strongest first: a candidate is one when, with every arrival found so far taken
    // out, it still clears the validity line, three times the clutter, and a tenth of the side
    // lobes those arrivals can put there (their models are far better than that). Side lobes of
    // an arrival found later then no longer pass for arrivals of their own.
    std::vector<Arrival> arrivals { strong };

    // The arrivals' models over the strongest one's range (where nearly all candidates lie),
    // made once per arrival.
    std::vector<double> modelledHere (strongLocal.values.size(), 0.0), sideLobesHere (strongLocal.values.size(), 0.0);
    const auto addToModel = [&] (const Arrival& a) {
        std::vector<double> m (modelledHere.size());
        shape.model (a.delay, strongLocal.first, (int) m.size(), m.data());
        for (size_t i = 0; i < m.size(); ++i)
        {
            modelledHere[i] += a.amplitude / shape.peak() * m[i];
            const auto distance = (int) std::lround (std::abs (strongLocal.first + (double) i - a.delay));
            sideLobesHere[i] += 0.1 * std::abs (a.amplitude) * shape.sideLobeBound (distance);
        }
    };
    addToModel (strong);

    const auto heightAt = [&] (int lag, double value) {
        double modelled = 0.0, sideLobes = 0.0;
        if (strongLocal.holds (lag))
        {
            modelled = modelledHere[(size_t) (lag - strongLocal.first)];
            sideLobes = sideLobesHere[(size_t) (lag - strongLocal.first)];
        }
        else
        {
            for (auto& a : arrivals)
            {
                const auto distance = std::abs (lag - a.delay);
                if (distance > reach + halfWidth)
                    continue;
                double m = 0.0;
                shape.model (a.delay, lag, 1, &m);
                modelled += a.amplitude / shape.peak() * m;
                sideLobes += 0.1 * std::abs (a.amplitude) * shape.sideLobeBound ((int) std::lround (distance));
            }
        }
        const auto threshold = std::max ({ in.validityLine, 3.0 * clutter, sideLobes });
        return std::make_pair (std::abs (value - modelled), threshold);
    };

    std::optional<int> earliest;
    for (int found = 0; found < 6 && ! candidates.empty(); ++found)
    {
        int best = -1;
        double bestHeight = 0.0, bestThreshold = 0.0;
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            const auto near = std::any_of (arrivals.begin(), arrivals.end(), [&] (const Arrival& a) { return std::abs (candidates[i].lag - a.delay) <= mainLobe; });
            if (near)
                continue;
            const auto [height, threshold] = heightAt (candidates[i].lag, candidates[i].value);
            if (height > threshold && height - threshold > bestHeight - bestThreshold)
            {
                best = (int) i;
                bestHeight = height;
                bestThreshold = threshold;
            }
        }

        if (best < 0)
            break;

        const auto lag = candidates[(size_t) best].lag;
        const auto local = around (lag);
        arrivals.push_back (peakNear (in, residual (in, local, arrivals), local.first, lag));
        addToModel (arrivals.back());
        if (! earliest.has_value() || lag < *earliest)
            earliest = lag;
    }

    // A candidate close to the line, either way, leaves the choice of arrival in doubt.
    for (const auto& c : candidates)
    {
        if (std::any_of (arrivals.begin(), arrivals.end(), [&] (const Arrival& a) { return std::abs (c.lag - a.delay) <= mainLobe; }))
            continue;
        const auto [height, threshold] = heightAt (c.lag, c.value);
        if (height > threshold / 1.5 && (! earliest.has_value() || c.lag < *earliest))
        {
            out.ambiguous = true;
            out.ambiguousLag = c.lag;
            break;
        }
    }

    Arrival chosen = strong;
    Local chosenLocal = strongLocal;
    int chosenLag = in.strongestLag;
    std::vector<Arrival> others; // the other arrivals, modelled beside the chosen one

    if (earliest.has_value())
    {
        // Its whole-sample lag is its own peak's, with the louder arrivals' side lobes taken out.
        for (auto& a : arrivals)
        {
            if (std::abs (a.delay - *earliest) <= mainLobe)
                chosen = a;
            else
                others.push_back (a);
        }
        chosenLag = (int) std::lround (chosen.delay);
        chosenLocal = around (chosenLag);
        out.earlierArrival = true;
    }

    // Later arrivals within the pattern's length of the chosen one (a reflection, a second
    // path) bend its peak with their side lobes: the strongest few are modelled too.
    const auto fitsLocally = [&] (double delay) {
        return delay - halfWidth - 2 >= chosenLocal.first && delay + halfWidth + 2 < chosenLocal.end();
    };

    for (int extra = 0; extra < 3; ++extra)
    {
        auto modelled = others;
        modelled.push_back (chosen);
        const auto r = residual (in, chosenLocal, modelled);
        auto height = std::max (in.validityLine, 0.1 * std::abs (chosen.amplitude));
        int found = -1;

        for (int lag = chosenLag + mainLobe + 1; lag <= chosenLag + reach && (double) lag + halfWidth + 2 < chosenLocal.end(); ++lag)
        {
            const auto near = std::any_of (modelled.begin(), modelled.end(), [&] (const Arrival& a) { return std::abs (lag - a.delay) <= mainLobe; });
            const auto value = std::abs (r[(size_t) (lag - chosenLocal.first)]);
            if (! near && value > height)
            {
                height = value;
                found = lag;
            }
        }

        if (found < 0)
            break;

        others.push_back (peakNear (in, r, chosenLocal.first, found));
    }

    // Each refitted with the others taken out, in turn, until they settle.
    for (int round = 0; round < (others.empty() ? 0 : 4); ++round)
    {
        chosen = peakNear (in, residual (in, chosenLocal, others), chosenLocal.first, chosenLag);
        for (size_t i = 0; i < others.size(); ++i)
        {
            if (! fitsLocally (others[i].delay))
                continue;
            std::vector<Arrival> rest { chosen };
            for (size_t j = 0; j < others.size(); ++j)
                if (j != i)
                    rest.push_back (others[j]);
            others[i] = peakNear (in, residual (in, chosenLocal, rest), chosenLocal.first, (int) std::lround (others[i].delay));
        }
    }

    auto modelled = others;
    modelled.push_back (chosen);
    const auto chosenResidual = residual (in, chosenLocal, modelled);

    // The uncertainty: slope of noise and clutter over the peak's curvature. The clutter's slope
    // is taken from the residual that follows the peak: the larger of its mean square and what
    // its median square says (reverberation is not quite Gaussian; where its tail is heavy,
    // the median shows more), widened for what a couple of hundred neighbouring (so not
    // independent) lags can say about a variance.
    const auto signal = residual (in, chosenLocal, others);
    const auto curvature = std::abs (curvatureAt (in, signal, chosenLocal.first, chosen.delay));
    const auto clutterSlope = clutterAllowance
                            * std::max (medianSquareSlope (in, chosenResidual, chosenLocal.first, chosen.delay, mainLobe + 1, reach),
                                        meanSquareSlope (in, chosenResidual, chosenLocal.first, chosen.delay, mainLobe + 1, reach));

    double strongestAmplitude = strong.amplitude;
    for (auto& a : others)
        if (std::abs (a.delay - in.strongestLag) <= mainLobe)
            strongestAmplitude = a.amplitude;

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
    out.strongestAmplitude = strongestAmplitude;
    out.misfit = energy > 0.0 ? misfit / energy : 1.0;
    out.curvature = curvature;
    out.clutterSlopeVariance = clutterSlope;
    out.uncertainty = uncertaintyOf (out, in.noiseSlopeVariance);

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
