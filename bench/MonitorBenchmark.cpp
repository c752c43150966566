// A monitor run's cost on the message thread: the analysis of all runs so far when a run
// arrives, and a paint of the main page's plot, with a minute, ten minutes and an hour of
// runs once a second. Needs a display (Xvfb) for the fonts.
#include "gui/MonitorPlot.h"

#include <benchmark/benchmark.h>

namespace
{
/** Runs once a second with 20 ppm of drift, a little scatter, a jump and an invalid run in
    every 500. */
MonitorAnalysis monitorOf (int runs)
{
    MonitorAnalysis analysis;
    juce::Random random (3);
    for (int i = 0; i < runs; ++i)
    {
        MonitorAnalysis::Point p;
        p.seconds = i;
        p.latencySamples = 1000.0 + 0.96 * i + 0.01 * random.nextDouble() + (i % 500 == 250 ? 1.0 : 0.0) * (i / 500 + 1);
        p.uncertaintySamples = 0.02;
        p.valid = i % 500 != 100;
        p.sampleRateHz = 48000.0;
        analysis.add (p);
    }
    return analysis;
}

/** The analysis as a run arrives: the whole monitor analysed again. */
void BM_AnalysisPerRun (benchmark::State& state)
{
    const auto runs = (int) state.range (0);
    auto analysis = monitorOf (runs - 1);
    MonitorAnalysis::Point p;
    p.seconds = runs;
    p.latencySamples = 1000.0 + 0.96 * runs;
    p.uncertaintySamples = 0.02;
    p.valid = true;
    p.sampleRateHz = 48000.0;

    for (auto _ : state)
    {
        auto copy = analysis;
        copy.add (p);
        benchmark::DoNotOptimize (copy.getDrift());
    }
}
BENCHMARK (BM_AnalysisPerRun)->Arg (60)->Arg (600)->Arg (3600)->Unit (benchmark::kMicrosecond);

/** The plot's paint at the main page's size. */
void BM_PaintPlot (benchmark::State& state)
{
    MonitorPlot plot;
    plot.setSize (460, 388);
    plot.setMonitor (monitorOf ((int) state.range (0)));
    juce::Image image (juce::Image::RGB, plot.getWidth(), plot.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        plot.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_PaintPlot)->Arg (60)->Arg (600)->Arg (3600)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
