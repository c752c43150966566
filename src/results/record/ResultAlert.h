#pragma once

#include "results/record/RtlResult.h"

#include <optional>

/** What the user is told about a result that went wrong: at most one alert per result, for the
    reason ResultVerdict gives: the first that applies of an xrun, a device restart, stop or
    error, and an undetected signal; for a valid result, the analysis' own doubt about it (an
    earlier arrival chosen over a louder one, an arrival in doubt, a clipped return, a smeared
    peak). */
struct ResultAlert
{
    juce::String title, message;

    /** The alert for the result, or none for a valid one the analysis does not doubt. A pure
        function of the result. */
    static std::optional<ResultAlert> forResult (const RtlResult& result);

private:
    static std::optional<ResultAlert> forValidResult (const RtlResult& result);
};
