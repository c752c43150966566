// The console program's own overhead on the JACK dummy loop, i.e. everything that is not the
// measurement itself: from the start of the process to the first measurement starting, and from
// the last result to the end of the process. Two parts:
//   BM_ProcessStartAndExit  the program started and ended with nothing to do (--version):
//                           loading, static set-up, tear-down.
//   BM_SweepOverhead        in the process: the device types, the device scan, the check of the
//                           options, opening the device until the first measurement starts; and
//                           from the last result to the device closed and the output written.
// Their sum must stay under 200 ms. Needs a JACK server (scripts/loopback, or the private one of
// scripts/test: JACK_DEFAULT_SERVER) and runs `jack_latent_client 100` on it as the loop.
#include "cli/ConsoleDeviceManager.h"
#include "cli/ConsoleProgram.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace
{
bool jackServerNamed() { return juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}).isNotEmpty(); }

struct LatentClient
{
    LatentClient()
    {
        running = process.start (juce::StringArray { "jack_latent_client", "100" }, 0);
        juce::Thread::sleep (300);
    }
    ~LatentClient() { process.kill(); }
    juce::ChildProcess process;
    bool running = false;
};
} // namespace

static void BM_ProcessStartAndExit (benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::ChildProcess program;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        if (! program.start (juce::StringArray { QUORVANE_CLI_PATH, "--version" }))
        {
            state.SkipWithError ("cannot start the console program");
            break;
        }
        benchmark::DoNotOptimize (program.readAllProcessOutput());
        program.waitForProcessToFinish (10000);
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    }
}
BENCHMARK (BM_ProcessStartAndExit)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);

static void BM_SweepOverhead (benchmark::State& state)
{
    if (! jackServerNamed())
    {
        state.SkipWithError ("needs a JACK server named in JACK_DEFAULT_SERVER");
        return;
    }

    LatentClient latent;
    double before = 0.0, after = 0.0;

    for (auto _ : state)
    {
        double start = 0.0, firstStart = 0.0, lastResult = 0.0;
        int status = -1;
        std::ostringstream out, err;

        start = juce::Time::getMillisecondCounterHiRes();
        {
            const juce::ArgumentList args ("quorvane-cli", juce::StringArray { "--type", "JACK", "--input", "latent", "--output", "latent", "--json" });
            ConsoleDeviceManager manager (args);
            ConsoleProgram program (manager, out, err);
            program.onMeasurementStarting = [&] (const LatencySweep::Step&) {
                if (firstStart == 0.0)
                    firstStart = juce::Time::getMillisecondCounterHiRes();
            };
            program.onMeasurementFinished = [&] (const LatencySweep::Step&, const RtlResult&) { lastResult = juce::Time::getMillisecondCounterHiRes(); };
            status = program.run (args);
        }
        const auto end = juce::Time::getMillisecondCounterHiRes();

        if (firstStart == 0.0)
        {
            state.SkipWithError (("no measurement: " + err.str()).c_str());
            break;
        }

        benchmark::DoNotOptimize (status);
        before += firstStart - start;
        after += end - lastResult;
        state.SetIterationTime ((firstStart - start + end - lastResult) / 1000.0);
    }

    if (state.iterations() > 0)
    {
        state.counters["beforeFirstMs"] = before / (double) state.iterations();
        state.counters["afterLastMs"] = after / (double) state.iterations();
    }
}
BENCHMARK (BM_SweepOverhead)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);

int main (int argc, char** argv)
{
    // The engine's timer and the device's change messages run on this thread's message loop.
    juce::MessageManager::getInstance();

    struct DiscardingLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    } logger;
    juce::Logger::setCurrentLogger (&logger);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    juce::Logger::setCurrentLogger (nullptr);
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return 0;
}
