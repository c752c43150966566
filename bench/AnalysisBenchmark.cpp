// How long the analysis freezes the message thread: analyseCapture's work on synthetic
// captures, on the fast correlation (the widest vector path this processor offers, and FFT for
// long correlations, confirmed by direct sums) and on the straightforward single-precision
// loop, side by side, with the ratio printed at the end. The sub-sample step is included.
//
//   (a) normal mode, 48 kHz, 2 inputs, reported 256 + 256 samples
//   (b) extended mode, 192 kHz, 8 inputs, a reported latency so large that every search
//       window runs to the end of the capture (about 720,000 lags per channel)
//   (d) extended mode, 192 kHz, 8 inputs, a driver that reports no latency: the search window
//       holds no return, so the whole capture is searched as well
//   (e) what the correlation plot adds on the largest cases: the envelope gathered with the
//       figures of eight channels over the window of (b), with and without it (the analysis
//       with the trace, beside (b) and (d), for reference: their difference is lost in the
//       correlation's variation on a shared machine), and the plot painted into an image at
//       zoom 100% and 200%
#include "BestTimes.h"
#include "gui/CorrelationPlot.h"
#include "gui/QuorvaneLookAndFeel.h"
#include "measurement/CaptureAnalyser.h"
#include "measurement/CorrelationKernel.h"
#include "measurement/CorrelationStatistics.h"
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

    RtlResult analyse (CorrelationTrace* trace = nullptr) const
    {
        const CaptureAnalyser analyser (capture, pattern, offset);
        return analyser.analyse (facts, names, false, false, trace);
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

void runAnalysis (benchmark::State& state, const Scenario& scenario, bool straightforward, int forcedPath = -1,
                  bool withTrace = false)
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

    CorrelationTrace trace;

    for (auto _ : state)
    {
        auto result = scenario.analyse (withTrace ? &trace : nullptr);
        benchmark::DoNotOptimize (result);
        benchmark::DoNotOptimize (trace.values.data());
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
void extendedWithTrace (benchmark::State& s) { runAnalysis (s, extendedWorstCase(), false, -1, true); }
void widenedWithTrace (benchmark::State& s) { runAnalysis (s, extendedNothingReported(), false, -1, true); }

/** The plot of a scenario's trace, painted as the main page shows it (480 x 110 units) at the
    given zoom, into an image of the window's pixels. */
void paintPlot (benchmark::State& state, const Scenario& scenario, float zoom)
{
    SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    CorrelationKernel::clearForcedPath();

    Gui::QuorvaneLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    auto trace = std::make_shared<CorrelationTrace>();
    scenario.analyse (trace.get());

    CorrelationPlot plot;
    plot.setBounds (0, 0, 480, 110);
    plot.setTrace (trace);
    juce::Image image (juce::Image::RGB, juce::roundToInt (480 * zoom), juce::roundToInt (110 * zoom), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (zoom));
        plot.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }

    state.counters["trace_values"] = (double) trace->values.size();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Logger::setCurrentLogger (nullptr);
}

/** The figures of eight channels' correlations over the largest window, gathered as the
    analysis gathers them, with or without the plot's envelope: the difference is what the
    trace costs, measured apart from the correlation (whose time on a shared machine varies by
    far more than that). */
void gatherFigures (benchmark::State& state, bool withEnvelope)
{
    const auto n = CaptureAnalyser (extendedWorstCase().capture, extendedWorstCase().pattern, extendedWorstCase().offset)
                       .searchWindow (extendedWorstCase().facts.reportedRoundTripSamples())
                       .size();
    constexpr int channels = 8;
    static const auto values = [n] {
        std::vector<float> v ((size_t) n * channels);
        juce::Random random (3);
        for (auto& x : v)
            x = random.nextFloat() - 0.5f;
        return v;
    }();

    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            CorrelationStatistics stats;
            stats.gatherEnvelope = withEnvelope;
            stats.scan (values.data() + (size_t) ch * (size_t) n, n);
            benchmark::DoNotOptimize (stats.peak);
            benchmark::DoNotOptimize (stats.envelope.data());
        }
    }

    state.counters["lags_per_channel"] = n;
}

void figuresWithout (benchmark::State& s) { gatherFigures (s, false); }
void figuresWith (benchmark::State& s) { gatherFigures (s, true); }

void plotExtended (benchmark::State& s) { paintPlot (s, extendedWorstCase(), 1.0f); }
void plotExtendedZoomed (benchmark::State& s) { paintPlot (s, extendedWorstCase(), 2.0f); }
void plotWidened (benchmark::State& s) { paintPlot (s, extendedNothingReported(), 1.0f); }

// Repeated: the machines these run on are shared, and the ratios use each benchmark's
// least disturbed repetition.
BENCHMARK (normalFast)->Name ("a_normal_48k_2in/vectorised")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (normalStraightforward)->Name ("a_normal_48k_2in/straightforward")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (extendedFast)->Name ("b_extended_192k_8in/vectorised")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (extendedStraightforward)->Name ("b_extended_192k_8in/straightforward")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2)->Repetitions (3);
BENCHMARK (widenedFast)->Name ("d_extended_192k_8in_nothing_reported/vectorised")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (extendedWithTrace)->Name ("e_plot/b_with_trace")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (widenedWithTrace)->Name ("e_plot/d_with_trace")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (figuresWithout)->Name ("e_plot/figures_8ch_without_envelope")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (7);
BENCHMARK (figuresWith)->Name ("e_plot/figures_8ch_with_envelope")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (7);
BENCHMARK (plotExtended)->Name ("e_plot/paint_b")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (plotExtendedZoomed)->Name ("e_plot/paint_b_zoom_200")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);
BENCHMARK (plotWidened)->Name ("e_plot/paint_d")->Unit (benchmark::kMillisecond)->UseRealTime()->Repetitions (5);

/** Prints as usual and keeps each benchmark's best time per iteration for the ratios. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        best.add (runs);
    }

    BestTimes best;
    std::map<std::string, double>& times = best.times;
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

    juce::ScopedJuceInitialiser_GUI gui; // the plot's fonts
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

    // What the plot adds between the end of the capture and the painted result.
    const auto time = [&] (const char* name) {
        const auto found = reporter.times.find (name);
        return found != reporter.times.end() ? found->second : -1.0;
    };
    const auto paint = std::max (time ("e_plot/paint_b"), time ("e_plot/paint_b_zoom_200"));
    const auto envelope = time ("e_plot/figures_8ch_with_envelope") - time ("e_plot/figures_8ch_without_envelope");
    if (time ("e_plot/figures_8ch_without_envelope") > 0.0 && time ("e_plot/figures_8ch_with_envelope") > 0.0 && paint > 0.0)
        std::printf ("plot on the largest case: envelope of 8 channels %.3f ms (on one thread; the analysis shares the "
                     "channels between two), paint %.3f ms at most: added %.3f ms at most\n",
                     envelope, paint, envelope + paint);

    benchmark::Shutdown();
    return 0;
}
