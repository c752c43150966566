#pragma once

#include "results/record/ResultAlert.h"
#include "results/record/ResultVerdict.h"
#include "results/record/SeriesStatistics.h"

#include <optional>

/** How a series of measurements (a single measurement is a series of one) ended, and what to
    tell the user about it. */
struct SeriesSummary
{
    enum class Ending
    {
        completed,         // every measurement asked for was made
        stoppedByUser,     // a stop was asked for
        endedByDevice,     // a result carried a device fault (restart, stop, error)
        deviceUnavailable, // the device went away between two measurements
    };

    Ending ending = Ending::completed;
    int length = 1;  // measurements asked for
    int numDone = 0; // measurements made

    /** The device fault that ended the series (Failure::none unless endedByDevice). */
    ResultVerdict::Failure deviceFault = ResultVerdict::Failure::none;

    /** What the user is told: a single result's own alert, or one summary of a series' collected
        alerts; none when all went well. */
    std::optional<ResultAlert> alert;

    /** The line written to the measurement log ("Series of 5: ..."); empty for a single one. */
    juce::String line;

    SeriesStatistics statistics;

    bool endedEarly() const noexcept { return numDone < length; }

    /** Why the series ended before its length, in a few words; empty when it did not. */
    juce::String whyEndedEarly() const;
};
