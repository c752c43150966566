#pragma once

#include "results/record/RtlResult.h"

#include <optional>

/** What the user is told about a result that went wrong: at most one alert per result, the
    first that applies of an xrun, a device restart, stop or error, an undetected signal, and a
    valid result that the analysis doubts (an earlier arrival chosen over a louder one, an
    arrival in doubt, a clipped return, a smeared peak). */
struct ResultAlert
{
    juce::String title, message;

    /** The alert for the result, or none for a valid one. A pure function of the result. */
    static std::optional<ResultAlert> forResult (const RtlResult& result);
};
