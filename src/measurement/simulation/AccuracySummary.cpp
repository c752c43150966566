/*
 * Gathers trials into running sums and counts, and each getter computes its figure from them when
 * asked. Errors are also summed per fractional offset, so that each offset's bias stays separate.
 */
#include "measurement/simulation/AccuracySummary.h"

#include <cmath>

void AccuracySummary::add (const AccuracyTrial& trial, int fractionIndex)
{
    ++numTrials;
    // An invalid trial counts only toward trials() and the denominators of shareValid and
    // shareConfidentlyWrong.
    if (! trial.valid())
        return;

    ++numValid;
    const auto error = trial.error();
    sumSquares += error * error;
    largest = std::max (largest, std::abs (error));
    sumUncertainty += trial.result.latencyUncertaintySamples;
    numWrong += trial.confidentlyWrong() ? 1 : 0;
    numCovered += trial.covered() ? 1 : 0;
    numWholeRight += trial.wholeFigureRight() ? 1 : 0;

    // The per-fraction vectors grow on demand. Offsets that never received a trial keep a count of
    // 0, and worstBias skips them.
    if ((int) fractionSums.size() <= fractionIndex)
    {
        fractionSums.resize ((size_t) fractionIndex + 1, 0.0);
        fractionCounts.resize ((size_t) fractionIndex + 1, 0);
    }
    fractionSums[(size_t) fractionIndex] += error;
    ++fractionCounts[(size_t) fractionIndex];
}

double AccuracySummary::worstBias() const noexcept
{
    double worst = 0.0;
    for (size_t i = 0; i < fractionSums.size(); ++i)
    {
        if (fractionCounts[i] == 0)
            continue;
        const auto mean = fractionSums[i] / fractionCounts[i];
        // Keeps the sign: fraction means of -0.03 and +0.02 give -0.03.
        if (std::abs (mean) > std::abs (worst))
            worst = mean;
    }
    return worst;
}

double AccuracySummary::rmsError() const noexcept { return numValid > 0 ? std::sqrt (sumSquares / numValid) : 0.0; }
double AccuracySummary::shareValid() const noexcept { return numTrials > 0 ? (double) numValid / numTrials : 0.0; }
double AccuracySummary::shareConfidentlyWrong() const noexcept { return numTrials > 0 ? (double) numWrong / numTrials : 0.0; }
// With no valid result, coverage and the whole-figure share come out as 1, while RMS error and
// mean uncertainty come out as 0, so these figures alone flag nothing.
double AccuracySummary::coverage() const noexcept { return numValid > 0 ? (double) numCovered / numValid : 1.0; }
double AccuracySummary::shareWholeFigureRight() const noexcept { return numValid > 0 ? (double) numWholeRight / numValid : 1.0; }
double AccuracySummary::meanUncertainty() const noexcept { return numValid > 0 ? sumUncertainty / numValid : 0.0; }
