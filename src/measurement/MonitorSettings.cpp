#include "measurement/MonitorSettings.h"

#include <cmath>

juce::String MonitorSettings::problem() const
{
    if (! std::isfinite (intervalSeconds) || intervalSeconds < minimumIntervalSeconds || intervalSeconds > maximumIntervalSeconds)
        return "The interval between runs must lie between 1 s and 10 min (600 s)";

    if (! std::isfinite (durationSeconds) || durationSeconds < 0.0)
        return "The monitor's duration must be a positive number of seconds (0: until stopped)";

    if (durationSeconds > 0.0 && durationSeconds > 1.0e7)
        return "The monitor's duration must be at most 10,000,000 s";

    return {};
}

int MonitorSettings::plannedRuns() const noexcept
{
    if (durationSeconds <= 0.0 || intervalSeconds <= 0.0)
        return 0;

    // A run at the very end of the duration is outside it; a tiny excess from the division is not.
    return juce::jmax (1, (int) std::ceil (durationSeconds / intervalSeconds - 1.0e-9));
}
