/*
 * Forks a child that rewrites a large archive without end and kills it with SIGKILL at random
 * moments. After each kill, the test checks that the file on disk still parses as a whole
 * document. It must hold either the baseRows rows or one more, and every row must carry one
 * attribute per stored field. This shows that a kill in the middle of a save never leaves a
 * half-written archive in place.
 */
#include "ResultTestTools.h"

#include "results/archive/ResultArchiveFormat.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// 3000 rows with 400-character notes give a file above 2,000,000 bytes, as checked below. Each
// rewrite therefore takes long enough for the kill to fall inside it.
constexpr int baseRows = 3000;

/** The child: rewrites the archive over and over, alternating between baseRows and baseRows + 1
    rows (whichever it found at start) and changing a note each time, until it is killed. */
[[noreturn]] void saveForever (const juce::File& archive)
{
    // Reads whatever the last kill left, so the child continues from baseRows or baseRows + 1
    // rows.
    LogTableData data (archive);

    for (int round = 0;; ++round)
    {
        // Toggles the row count. From 3000 rows it adds one to reach 3001; from 3001 it deletes
        // the last row to get back to 3000.
        if (data.getNumResults() == baseRows)
        {
            RtlResult extra;
            extra.dateTime = juce::Time (1);
            extra.notes = "extra row " + juce::String (round);
            data.addResult (extra);
        }
        else
        {
            data.deleteResult (data.getNumResults() - 1);
        }

        data.setCellText (31, 0, "round " + juce::String (round));
    }
}
} // namespace

TEST (ArchiveCrashSafety, KilledWhileSavingLeavesAWholeArchive)
{
    TemporaryHome home;
    const auto archive = home.getConfigFolder().getChildFile ("Log table data archive.xml");

    {
        auto r = makeFullResult();
        r.notes = juce::String::repeatedString ("long note ", 40);
        // The flag given here and to documentEnd below says that rows follow, and it must be the
        // same in both calls.
        auto text = ResultArchiveFormat::documentStart ({}, true);

        for (int i = 0; i < baseRows; ++i)
        {
            // Dates of 1,000,000 + i milliseconds give each row its own timestamp.
            r.dateTime = juce::Time (1'000'000 + (juce::int64) i);
            text += ResultArchiveFormat::newLine + ResultArchiveFormat::rowText (r);
        }

        text += ResultArchiveFormat::documentEnd (true);
        archive.getParentDirectory().createDirectory();
        ASSERT_TRUE (archive.replaceWithData (text.data(), text.size()));
    }

    ASSERT_GT (archive.getSize(), 2'000'000);
    // A fixed seed makes the kill delays the same on every run.
    juce::Random random (99);

    for (int attempt = 0; attempt < 25; ++attempt)
    {
        const auto child = ::fork();
        ASSERT_GE (child, 0);

        // saveForever never returns, so only the parent runs the lines after this block.
        if (child == 0)
            saveForever (archive);

        ::usleep ((useconds_t) (20'000 + random.nextInt (150'000)));
        ::kill (child, SIGKILL);
        int status = 0;
        ::waitpid (child, &status, 0);
        // Confirms that the child died from the kill and not from some other exit.
        ASSERT_TRUE (WIFSIGNALED (status));

        // parseXML gives null for a document that was cut short.
        auto document = juce::parseXML (archive);
        ASSERT_NE (document, nullptr) << "attempt " << attempt;
        const auto* rows = document->getChildByName ("ROWS");
        ASSERT_NE (rows, nullptr);
        const auto count = rows->getNumChildElements();
        EXPECT_TRUE (count == baseRows || count == baseRows + 1) << count;

        // A row that was written only in part would have fewer attributes than there are stored
        // fields.
        for (auto* row : rows->getChildIterator())
            ASSERT_EQ (row->getNumAttributes(), (int) storedResultFields().size());
    }
}
