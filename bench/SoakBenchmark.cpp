// A long soak: 1,000 measurements in a row through the console program (in the process, on the
// stand-in driver, --runs 1000) and 1,000 through the measurement session (a series of 1,000 with
// the table, the archive and the results file written after each), with the resident memory,
// the open files and the threads sampled every 100 results. The open files and threads may not
// grow after the first 100. The memory grows by what is kept on purpose (the console program
// keeps every result for its output, the table every row), so it is judged once that is let go:
// the program's run ended, the log closed and the allocator's free pages returned, what stays
// above the first sample is what leaked.
//   ./SoakBenchmark                   both, with the table of samples
// The counters: growth after the first 100 results while running (KiB of resident memory, per
// result in bytes, open files, threads), what stayed after the release (KiB), and the largest
// of that the soak accepts as noise (allocator pages).
#include "EngineTestRig.h"
#include "TemporaryHome.h"

#include "cli/ConsoleProgram.h"
#include "measurement/MeasurementSession.h"
#include "results/ResultsLog.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <malloc.h>
#include <sstream>
#include <unistd.h>

namespace
{
constexpr int numResults = 1000;
constexpr int sampleEvery = 100;

// Allocator arenas and the archive's growing text settle within the first samples; a real leak
// of one result's worth (a few KiB) a result would add megabytes.
constexpr long rssNoiseKiB = 4096;

struct ProcessSample
{
    int results = 0;
    long rssKiB = 0;
    int openFiles = 0;
    int threads = 0;
};

long statusField (const juce::String& status, const juce::String& name)
{
    for (auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith (name + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return -1;
}

ProcessSample sampleThisProcess (int results)
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    ProcessSample s;
    s.results = results;
    s.rssKiB = statusField (status, "VmRSS");
    s.threads = (int) statusField (status, "Threads");
    s.openFiles = juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    return s;
}

/** The sample once what was kept on purpose has been let go. */
ProcessSample sampleAfterRelease (int results)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    malloc_trim (0);
    return sampleThisProcess (results);
}

/** Prints the samples and sets the counters; fails the benchmark when files or threads grew after
    the first sample, or memory stayed above it after the release. */
void report (benchmark::State& state, const char* what, const std::vector<ProcessSample>& samples, const ProcessSample& released)
{
    std::cout << what << ": results, resident KiB, open files, threads\n";
    for (auto& s : samples)
        std::cout << "  " << s.results << "\t" << s.rssKiB << "\t" << s.openFiles << "\t" << s.threads << "\n";
    std::cout << "  released\t" << released.rssKiB << "\t" << released.openFiles << "\t" << released.threads << "\n";

    if (samples.size() < 2)
    {
        state.SkipWithError ("too few samples");
        return;
    }

    const auto& first = samples.front();
    long rssGrowth = 0;
    int filesGrowth = 0, threadsGrowth = 0;
    for (auto& s : samples)
    {
        rssGrowth = std::max (rssGrowth, s.rssKiB - first.rssKiB);
        filesGrowth = std::max (filesGrowth, s.openFiles - first.openFiles);
        threadsGrowth = std::max (threadsGrowth, s.threads - first.threads);
    }

    const auto retained = released.rssKiB - first.rssKiB;
    state.counters["rssGrowthKiB"] = (double) rssGrowth;
    state.counters["rssGrowthPerResultBytes"] = 1024.0 * (double) rssGrowth / (double) (samples.back().results - first.results);
    state.counters["rssRetainedKiB"] = (double) retained;
    state.counters["openFilesGrowth"] = filesGrowth;
    state.counters["threadsGrowth"] = threadsGrowth;
    state.counters["rssNoiseKiB"] = (double) rssNoiseKiB;

    if (retained > rssNoiseKiB || filesGrowth > 0 || threadsGrowth > 0)
        state.SkipWithError ("something grew after the first 100 results");
}
} // namespace

static void BM_ConsoleProgramSoak (benchmark::State& state)
{
    for (auto _ : state)
    {
        TemporaryHome home;
        juce::AudioDeviceManager manager;
        TestDeviceSettings settings;
        settings.speed = 0.0;
        auto* type = TestAudioDeviceType::addTo (manager, "ASIO", settings);

        std::ostringstream out, err;
        ConsoleProgram program (manager, out, err);
        program.onDeviceOpened = [type] (juce::AudioIODevice&) {
            TestLoopback loop;
            loop.enabled = true;
            loop.delaySamples = 700;
            type->setLoopback (loop);
        };

        std::vector<ProcessSample> samples;
        int done = 0;
        program.onMeasurementFinished = [&] (const LatencySweep::Step&, const RtlResult&) {
            if (++done % sampleEvery == 0)
                samples.push_back (sampleThisProcess (done));
        };

        const auto status = program.run (juce::ArgumentList ("quorvane-cli", juce::StringArray { "--type", "ASIO", "--runs", juce::String (numResults), "--csv" }));
        if (status != 0 || done != numResults)
        {
            state.SkipWithError (("the console program ended with " + juce::String (status) + " after " + juce::String (done) + " results: " + err.str()).toRawUTF8());
            break;
        }

        // The output written, as the program's own would be, then let go.
        out.str ({});
        err.str ({});
        report (state, "Console program, --runs 1000", samples, sampleAfterRelease (done));
    }
}
BENCHMARK (BM_ConsoleProgramSoak)->Iterations (1)->Unit (benchmark::kSecond);

namespace
{
struct SeriesEnd : MeasurementSession::Listener
{
    void resultArrived (const RtlResult&, std::shared_ptr<const CorrelationTrace>) override
    {
        // The rig keeps the log's lines for its tests: not the session's memory.
        if (log != nullptr)
            log->clear();

        if (++results % sampleEvery == 0)
            samples.push_back (sampleThisProcess (results));
    }

    void seriesEnded (const SeriesSummary&) override { ended = true; }

    LogCapture* log = nullptr;
    int results = 0;
    bool ended = false;
    std::vector<ProcessSample> samples;
};
} // namespace

static void BM_SessionSoak (benchmark::State& state)
{
    for (auto _ : state)
    {
        TemporaryHome home;
        EngineTestRig::Options options;
        options.speed = 0.0;
        EngineTestRig rig (options);
        rig.setLoopback (700);

        SeriesEnd listener;
        listener.log = &rig.log;
        juce::String failure;
        {
            ResultsLog results (home.getHome().getChildFile ("archive.xml"), home.getHome().getChildFile ("results.txt"));
            MeasurementSession session (*rig.engine, rig.manager, &results);
            session.addListener (&listener);

            if (! session.measure (numResults) || ! pumpMessagesUntil ([&] { return listener.ended; }, 30 * 60 * 1000))
                failure = "the series did not end";
            else if (listener.results != numResults || results.getTableData().getNumResults() != numResults)
                failure = "results were lost";

            session.removeListener (&listener);
        }

        rig.log.clear();
        if (failure.isNotEmpty())
            state.SkipWithError (failure.toRawUTF8());
        else
            report (state, "Measurement session, a series of 1000", listener.samples, sampleAfterRelease (numResults));
    }
}
BENCHMARK (BM_SessionSoak)->Iterations (1)->Unit (benchmark::kSecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI messageLoop;

    // A thousand measurements' log lines would bury the table.
    struct Quiet : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    } quiet;
    juce::Logger::setCurrentLogger (&quiet);
    const juce::ScopeGuard restore { [] { juce::Logger::setCurrentLogger (nullptr); } };

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
