// The log-table archive as a hostile file: whatever bytes it holds, the table loads what it can,
// shows, sorts and exports it, saves it, and reads back exactly what it saved.
//
//   scripts/fuzz [seconds]      runs it for as long as one wants (see README)
#include "results/table/LogTableData.h"

#include <cstdint>
#include <cstdlib>

namespace
{
struct QuietLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

juce::File workFolder()
{
    // Never destroyed: the exit handler that removes the folder runs after static destructors.
    static const juce::File* folder = []
    {
        auto* f = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile ("quorvane-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                                     + juce::String (juce::Random::getSystemRandom().nextInt())));
        f->createDirectory();
        std::atexit ([] { workFolder().deleteRecursively(); });
        return f;
    }();

    return *folder;
}

[[noreturn]] void fail (const char* what, const juce::String& detail = {})
{
    fprintf (stderr, "ArchiveFuzzer: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

juce::StringArray everyCell (const LogTableData& table)
{
    juce::StringArray cells;

    for (int row = 0; row < table.getNumResults(); ++row)
        for (int column = 0; column < table.getNumColumns(); ++column)
            cells.add (table.getCellText (row, column));

    return cells;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);

    const auto folder = workFolder();
    const auto archive = folder.getChildFile ("Log table data archive.xml");

    if (! archive.replaceWithData (data, size))
        fail ("cannot write the input");

    {
        LogTableData table (archive);

        // What the log page and its buttons do with a table.
        juce::ignoreUnused (everyCell (table));
        juce::ignoreUnused (table.getCsvText());

        for (int column = 0; column < table.getNumColumns(); ++column)
        {
            table.sortResults (column, true);
            table.sortResults (column, false);
        }

        table.sortResults (0, false);

        if (! table.saveArchive())
            fail ("save failed:", table.getLastSaveError());

        // Read back: the same table, and saved again, the same bytes.
        LogTableData reread (archive);

        if (reread.getNumResults() != table.getNumResults())
            fail ("row count changed:", juce::String (table.getNumResults()) + " -> " + juce::String (reread.getNumResults()));

        if (reread.headerState != table.headerState)
            fail ("header layout changed:", table.headerState + " -> " + reread.headerState);

        if (everyCell (reread) != everyCell (table))
            fail ("cell texts changed");

        if (reread.createArchiveText() != table.createArchiveText())
            fail ("archive text changed");
    }

    // Damaged inputs are kept aside beside the archive: start every input afresh.
    for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        f.deleteFile();

    return 0;
}
