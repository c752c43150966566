// How exactly the analysis finds a loop's latency, to a fraction of a sample, on the simulated
// loop whose truth is known: one table over fractional offsets 0.00 ... 0.95 x the return's
// level above white noise (60, 40, 25 and 16 dB) x reverberation (none, RT60 0.3 s and 0.8 s)
// x polarity x sample rate (44.1, 48, 96 and 192 kHz), with the goals it is held to, and what
// the sub-sample step adds to the analysis of one channel.
//
//   AccuracyBenchmark            the table, the goals and the step's time (about two minutes on
//                                two cores); exit status 1 when a goal is missed
//   AccuracyBenchmark --quick    the same with fewer trials
#include "BestTimes.h"
#include "measurement/CaptureAnalyser.h"
#include "measurement/TestPattern.h"
#include "measurement/simulation/AccuracyReport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>

namespace
{
class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

/** One channel's capture through the simulated loop, 40 dB above the noise, and its analysis. */
struct OneChannel
{
    explicit OneChannel (double sampleRate)
    {
        const auto length = TestPattern::lengthFor (sampleRate, false);
        offset = TestPattern::generate (pattern, length);
        SimulatedLoop::Settings loop;
        loop.sampleRate = sampleRate;
        loop.delaySamples = 1000.37;
        loop.gainDb = -6.0;
        loop.noiseDb = -46.0;
        juce::String problem;
        const auto returned = SimulatedLoop::run (loop, pattern.getReadPointer (0), length, problem);
        capture.setSize (1, length);
        capture.copyFrom (0, 0, returned.data(), length);
        facts.sampleRateHz = sampleRate;
        facts.deviceInputLatencySamples = facts.deviceOutputLatencySamples = 500;
    }

    juce::AudioBuffer<float> pattern, capture;
    int offset = 0;
    RtlResult facts;
};

void analyse (benchmark::State& state, double sampleRate, bool withStep)
{
    static std::map<double, std::unique_ptr<OneChannel>> captures;
    auto& c = captures[sampleRate];
    if (c == nullptr)
        c = std::make_unique<OneChannel> (sampleRate);

    CaptureAnalyser::setSubSampleStepEnabled (withStep);
    for (auto _ : state)
    {
        const CaptureAnalyser analyser (c->capture, c->pattern, c->offset);
        auto result = analyser.analyse (c->facts, { "In 1" }, false, false);
        benchmark::DoNotOptimize (result);
    }
    CaptureAnalyser::setSubSampleStepEnabled (true);
}

/** Keeps each benchmark's best time per iteration and prints nothing: the table is the output. */
class QuietReporter : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext (const Context&) override { return true; }
    void ReportRuns (const std::vector<Run>& runs) override { best.add (runs); }

    BestTimes best;
    std::map<std::string, double>& times = best.times;
};
} // namespace

int main (int argc, char** argv)
{
    const auto quick = argc > 1 && std::strcmp (argv[1], "--quick") == 0;

    SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    std::vector<AccuracyCondition> conditions;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (double aboveNoise : { 60.0, 40.0, 25.0, 16.0 })
            for (double rt60 : { 0.0, 0.3, 0.8 })
                for (bool inverted : { false, true })
                    conditions.push_back ({ rate, aboveNoise, rt60, inverted });

    const auto report = AccuracyReport::measure (conditions, quick ? 2 : 6, 1);
    std::cout << report.table() << "\n"
              << report.goalsText();

    // The sub-sample step's time: the analysis of one channel with and without it.
    for (double rate : { 48000.0, 192000.0 })
        for (bool withStep : { true, false })
            benchmark::RegisterBenchmark ((std::string (withStep ? "with/" : "without/") + std::to_string ((int) rate)).c_str(),
                                          [rate, withStep] (benchmark::State& s) { analyse (s, rate, withStep); })
                ->Unit (benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions (5);

    int benchmarkArgc = 1;
    benchmark::Initialize (&benchmarkArgc, argv);
    QuietReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    bool stepWithinGoal = true;
    for (double rate : { 48000.0, 192000.0 })
    {
        const auto with = reporter.times["with/" + std::to_string ((int) rate)];
        const auto without = reporter.times["without/" + std::to_string ((int) rate)];
        const auto added = with - without;
        stepWithinGoal = stepWithinGoal && added <= 1.0;
        std::cout << "Sub-sample step at " << rate / 1000.0 << " kHz: adds " << juce::String (added, 3) << " ms to the analysis of one channel ("
                  << juce::String (with, 3) << " ms with it, " << juce::String (without, 3) << " ms without; goal <= 1 ms): "
                  << (added <= 1.0 ? "met" : "MISSED") << "\n";
    }

    benchmark::Shutdown();
    juce::Logger::setCurrentLogger (nullptr);
    return report.missedGoals().isEmpty() && stepWithinGoal ? 0 : 1;
}
