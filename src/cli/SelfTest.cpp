/*
 * Runs the analysis's accuracy benchmark on simulated loops instead of a device. problemWith
 * checks the requested rates before run is called. run builds the grid of conditions, measures
 * them with the logger silenced, prints the table and goals, and turns the goals into an exit
 * status.
 */
#include "cli/SelfTest.h"

#include "measurement/simulation/AccuracyReport.h"

// Returns the first rate that the simulated loop rejects, together with its reason. An empty list
// returns an empty string.
juce::String SelfTest::problemWith (const juce::Array<double>& sampleRates)
{
    for (auto rate : sampleRates)
    {
        SimulatedLoop::Settings loop;
        loop.sampleRate = rate;
        const auto problem = loop.problem();
        if (problem.isNotEmpty())
            return "--self-test cannot simulate a loop at " + juce::String (rate) + " Hz: " + problem;
    }
    return {};
}

int SelfTest::run (const juce::Array<double>& sampleRates, std::ostream& out)
{
    std::vector<AccuracyCondition> conditions;
    // Each rate gets 3 levels × 2 tails × 2 polarities = 12 conditions. An empty list runs only
    // the default rate, so it gives 12 conditions.
    for (auto rate : sampleRates.isEmpty() ? juce::Array<double> { defaultSampleRate } : sampleRates)
        for (double aboveNoise : { 60.0, 40.0, 25.0 })
            for (double rt60 : { 0.0, 0.3 })
                for (bool inverted : { false, true })
                    conditions.push_back ({ rate, aboveNoise, rt60, inverted });

    // The analysis writes the engine's log lines; a self-test has no log to write them to.
    struct Silent : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    } silent;
    // The previous logger is put back after measuring, so a caller's logger survives the
    // self-test.
    auto* previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (&silent);
    const auto report = AccuracyReport::measure (conditions, 3, 1);
    juce::Logger::setCurrentLogger (previous);

    out << "Self-test: the analysis on a simulated loop whose delay is known to the last digit.\n\n"
        << report.table() << "\n"
        << report.goalsText();
    out.flush();

    // Any missed goal gives 1.
    return report.missedGoals().isEmpty() ? 0 : 1;
}
