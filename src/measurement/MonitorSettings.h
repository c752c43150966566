#pragma once

#include <juce_core/juce_core.h>

/** How a monitor runs: a measurement every interval, for a duration or until stopped, with the
    device left open (the spread within one stream) or closed and reopened before each run (the
    spread across restarts). */
struct MonitorSettings
{
    static constexpr double minimumIntervalSeconds = 1.0;
    static constexpr double maximumIntervalSeconds = 600.0;

    double intervalSeconds = 10.0;
    double durationSeconds = 0.0; // 0: until stopped
    bool reopenBeforeEachRun = false;

    /** Empty when the monitor can run like this; otherwise what is wrong, in a sentence. */
    juce::String problem() const;

    /** The runs a duration holds (one at its start, then one every interval before its end);
        0 for a monitor that runs until stopped. */
    int plannedRuns() const noexcept;
};
