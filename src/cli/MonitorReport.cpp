/*
 * Turns a MonitorAnalysis and its MonitorSettings into the console's output: runLine formats one
 * run as it arrives, summary gives the closing block of runs, spread, drift and jumps, and json
 * builds one nested object of the same figures. All three only read the analysis. The object
 * helper builds each JSON object from name and value pairs. A figure that does not exist (an
 * invalid run, no valid run at all, an unknown drift) becomes a void var, which juce::JSON writes
 * as null rather than dropping the key.
 */
#include "cli/MonitorReport.h"

#include "results/record/ResultVerdict.h"

namespace
{
// The separator that runLine places between a latency and its uncertainty; it is built once and
// reused for every line.
const juce::String plusMinus (juce::CharPointer_UTF8 (" \xc2\xb1 "));

// Properties are set in the order given, and a repeated name overwrites the earlier value.
// release() hands the object to the var, which reference-counts it from then on.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto o = std::make_unique<juce::DynamicObject>();
    for (auto& [name, value] : properties)
        o->setProperty (name, value);
    return juce::var (o.release());
}
} // namespace

// A planned count of 0 or less leaves out the "of N" part, for a monitor that runs until it is
// stopped.
juce::String MonitorReport::runLine (int run, int planned, const MonitorAnalysis::Point& point, const RtlResult& result)
{
    juce::String line;
    line << "Run " << run;
    if (planned > 0)
        line << " of " << planned;
    line << " at " << juce::String (point.seconds, 1) << " s: ";

    // An invalid point returns at once with the verdict's reason, so no latency, millisecond
    // figure or flags appear on its line.
    if (! point.valid)
        return line + "invalid: " + ResultVerdict::explain (result);

    line << juce::String (point.latencySamples, 2);
    // A negative uncertainty means none is known, and the separator and figure are then left out.
    if (point.uncertaintySamples >= 0.0)
        line << plusMinus << juce::String (point.uncertaintySamples, 2);
    line << " samples";
    // The milliseconds are samples × 1000 / rate; for example, 1000.31 samples at 48000 Hz gives
    // 20.840 ms. A rate of 0 skips the part instead of dividing by zero.
    if (result.sampleRateHz > 0.0)
        line << " (" << juce::String (point.latencySamples * 1000.0 / result.sampleRateHz, 3) << " ms)";
    line << ", valid";
    if (result.suspectResult)
        line << ", suspect";
    if (point.xrun)
        line << ", xrun";
    return line;
}

juce::String MonitorReport::summary (const MonitorAnalysis& analysis, const MonitorSettings& settings)
{
    const auto& s = analysis.getSpread();
    juce::String text;
    text << "Monitor every " << juce::String (settings.intervalSeconds, 1) << " s for " << juce::String (settings.durationSeconds, 1)
         << " s, " << (settings.reopenBeforeEachRun ? "the device reopened before each run" : "the device left open") << ":\n";
    text << "  Runs:    " << analysis.getNumRuns() << ", " << s.numValid << " valid\n";

    // The spread line is written only when at least one run was valid; otherwise its min, max,
    // mean and sd have nothing to describe.
    if (s.numValid > 0)
        text << "  Spread:  min " << juce::String (s.min, 2) << ", max " << juce::String (s.max, 2) << ", mean " << juce::String (s.mean, 2)
             << ", sd " << juce::String (s.sd, 3) << " samples\n";

    text << "  Drift:   " << MonitorAnalysis::driftText (analysis.getDrift()) << "\n";
    // The count comes first, then one indented line per jump, so a count of 0 is followed by
    // nothing.
    text << "  Jumps:   " << (int) analysis.getJumps().size() << "\n";

    for (const auto& j : analysis.getJumps())
        text << "    run " << j.run << ": " << MonitorAnalysis::jumpText (j) << "\n";

    return text;
}

juce::var MonitorReport::json (const MonitorAnalysis& analysis, const MonitorSettings& settings)
{
    juce::Array<juce::var> runs, jumps;
    // Run numbers are counted from 1 in the order getPoints returns the points; they are not read
    // from the points themselves.
    int run = 0;

    // The latency is null for an invalid point. The uncertainty is null both then and when it is
    // negative (unknown), so a consumer never sees a negative value.
    for (const auto& p : analysis.getPoints())
        runs.add (object ({ { "run", ++run },
                            { "time_s", p.seconds },
                            { "latency_samples", p.valid ? juce::var (p.latencySamples) : juce::var() },
                            { "uncertainty_samples", p.valid && p.uncertaintySamples >= 0.0 ? juce::var (p.uncertaintySamples) : juce::var() },
                            { "valid", p.valid },
                            { "xrun", p.xrun } }));

    for (const auto& j : analysis.getJumps())
        jumps.add (object ({ { "run", j.run }, { "time_s", j.seconds }, { "size_samples", j.sizeSamples } }));

    const auto& s = analysis.getSpread();
    const auto& d = analysis.getDrift();
    // This gates every spread figure: with no valid run, min, max, mean and sd are all null and
    // only the count of valid runs is a number.
    const auto some = s.numValid > 0;

    return object ({ { "interval_s", settings.intervalSeconds },
                     { "duration_s", settings.durationSeconds },
                     { "reopen", settings.reopenBeforeEachRun },
                     { "runs", runs },
                     { "spread", object ({ { "valid", s.numValid },
                                           { "min", some ? juce::var (s.min) : juce::var() },
                                           { "max", some ? juce::var (s.max) : juce::var() },
                                           { "mean", some ? juce::var (s.mean) : juce::var() },
                                           { "sd", some ? juce::var (s.sd) : juce::var() } }) },
                     { "drift", object ({ { "known", d.known },
                                          { "ppm", d.known ? juce::var (d.ppm) : juce::var() },
                                          { "uncertainty_ppm", d.known ? juce::var (d.uncertaintyPpm) : juce::var() } }) },
                     { "jumps", jumps } });
}
