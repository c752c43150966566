#pragma once

#include "measurement/simulation/AccuracyTrial.h"

#include <vector>

/** The figures of many trials of one condition: how far the fractional latency lies from the
    truth, how often a result is valid, how often it is valid yet more than half a sample wrong,
    how often the stated uncertainty holds the truth. Errors count over valid results only. */
class AccuracySummary
{
public:
    /** fractionIndex: which of the fractional offsets the trial used (its bias is kept apart). */
    void add (const AccuracyTrial& trial, int fractionIndex);

    int trials() const noexcept { return numTrials; }
    int valid() const noexcept { return numValid; }

    /** The mean error of the fraction whose mean lies farthest from 0, with its sign. */
    double worstBias() const noexcept;
    double rmsError() const noexcept;
    double largestError() const noexcept { return largest; }

    double shareValid() const noexcept;
    double shareConfidentlyWrong() const noexcept; // of all trials
    double coverage() const noexcept;              // of the valid ones
    double shareWholeFigureRight() const noexcept; // of the valid ones
    double meanUncertainty() const noexcept;

private:
    int numTrials = 0, numValid = 0, numWrong = 0, numCovered = 0, numWholeRight = 0;
    double sumSquares = 0.0, largest = 0.0, sumUncertainty = 0.0;
    std::vector<double> fractionSums;
    std::vector<int> fractionCounts;
};
