// How long the analysis freezes the message thread: analyseCapture's work on synthetic
// captures, on the fastest correlation path this processor offers and on the
// straightforward single-precision loop, side by side, with the ratio printed at the end.
//
//   (a) normal mode, 48 kHz, 2 inputs, reported 256 + 256 samples
//   (b) extended mode, 192 kHz, 8 inputs, a reported latency so large that every search
//       window runs to the end of the capture (about 720,000 lags per channel)
//   (d) extended mode, 192 kHz, 8 inputs, a driver that reports no latency: the search window
//       holds no return, so the whole capture is searched as well
#include "measurement/CaptureAnalyser.h"
#include "measurement/CorrelationKernel.h"
#include "measurement/TestPattern.h"

#include <benchmark/benchmark.h>

#include <map>

#include <sys/resource.h>

namespace
{
/** Processor time of the whole process, every thread included, in milliseconds. */
double processCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

struct Scenario
{
    Scenario (double sampleRate, bool extended, int channels, int inputLatency, int outputLatency, int loopDelay)
    {
        const auto length = TestPattern::lengthFor (sampleRate, extended);
        offset = TestPattern::generate (pattern, length);
        capture.setSize (channels, length);

        // Every input hears a little noise; the first one also the pattern, 20 dB down.
        juce::Random random (1);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                capture.setSample (ch, i, 0.001f * (2.0f * random.nextFloat() - 1.0f));

        for (int i = 0; i + loopDelay < length; ++i)
            capture.getWritePointer (0)[i + loopDelay] += 0.1f * pattern.getSample (0, i);

        facts.deviceInputLatencySamples = inputLatency;
        facts.deviceOutputLatencySamples = outputLatency;
        facts.sampleRateHz = sampleRate;
        facts.numInputs = channels;
        for (int ch = 0; ch < channels; ++ch)
            names.add ("Input " + juce::String (ch + 1));
    }

    RtlResult analyse() const
    {
        const CaptureAnalyser analyser (capture, pattern, offset);
        return analyser.analyse (facts, names, false, false);
    }

    juce::AudioBuffer<float> pattern, capture;
    int offset = 0;
    RtlResult facts;
    juce::StringArray names;
};

const Scenario& normalMode()
{
    static const Scenario s (48000.0, false, 2, 256, 256, 512);
    return s;
}

const Scenario& extendedWorstCase()
{
    static const Scenario s (192000.0, true, 8, 500000, 500000, 5000);
    return s;
}

const Scenario& extendedNothingReported()
{
    static const Scenario s (192000.0, true, 8, 0, 0, 5000);
    return s;
}

void runAnalysis (benchmark::State& state, const Scenario& scenario, bool straightforward, int forcedPath = -1)
{
    SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    if (straightforward)
        CorrelationKernel::forcePath (CorrelationKernel::Path::scalar);
    else if (forcedPath >= 0)
        CorrelationKernel::forcePath ((CorrelationKernel::Path) forcedPath);
    else
        CorrelationKernel::clearForcedPath();

    state.SetLabel (CorrelationKernel::getName (CorrelationKernel::getActivePath()));

    const auto cpuBefore = processCpuMs();

    for (auto _ : state)
    {
        auto result = scenario.analyse();
        benchmark::DoNotOptimize (result);
        if (! result.validMeasurement)
            state.SkipWithError ("the synthetic return was not found");
    }

    const auto window = CaptureAnalyser (scenario.capture, scenario.pattern, scenario.offset)
                            .searchWindow (scenario.facts.reportedRoundTripSamples());
    state.counters["lags_per_channel"] = window.size();
    // The CPU column counts the benchmark's own thread only; this counts the helper too.
    state.counters["cpu_all_threads_ms"] = (processCpuMs() - cpuBefore) / (double) state.iterations();

    CorrelationKernel::clearForcedPath();
    juce::Logger::setCurrentLogger (nullptr);
}

void normalFast (benchmark::State& s) { runAnalysis (s, normalMode(), false); }
void normalStraightforward (benchmark::State& s) { runAnalysis (s, normalMode(), true); }
void extendedFast (benchmark::State& s) { runAnalysis (s, extendedWorstCase(), false); }
void extendedStraightforward (benchmark::State& s) { runAnalysis (s, extendedWorstCase(), true); }
void widenedFast (benchmark::State& s) { runAnalysis (s, extendedNothingReported(), false); }

// Repeated: the machines these run on are shared, and the ratios use each benchmark's
// least disturbed repetition.
BENCHMARK (normalFast)->Name ("a_normal_48k_2in/vectorised")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (normalStraightforward)->Name ("a_normal_48k_2in/straightforward")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (extendedFast)->Name ("b_extended_192k_8in/vectorised")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (extendedStraightforward)->Name ("b_extended_192k_8in/straightforward")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2)->Repetitions (3);
BENCHMARK (widenedFast)->Name ("d_extended_192k_8in_nothing_reported/vectorised")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);

/** Prints as usual and keeps each benchmark's best time per iteration for the ratios. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (auto& run : runs)
        {
            if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
            {
                auto [it, isNew] = times.emplace (run.run_name.function_name, run.GetAdjustedRealTime());
                if (! isNew)
                    it->second = std::min (it->second, run.GetAdjustedRealTime());
            }
        }
    }

    std::map<std::string, double> times;
};
} // namespace

int main (int argc, char** argv)
{
    // Every vector path the dispatch can take, for comparison with the one it picks.
    for (auto path : CorrelationKernel::availablePaths())
        if (path != CorrelationKernel::Path::scalar)
            benchmark::RegisterBenchmark ((std::string ("c_extended_192k_8in_path/") + CorrelationKernel::getName (path)).c_str(),
                                          [path] (benchmark::State& s) { runAnalysis (s, extendedWorstCase(), false, (int) path); })
                ->Unit (benchmark::kMillisecond)
                ->UseRealTime();

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nCorrelation path: %s\n", CorrelationKernel::getName (CorrelationKernel::bestAvailablePath()));
    for (const char* scenario : { "a_normal_48k_2in", "b_extended_192k_8in" })
    {
        const auto fast = reporter.times.find (std::string (scenario) + "/vectorised");
        const auto slow = reporter.times.find (std::string (scenario) + "/straightforward");
        if (fast != reporter.times.end() && slow != reporter.times.end() && fast->second > 0.0)
            std::printf ("%s (best repetitions): vectorised %.3f ms, straightforward %.3f ms, ratio %.1f x\n", scenario, fast->second,
                         slow->second, slow->second / fast->second);
    }

    benchmark::Shutdown();
    return 0;
}
