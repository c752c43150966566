#pragma once

#include "measurement/MonitorAnalysis.h"
#include "measurement/MonitorSettings.h"

/** The console program's monitor as text: a line per run as it arrives, the summary at the end,
    and the figures as a JSON object beside the results. */
class MonitorReport
{
public:
    /** "Run 3 of 60 at 2.0 s: 1000.31 ± 0.02 samples (20.840 ms), valid" or, for a failed run,
        "…: invalid: " and the reason (ResultVerdict). planned 0: until stopped. */
    static juce::String runLine (int run, int planned, const MonitorAnalysis::Point& point, const RtlResult& result);

    /** "Monitor every 1.0 s for 60.0 s, the device left open:" and the figures, a line each:
        runs, spread, drift, jumps (each with its size and time). */
    static juce::String summary (const MonitorAnalysis& analysis, const MonitorSettings& settings);

    /** {"interval_s", "duration_s", "reopen", "runs": [{"run", "time_s", "latency_samples",
        "uncertainty_samples", "valid", "xrun"}], "spread": {"valid", "min", "max", "mean", "sd"},
        "drift": {"known", "ppm", "uncertainty_ppm"}, "jumps": [{"run", "time_s", "size_samples"}]} */
    static juce::var json (const MonitorAnalysis& analysis, const MonitorSettings& settings);
};
