// The log page with 10,000 results: building it at start, painting it when the user opens the
// "Log" tab, scrolling the table and sorting by a column. Needs a display (Xvfb).
#include "SyntheticResults.h"
#include "gui/log/LogTab.h"
#include "results/archive/ResultArchiveFormat.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace
{
/** A private HOME holding an archive of 10,000 results, and the page built on it. */
struct Fixture
{
    Fixture()
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        const auto archive = home.getChildFile (".config/Quorvane/Log table data archive.xml");
        archive.getParentDirectory().createDirectory();

        juce::Random random (42);
        auto text = ResultArchiveFormat::documentStart ({}, true);
        for (int i = 0; i < benchmarkTableSize; ++i)
            text += ResultArchiveFormat::newLine + ResultArchiveFormat::rowText (makeResult (random, i));
        text += ResultArchiveFormat::documentEnd (true);
        archive.replaceWithData (text.data(), text.size());

        results = std::make_unique<ResultsLog>();
        page = std::make_unique<LogTab> (*results, opener);
        page->setSize (1200, 800);
        settle();
    }

    ~Fixture()
    {
        page.reset();
        results.reset();
        home.deleteRecursively();
    }

    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    juce::Image paint()
    {
        juce::Image image (juce::Image::RGB, page->getWidth(), page->getHeight(), true);
        juce::Graphics g (image);
        page->paintEntireComponent (g, false);
        return image;
    }

    juce::File home { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quorvane-logpage-bench", "") };
    DesktopOpener opener;
    std::unique_ptr<ResultsLog> results;
    std::unique_ptr<LogTab> page;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}
} // namespace

// Start-up: the page reads the archive, builds the table and its header, writes the banner.
static void BM_BuildLogPage (benchmark::State& state)
{
    fixture();

    for (auto _ : state)
    {
        ResultsLog results;
        DesktopOpener opener;
        LogTab page (results, opener);
        page.setSize (1200, 800);
        benchmark::DoNotOptimize (page.getTableData().getNumResults());
    }
}
BENCHMARK (BM_BuildLogPage)->Unit (benchmark::kMillisecond)->Iterations (3);

// Opening the "Log" tab: painting the whole page.
static void BM_PaintLogPage (benchmark::State& state)
{
    auto& f = fixture();

    for (auto _ : state)
        benchmark::DoNotOptimize (f.paint().getWidth());
}
BENCHMARK (BM_PaintLogPage)->Unit (benchmark::kMillisecond)->Iterations (20);

// Scrolling: a new table position and the repaint it causes.
static void BM_ScrollAndPaint (benchmark::State& state)
{
    auto& f = fixture();
    auto& table = f.page->getTableComponent().getTable();
    int row = 0;

    for (auto _ : state)
    {
        row = (row + 397) % benchmarkTableSize;
        table.scrollToEnsureRowIsOnscreen (row);
        benchmark::DoNotOptimize (f.paint().getWidth());
    }
}
BENCHMARK (BM_ScrollAndPaint)->Unit (benchmark::kMillisecond)->Iterations (20);

// Sorting by clicking a header: sort, store the layout, save the archive, repaint.
static void BM_SortByColumnAndPaint (benchmark::State& state)
{
    auto& f = fixture();
    auto& header = f.page->getTableComponent().getTable().getHeader();
    const int columns[] = { 3, 20, 18, 1 };
    int i = 0;

    for (auto _ : state)
    {
        header.setSortColumnId (columns[i % 4], (i / 4) % 2 == 0);
        ++i;
        Fixture::settle();
        benchmark::DoNotOptimize (f.paint().getWidth());
    }
}
BENCHMARK (BM_SortByColumnAndPaint)->Unit (benchmark::kMillisecond)->Iterations (12);

// Double-clicking a Device cell: the column is sized to its widest text over all rows.
static void BM_AutoSizeDeviceColumn (benchmark::State& state)
{
    auto& table = fixture().page->getTableComponent();

    for (auto _ : state)
        benchmark::DoNotOptimize (table.getColumnAutoSizeWidth (3));
}
BENCHMARK (BM_AutoSizeDeviceColumn)->Unit (benchmark::kMillisecond)->Iterations (5);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    // --snapshot=FILE writes a picture of the filled page, to look at.
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]).startsWith ("--snapshot="))
        {
            juce::File out (juce::String (argv[i]).fromFirstOccurrenceOf ("=", false, false));
            juce::FileOutputStream stream (out);
            stream.truncate();
            juce::PNGImageFormat().writeImageToStream (fixture().paint(), stream);
        }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
