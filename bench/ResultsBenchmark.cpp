// The log table with a user's years of results: 10,000 rows. Every change rewrites the archive on
// the message thread, the archive is read at every start, and Copy/Export build the CSV text.
#include "SyntheticResults.h"
#include "results/archive/ResultArchiveFormat.h"
#include "results/table/LogTableData.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace
{
constexpr int tableSize = benchmarkTableSize;

struct Fixture
{
    Fixture()
    {
        folder.createDirectory();
        const auto archive = folder.getChildFile ("Log table data archive.xml");
        juce::Random random (42);

        auto text = ResultArchiveFormat::documentStart ({}, true);

        for (int i = 0; i < tableSize; ++i)
            text += ResultArchiveFormat::newLine + ResultArchiveFormat::rowText (makeResult (random, i));

        text += ResultArchiveFormat::documentEnd (true);
        archive.replaceWithData (text.data(), text.size());

        data = std::make_unique<LogTableData> (archive);
        data->sortResults (0, false);
        data->saveArchive();
    }

    ~Fixture()
    {
        data.reset();
        folder.deleteRecursively();
    }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("quorvane-results-bench", "") };
    std::unique_ptr<LogTableData> data;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

long residentKb()
{
    auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getLargeIntValue();
}
} // namespace

// (a) One measurement arrives: append, re-sort by Date/Time descending, rewrite the archive.
static void BM_AddResultToFullTable (benchmark::State& state)
{
    auto& data = *fixture().data;
    juce::Random random (7);

    for (auto _ : state)
    {
        data.addResult (makeResult (random, tableSize + 1));

        state.PauseTiming();
        data.deleteResult (0);
        state.ResumeTiming();
    }
}
BENCHMARK (BM_AddResultToFullTable)->Unit (benchmark::kMillisecond)->Iterations (30);

// (b) Start-up: read the archive into the table. Also reports the heap the loaded table holds.
static void BM_ReadArchive (benchmark::State& state)
{
    const auto file = fixture().data->getArchiveFile();
    size_t heap = 0;
    long rssDelta = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto heapBefore = heapInUse();
        const auto rssBefore = residentKb();
        state.ResumeTiming();

        auto loaded = std::make_unique<LogTableData> (file);

        state.PauseTiming();
        heap = heapInUse() - heapBefore;
        rssDelta = residentKb() - rssBefore;
        loaded.reset();
        state.ResumeTiming();
    }

    state.counters["heap_MB"] = (double) heap / (1024.0 * 1024.0);
    state.counters["rss_delta_MB"] = (double) rssDelta / 1024.0;
    state.counters["archive_MB"] = (double) file.getSize() / (1024.0 * 1024.0);
}
BENCHMARK (BM_ReadArchive)->Unit (benchmark::kMillisecond)->Iterations (5);

// Part of (b): the framework's XML parser alone.
static void BM_ParseArchiveOnly (benchmark::State& state)
{
    const auto file = fixture().data->getArchiveFile();

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (file).get());
}
BENCHMARK (BM_ParseArchiveOnly)->Unit (benchmark::kMillisecond)->Iterations (5);

// The first save after start: every row's archive text is built once, then kept.
static void BM_FirstSaveAfterStart (benchmark::State& state)
{
    const auto file = fixture().data->getArchiveFile();
    size_t heapAfterSave = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto heapBefore = heapInUse();
        auto loaded = std::make_unique<LogTableData> (file);
        state.ResumeTiming();

        loaded->saveArchive();

        state.PauseTiming();
        heapAfterSave = heapInUse() - heapBefore;
        loaded.reset();
        state.ResumeTiming();
    }

    state.counters["heap_after_save_MB"] = (double) heapAfterSave / (1024.0 * 1024.0);
}
BENCHMARK (BM_FirstSaveAfterStart)->Unit (benchmark::kMillisecond)->Iterations (3);

// (c) Copy / Export: the whole table as CSV text.
static void BM_CsvText (benchmark::State& state)
{
    auto& data = *fixture().data;

    for (auto _ : state)
        benchmark::DoNotOptimize (data.getCsvText().length());
}
BENCHMARK (BM_CsvText)->Unit (benchmark::kMillisecond)->Iterations (10);

// For comparison: the same document built as an XmlElement tree and written by the framework.
static void BM_FrameworkXmlWriter (benchmark::State& state)
{
    auto& data = *fixture().data;

    for (auto _ : state)
    {
        juce::XmlElement root (ResultArchiveFormat::rootTag);
        root.createNewChildElement (ResultArchiveFormat::headerTag)->setAttribute ("state", data.headerState);
        auto* rows = root.createNewChildElement (ResultArchiveFormat::rowsTag);

        for (int i = 0; i < data.getNumResults(); ++i)
            rows->addChildElement (data.createXmlFromResult (*data.getResult (i)).release());

        juce::MemoryOutputStream out;
        root.writeTo (out);
        benchmark::DoNotOptimize (out.getDataSize());
    }
}
BENCHMARK (BM_FrameworkXmlWriter)->Unit (benchmark::kMillisecond)->Iterations (5);

// The archive text alone with every row's text already known (the steady state of a save).
static void BM_ArchiveTextCached (benchmark::State& state)
{
    auto& data = *fixture().data;

    for (auto _ : state)
        benchmark::DoNotOptimize (data.createArchiveText().getSize());
}
BENCHMARK (BM_ArchiveTextCached)->Unit (benchmark::kMillisecond)->Iterations (20);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
