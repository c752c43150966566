#pragma once

#include "results/record/RtlResult.h"

#include <optional>

/** What the user is told about a result that went wrong: at most one alert per result, for the
    reason ResultVerdict gives (the first that applies of an xrun, a device restart, stop or
    error, and an undetected signal). */
struct ResultAlert
{
    juce::String title, message;

    /** The alert for the result, or none for a valid one. A pure function of the result. */
    static std::optional<ResultAlert> forResult (const RtlResult& result);
};
