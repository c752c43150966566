// What storing results costs as the log grows to a year of monitoring once a minute: the time to
// store one result with 1,000, 10,000 and 100,000 rows, the start to a painted Log page, a sort
// and a scroll of the page, the rewrite that folds the journal in, the quit, and the resident
// memory. Prints the figures against their goals at the end. Needs a display (Xvfb).
#include "SyntheticResults.h"
#include "gui/log/LogTab.h"
#include "results/ResultsLog.h"
#include "results/archive/ResultArchiveFormat.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <numeric>

namespace
{
constexpr int sizes[] = { 1'000, 10'000, 100'000 };
constexpr int largest = 100'000;

long residentKb()
{
    auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getLargeIntValue();
}

/** A folder holding an archive of that many results as the application writes it, sorted
    newest first as the table shows them by default. */
struct Files
{
    explicit Files (int rows)
    {
        folder.createDirectory();
        juce::Random random (42);
        auto text = ResultArchiveFormat::documentStart ({}, true);
        text.reserve ((size_t) rows * 1100);

        for (int i = rows; --i >= 0;)
            text += ResultArchiveFormat::newLine + ResultArchiveFormat::rowText (makeResult (random, i));

        text += ResultArchiveFormat::documentEnd (true);
        archive.replaceWithData (text.data(), text.size());
    }

    ~Files() { folder.deleteRecursively(); }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quorvane-storage-bench", "") };
    juce::File archive = folder.getChildFile ("Log table data archive.xml");
    juce::File resultsFile = folder.getChildFile ("Quorvane measurements log.txt");
};

/** The results and the Log page on them, as the application builds them at start. */
struct Page
{
    explicit Page (const Files& files) : results (files.archive, files.resultsFile), page (results, opener)
    {
        page.setSize (1200, 800);
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::RGB, page.getWidth(), page.getHeight(), true);
        juce::Graphics g (image);
        page.paintEntireComponent (g, false);
        return image;
    }

    DesktopOpener opener;
    ResultsLog results;
    LogTab page;
};

void dispatch()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** A session under way: the page shown, and the rows' archive texts built after the start. */
struct Fixture
{
    explicit Fixture (int rows) : files (rows), page (std::make_unique<Page> (files))
    {
        page->paint();

        while (page->results.getTableData().isWarmingUp())
            dispatch();
    }

    Files files;
    std::unique_ptr<Page> page;
    int next = 0;
};

Fixture& fixture (int rows)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[rows];

    if (f == nullptr)
        f = std::make_unique<Fixture> (rows);

    return *f;
}

std::map<std::string, double> counters;
} // namespace

// Start-up: the archive read into the table, the page built, and its first paint; the resident
// memory of the process once the page is shown.
static void BM_StartToFirstPaint (benchmark::State& state)
{
    const auto rows = (int) state.range (0);
    Files files (rows);
    long resident = 0;

    for (auto _ : state)
    {
        auto page = std::make_unique<Page> (files);
        benchmark::DoNotOptimize (page->paint().getWidth());

        state.PauseTiming();
        resident = std::max (resident, residentKb());
        page.reset();
        state.ResumeTiming();
    }

    state.counters["resident_MB"] = (double) resident / 1024.0;
    counters["resident_MB/" + std::to_string (rows)] = (double) resident / 1024.0;
}
BENCHMARK (BM_StartToFirstPaint)->Unit (benchmark::kMillisecond)->Arg (largest)->Iterations (3)->UseRealTime();

// One measurement arrives: the table, the journal and the results file take it, the page shows it.
static void BM_StoreOneResult (benchmark::State& state)
{
    auto& f = fixture ((int) state.range (0));
    juce::Random random (7);

    for (auto _ : state)
        f.page->results.addResult (makeResult (random, (int) state.range (0) + ++f.next));
}
BENCHMARK (BM_StoreOneResult)->Unit (benchmark::kMillisecond)->Arg (1'000)->Arg (10'000)->Arg (largest)->Iterations (300)->Repetitions (3)->UseRealTime();

// The same with the three sizes taking turns, result by result: the disk's sync time on a shared
// machine drifts over seconds, and taking turns gives each size the same share of it. Each size's
// median and mean, and the processor time per result, go into the table.
static void BM_StoreOneResultTakingTurns (benchmark::State& state)
{
    std::map<int, std::vector<double>> wall, processor;
    juce::Random random (11);

    for (auto size : sizes)
        fixture (size);

    for (auto _ : state)
    {
        for (auto size : sizes)
        {
            auto& f = fixture (size);
            const auto result = makeResult (random, size + ++f.next);
            const auto cpuBefore = std::clock();
            const auto before = juce::Time::getMillisecondCounterHiRes();
            f.page->results.addResult (result);
            wall[size].push_back (juce::Time::getMillisecondCounterHiRes() - before);
            processor[size].push_back ((double) (std::clock() - cpuBefore) * 1000.0 / CLOCKS_PER_SEC);
        }
    }

    for (auto size : sizes)
    {
        auto& w = wall[size];
        std::sort (w.begin(), w.end());
        const auto mean = [] (const std::vector<double>& v) { return std::accumulate (v.begin(), v.end(), 0.0) / (double) v.size(); };
        counters["store_median/" + std::to_string (size)] = w[w.size() / 2];
        counters["store_mean/" + std::to_string (size)] = mean (w);
        counters["store_cpu/" + std::to_string (size)] = mean (processor[size]);
        state.counters["median_ms_" + std::to_string (size)] = w[w.size() / 2];
    }
}
BENCHMARK (BM_StoreOneResultTakingTurns)->Unit (benchmark::kMillisecond)->Iterations (400)->UseRealTime();

// The one result in journalFoldRows that reaches the bound: it also takes the archive text for
// the fold, which is then written on the other thread.
static void BM_StoreOneResultStartingAFold (benchmark::State& state)
{
    auto& f = fixture ((int) state.range (0));
    auto& tableData = f.page->results.getTableData();
    juce::Random random (8);

    for (auto _ : state)
    {
        state.PauseTiming();
        tableData.finishFold();
        tableData.setJournalFoldRows (tableData.getNumJournalRows() + 1);
        state.ResumeTiming();

        f.page->results.addResult (makeResult (random, (int) state.range (0) + ++f.next));

        state.PauseTiming();
        if (! tableData.isFolding())
            state.SkipWithError ("no fold started");
        tableData.finishFold();
        tableData.setJournalFoldRows (LogTableData::journalFoldRows);
        state.ResumeTiming();
    }
}
BENCHMARK (BM_StoreOneResultStartingAFold)->Unit (benchmark::kMillisecond)->Arg (1'000)->Arg (10'000)->Arg (largest)->Iterations (5)->UseRealTime();

// The rewrite of the whole archive on the message thread: every delete, note and deferred
// layout save, and the quit (the fold at the bound is written on the other thread).
static void BM_RewriteArchive (benchmark::State& state)
{
    auto& tableData = fixture ((int) state.range (0)).page->results.getTableData();

    for (auto _ : state)
        benchmark::DoNotOptimize (tableData.saveArchive());

    // With every row's archive text kept for the next rewrite.
    counters["resident_after_rewrite_MB/" + std::to_string (state.range (0))] = (double) residentKb() / 1024.0;
}
BENCHMARK (BM_RewriteArchive)->Unit (benchmark::kMillisecond)->Arg (1'000)->Arg (10'000)->Arg (largest)->Iterations (3)->UseRealTime();

// Sorting by clicking a header: the sort and the repaint (the layout is saved later, above).
static void BM_SortByColumnAndPaint (benchmark::State& state)
{
    auto& f = fixture ((int) state.range (0));
    auto& header = f.page->page.getTableComponent().getTable().getHeader();
    const int columns[] = { 3, 20, 18, 1 };
    int i = 0;

    auto& tableData = f.page->results.getTableData();

    for (auto _ : state)
    {
        const auto column = tableData.indexOfColumnId (columns[i % 4]);
        header.setSortColumnId (columns[i % 4], (i / 4) % 2 == 0);
        ++i;

        // The header tells its listeners from the message loop.
        while (tableData.getSortColumnIndex() != column)
            dispatch();

        benchmark::DoNotOptimize (f.page->paint().getWidth());

        state.PauseTiming();
        f.page->results.getTableData().flushPendingSave();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_SortByColumnAndPaint)->Unit (benchmark::kMillisecond)->Arg (largest)->Iterations (8)->UseRealTime();

// The sort alone, by column identifier (Date/Time, Device, Latency, Return Level), each
// iteration in the other direction.
static void BM_SortOnly (benchmark::State& state)
{
    auto& tableData = fixture (largest).page->results.getTableData();
    const auto column = tableData.indexOfColumnId ((int) state.range (0));
    bool forwards = true;

    for (auto _ : state)
    {
        tableData.sortResults (column, forwards);
        forwards = ! forwards;
    }

    tableData.sortResults (0, false);
}
BENCHMARK (BM_SortOnly)->Unit (benchmark::kMillisecond)->Arg (1)->Arg (3)->Arg (18)->Arg (20)->Iterations (4)->UseRealTime();

// Scrolling: a new table position and the repaint it causes.
static void BM_ScrollAndPaint (benchmark::State& state)
{
    auto& f = fixture ((int) state.range (0));
    auto& table = f.page->page.getTableComponent().getTable();
    const auto rows = f.page->results.getTableData().getNumResults();
    int row = 0;

    for (auto _ : state)
    {
        row = (row + 7919) % rows;
        table.scrollToEnsureRowIsOnscreen (row);
        benchmark::DoNotOptimize (f.page->paint().getWidth());
    }
}
BENCHMARK (BM_ScrollAndPaint)->Unit (benchmark::kMillisecond)->Arg (largest)->Iterations (20)->UseRealTime();

// Quitting after 50 results: the page and the results closed, the journal folded in. After a
// session (second argument 1) the rows' archive texts were built meanwhile; right after the
// start (0) they are not, and the journal is left for the next start.
static void BM_Quit (benchmark::State& state)
{
    const auto rows = (int) state.range (0);
    Files files (rows);
    juce::Random random (9);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto page = std::make_unique<Page> (files);
        page->paint();

        while (state.range (1) == 1 && page->results.getTableData().isWarmingUp())
            dispatch();

        for (int i = 0; i < 50; ++i)
            page->results.addResult (makeResult (random, rows + i));

        state.ResumeTiming();
        page.reset();
    }
}
BENCHMARK (BM_Quit)->Unit (benchmark::kMillisecond)->Args ({ largest, 1 })->Args ({ largest, 0 })->Iterations (3)->UseRealTime();

namespace
{
/** Keeps each benchmark's best repetition (mean of its iterations) for the table. */
class TableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;

            auto name = run.run_name.function_name + "/" + run.run_name.args;
            auto [it, isNew] = times.emplace (name, run.GetAdjustedRealTime());
            if (! isNew)
                it->second = std::min (it->second, run.GetAdjustedRealTime());
        }
    }

    double get (const std::string& name) const
    {
        const auto found = times.find (name);
        return found != times.end() ? found->second : -1.0;
    }

    std::map<std::string, double> times;
};

void printTable (const TableReporter& r)
{
    const auto line = [] (const char* what, double value, const char* unit, const char* goal, bool met) {
        std::printf ("  %-52s %10.3f %-3s  %-30s %s\n", what, value, unit, goal, value < 0 ? "not measured" : met ? "met"
                                                                                                                  : "NOT MET");
    };

    const auto counter = [] (const std::string& name) { return counters.count (name) ? counters.at (name) : -1.0; };
    const auto store1k = counter ("store_median/1000");
    const auto store10k = counter ("store_median/10000");
    const auto store100k = counter ("store_median/100000");

    std::printf ("\nResult storage (the sizes taking turns result by result; medians):\n");
    line ("store one result, 1,000 rows", store1k, "ms", "<= 5 ms", store1k <= 5.0);
    line ("store one result, 10,000 rows", store10k, "ms", "<= 5 ms", store10k <= 5.0);
    line ("store one result, 100,000 rows", store100k, "ms", "<= 5 ms, <= 1.5 x 1,000 rows", store100k <= 5.0 && store100k <= 1.5 * store1k);
    line ("  100,000 rows / 1,000 rows", store1k > 0 ? store100k / store1k : -1.0, "x", "<= 1.5", store100k <= 1.5 * store1k);
    for (auto size : sizes)
        std::printf ("    %7d rows: mean %.3f ms, processor time %.3f ms (the rest is the disk's sync)\n", size,
                     counter ("store_mean/" + std::to_string (size)), counter ("store_cpu/" + std::to_string (size)));
    const auto start = r.get ("BM_StartToFirstPaint/100000");
    line ("start to the Log page's first paint, 100,000 rows", start, "ms", "<= 2000 ms", start <= 2000.0);
    const auto sort = r.get ("BM_SortByColumnAndPaint/100000");
    line ("sort by a column and paint, 100,000 rows", sort, "ms", "<= 100 ms", sort <= 100.0);
    const auto scroll = r.get ("BM_ScrollAndPaint/100000");
    line ("scroll and paint, 100,000 rows", scroll, "ms", "<= 100 ms", scroll <= 100.0);
    const auto quit = r.get ("BM_Quit/100000/1");
    line ("quit after a session of 50 results, 100,000 rows", quit, "ms", "<= 1000 ms", quit <= 1000.0);
    const auto quitCold = r.get ("BM_Quit/100000/0");
    line ("  right after the start (journal kept for next start)", quitCold, "ms", "<= 1000 ms", quitCold <= 1000.0);
    const auto resident = counters.count ("resident_MB/100000") ? counters.at ("resident_MB/100000") : -1.0;
    line ("resident memory with the page shown, 100,000 rows", resident, "MB", "<= 300 MB", resident <= 300.0);
    const auto residentLater = counters.count ("resident_after_rewrite_MB/100000") ? counters.at ("resident_after_rewrite_MB/100000") : -1.0;
    line ("  the same after rewrites (all three tables open)", residentLater, "MB", "<= 300 MB", residentLater <= 300.0);

    std::printf ("\nOne result in %d reaches the journal's bound and also takes the archive text for the fold\n"
                 "written on the other thread; a rewrite of the whole archive on the message thread is what\n"
                 "a delete, a note, a deferred layout save and the quit cost:\n",
                 LogTableData::journalFoldRows);
    for (auto size : sizes)
        std::printf ("  %7d rows: store starting a fold %9.3f ms, whole rewrite %9.3f ms\n", size,
                     r.get ("BM_StoreOneResultStartingAFold/" + std::to_string (size)), r.get ("BM_RewriteArchive/" + std::to_string (size)));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printTable (reporter);
    benchmark::Shutdown();
    return 0;
}
