#include "ResultTestTools.h"

#include "LogCapture.h"
#include "ScopedTmpfs.h"
#include "results/archive/ResultArchiveFormat.h"
#include "results/archive/ResultJournal.h"

#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
RtlResult numbered (int i)
{
    auto r = makeFullResult();
    r.dateTime = juce::Time (1'700'000'000'000LL + (juce::int64) i * 1000);
    r.latencySamples = i;
    r.notes = "result " + juce::String (i);
    return r;
}

/** Rows of the archive file itself, -1 when it holds no whole document. */
int rowsInArchive (const juce::File& archive)
{
    auto document = juce::parseXML (archive);
    const auto* rows = document != nullptr ? document->getChildByName (ResultArchiveFormat::rowsTag) : nullptr;
    return rows != nullptr ? rows->getNumChildElements() : -1;
}

/** Whole result lines of the journal file (its first line names the archive). */
int linesInJournal (const juce::File& archive)
{
    const auto text = ResultJournal::fileFor (archive).loadFileAsString();
    return juce::jmax (0, text.retainCharacters ("\n").length() - 1);
}

/** Runs the work in a child process that then ends at once, as a crash would end it: what the
    work leaves undestroyed is neither folded nor flushed on the way out. */
template <typename Work>
void runAndVanish (Work&& work)
{
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        work();
        ::_exit (0);
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}

/** An archive of that many results in the layout the application writes. */
void writeArchive (const juce::File& archive, int rows, const juce::String& headerState = {})
{
    auto text = ResultArchiveFormat::documentStart (headerState, rows > 0);

    for (int i = 0; i < rows; ++i)
        text += ResultArchiveFormat::newLine + ResultArchiveFormat::rowText (numbered (i));

    text += ResultArchiveFormat::documentEnd (rows > 0);
    archive.getParentDirectory().createDirectory();
    ASSERT_TRUE (archive.replaceWithData (text.data(), text.size()));
}

/** The latencies of the table's results, which number them. */
std::multiset<int> numbersIn (const LogTableData& data)
{
    std::multiset<int> numbers;

    for (int i = 0; i < data.getNumResults(); ++i)
        numbers.insert (data.getResult (i)->latencySamples);

    return numbers;
}

class ResultJournalTest : public testing::Test
{
protected:
    TemporaryHome home;
    juce::File archive = home.getConfigFolder().getChildFile ("Log table data archive.xml");
    juce::File journal = ResultJournal::fileFor (archive);
};
} // namespace

TEST_F (ResultJournalTest, StoringAResultAppendsToTheJournalAndClosingFoldsItIn)
{
    writeArchive (archive, 20);
    const auto before = ResultJournal::identify (archive);

    {
        LogTableData data (archive);

        for (int i = 20; i < 25; ++i)
            data.addResult (numbered (i));

        // The archive itself is not touched by a new result.
        EXPECT_TRUE (ResultJournal::identify (archive) == before);
        EXPECT_EQ (data.getNumJournalRows(), 5);
        EXPECT_EQ (linesInJournal (archive), 5);
        EXPECT_EQ (journal, data.getJournalFile());
        EXPECT_EQ (journal.getFileName(), "Log table data archive.journal");
    }

    EXPECT_EQ (rowsInArchive (archive), 25);
    EXPECT_EQ (linesInJournal (archive), 0);

    LogTableData reread (archive);
    ASSERT_EQ (reread.getNumResults(), 25);
    EXPECT_EQ (numbersIn (reread).size(), 25u);
    expectSameResult (numbered (24), *reread.getResult (0)); // newest first, as the table sorted it
}

TEST_F (ResultJournalTest, ClosingRightAfterTheStartOfALargeTableLeavesTheJournalForTheNextStart)
{
    writeArchive (archive, LogTableData::maxRowTextsBuiltAtClose + 1);

    {
        LogTableData data (archive);
        data.addResult (numbered (LogTableData::maxRowTextsBuiltAtClose + 1));
        EXPECT_TRUE (data.isWarmingUp()); // no message loop has run: no row's text is built
    }

    EXPECT_EQ (rowsInArchive (archive), LogTableData::maxRowTextsBuiltAtClose + 1);
    EXPECT_EQ (linesInJournal (archive), 1);

    // Once the texts are built, closing folds it in.
    {
        LogTableData data (archive);
        EXPECT_EQ (data.getNumResults(), LogTableData::maxRowTextsBuiltAtClose + 2);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! data.isWarmingUp(); }, 20000));
    }

    EXPECT_EQ (rowsInArchive (archive), LogTableData::maxRowTextsBuiltAtClose + 2);
    EXPECT_EQ (linesInJournal (archive), 0);
}

TEST_F (ResultJournalTest, AStartWithAnArchiveAndAJournalShowsBothInTheStoredOrderAndKeepsTheSelection)
{
    // Sorted by return level ascending, the fifth row selected.
    writeArchive (archive, 10);
    {
        LogTableData data (archive);
        data.sortResults (data.indexOfColumnId (20), true);
        data.headerState = "<TABLELAYOUT sortedCol=\"20\" sortForwards=\"1\"><COLUMN id=\"20\" visible=\"1\" width=\"80\"/></TABLELAYOUT>";
        data.setSelectedRow (4);
        ASSERT_TRUE (data.saveArchive());
    }

    const auto selected = LogTableData (archive).getResult (4)->latencySamples;

    runAndVanish ([&] {
        auto& data = *new LogTableData (archive); // never destroyed: the process vanishes
        for (int i = 10; i < 13; ++i)
        {
            auto r = numbered (i);
            r.returnLevelDb = -100.0f + (float) i; // lowest levels: first when ascending
            data.addResult (r);
        }
    });

    EXPECT_EQ (linesInJournal (archive), 3);
    EXPECT_EQ (rowsInArchive (archive), 10);

    LogTableData data (archive);
    ASSERT_EQ (data.getNumResults(), 13);
    EXPECT_EQ (data.getResult (0)->latencySamples, 10);
    EXPECT_EQ (data.getResult (2)->latencySamples, 12);
    ASSERT_GE (data.getSelectedRow(), 0);
    EXPECT_EQ (data.getResult (data.getSelectedRow())->latencySamples, selected);

    // The next result goes to the same journal, after the rows of the last run.
    data.addResult (numbered (13));
    EXPECT_EQ (data.getNumJournalRows(), 4);
    EXPECT_EQ (linesInJournal (archive), 4);
}

TEST_F (ResultJournalTest, ALineCutByAKillIsDroppedAndSaidAndTheWholeLinesBeforeItAreKept)
{
    writeArchive (archive, 3);
    runAndVanish ([&] {
        auto& data = *new LogTableData (archive);
        for (int i = 3; i < 7; ++i)
            data.addResult (numbered (i));
    });

    // What a kill in the middle of writing the last line leaves.
    const auto size = journal.getSize();
    const auto lastLine = journal.loadFileAsString().trimEnd().fromLastOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (lastLine.contains ("ROW"));
    ASSERT_EQ (::truncate (journal.getFullPathName().toRawUTF8(), (off_t) (size - lastLine.length() / 2)), 0);

    {
        LogCapture log;
        LogTableData data (archive);
        EXPECT_EQ (numbersIn (data), (std::multiset<int> { 0, 1, 2, 3, 4, 5 }));

        const auto said = log.linesStartingWith ("Result journal ended in a line cut short");
        ASSERT_EQ (said.size(), 1) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (said[0].contains ("3 whole results")) << said[0];
        EXPECT_TRUE (said[0].contains (journal.getFullPathName()));

        // The next result does not follow the cut piece: it reads back too.
        data.addResult (numbered (7));
    }

    LogCapture log;
    LogTableData data (archive);
    EXPECT_EQ (numbersIn (data), (std::multiset<int> { 0, 1, 2, 3, 4, 5, 7 }));
    EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");
}

TEST_F (ResultJournalTest, ALineWhoseChecksumFailsIsDroppedAndSaidTheOthersAreKept)
{
    runAndVanish ([&] {
        auto& data = *new LogTableData (archive);
        for (int i = 0; i < 3; ++i)
            data.addResult (numbered (i));
    });

    // Damage the middle line (a latency digit), keeping its length.
    auto text = journal.loadFileAsString();
    const auto at = text.indexOf ("latencySamples=\"1\"");
    ASSERT_GT (at, 0);
    text = text.replaceSection (at + 16, 1, "9");
    ASSERT_TRUE (journal.replaceWithText (text, false, false, "\n"));

    LogCapture log;
    LogTableData data (archive);
    EXPECT_EQ (numbersIn (data), (std::multiset<int> { 0, 2 }));
    EXPECT_EQ (log.linesStartingWith ("Result journal held 1 damaged lines").size(), 1) << log.getLines().joinIntoString ("\n");
}

TEST_F (ResultJournalTest, AJournalFoldedInBeforeTheKillIsNotAddedTwice)
{
    writeArchive (archive, 5);

    // The fold wrote the archive, and the process was killed before it could start the next
    // journal: the old one is still there, naming the archive that was replaced.
    runAndVanish ([&] {
        auto& data = *new LogTableData (archive);
        for (int i = 5; i < 8; ++i)
            data.addResult (numbered (i));

        const auto oldJournal = journal.loadFileAsString();
        if (! data.foldJournal() || rowsInArchive (archive) != 8)
            ::_exit (1);

        if (! journal.replaceWithText (oldJournal, false, false, "\n"))
            ::_exit (1);
    });

    ASSERT_EQ (linesInJournal (archive), 3);

    LogTableData data (archive);
    EXPECT_EQ (numbersIn (data), (std::multiset<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));

    // The stale journal is never appended to: a new one names the archive as it is.
    data.addResult (numbered (8));
    EXPECT_EQ (linesInJournal (archive), 1);
    EXPECT_EQ (numbersIn (LogTableData (archive)).size(), 9u);
}

TEST_F (ResultJournalTest, AnotherProgramRewritingTheArchiveMakesTheNextResultRewriteItToo)
{
    LogTableData data (archive);
    data.addResult (numbered (0));
    EXPECT_EQ (data.getNumJournalRows(), 1);

    // An older version of the application, say, writes the archive without the journal's row.
    writeArchive (archive, 0);
    data.addResult (numbered (1));

    EXPECT_EQ (rowsInArchive (archive), 2);
    EXPECT_EQ (data.getNumJournalRows(), 0);
    EXPECT_TRUE (data.getLastSaveError().isEmpty());
}

TEST_F (ResultJournalTest, ThePassingOfTheBoundFoldsTheJournalInOnAnotherThreadWhileResultsKeepComing)
{
    writeArchive (archive, 100);
    LogTableData data (archive);
    data.setJournalFoldRows (10);

    for (int i = 100; i < 109; ++i)
        data.addResult (numbered (i));

    EXPECT_FALSE (data.isFolding());
    data.addResult (numbered (109));
    EXPECT_TRUE (data.isFolding());

    for (int i = 110; i < 113; ++i)
        data.addResult (numbered (i));

    EXPECT_EQ (data.getNumJournalRows(), 13);
    EXPECT_EQ (rowsInArchive (archive), 100); // not in place before the message loop's turn

    // The message loop puts it in place once it is written.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! data.isFolding(); }));
    EXPECT_EQ (rowsInArchive (archive), 110);
    EXPECT_EQ (data.getNumJournalRows(), 3);
    EXPECT_TRUE (data.getLastSaveError().isEmpty());

    // A start now reads the new archive and only the three results after it.
    runAndVanish ([&] {
        auto& again = *new LogTableData (archive);
        if (again.getNumResults() != 113 || again.getNumJournalRows() != 3)
            ::_exit (1);
        again.addResult (numbered (113));
    });

    data.addResult (numbered (114));          // the other process appended: this one rewrites the archive
    EXPECT_EQ (rowsInArchive (archive), 114); // its table never saw 113
    EXPECT_EQ (data.getNumJournalRows(), 0);
}

TEST_F (ResultJournalTest, AFoldNamedInTheJournalIsReadRightWhetherOrNotTheNewArchiveTookItsPlace)
{
    writeArchive (archive, 2);
    const auto rowText = [] (int i) { return ResultArchiveFormat::rowText (numbered (i)); };

    ResultJournal writer (archive);
    ASSERT_TRUE (writer.restart (ResultJournal::identify (archive)).wasOk());
    for (int i = 2; i < 5; ++i)
        ASSERT_TRUE (writer.append (rowText (i), archive).wasOk());

    // The new archive, holding rows 0 to 3, written beside the old one; the journal names it,
    // and row 5 comes in before it is in place.
    const auto prepared = archive.getSiblingFile ("prepared.xml");
    {
        auto text = ResultArchiveFormat::documentStart ({}, true);
        for (int i = 0; i < 4; ++i)
            text += ResultArchiveFormat::newLine + rowText (i);
        text += ResultArchiveFormat::documentEnd (true);
        ASSERT_TRUE (prepared.replaceWithData (text.data(), text.size()));
    }
    ASSERT_TRUE (writer.markFold (ResultJournal::identify (prepared), 2).wasOk());
    ASSERT_TRUE (writer.append (rowText (5), archive).wasOk());

    const auto latencies = [] (const ResultJournal::Recovered& r) {
        std::vector<int> l;
        for (auto& row : r.rows)
            l.push_back (row.result->latencySamples);
        return l;
    };

    // Killed before the new archive took the old one's place: every row of the journal counts.
    {
        ResultJournal reader (archive);
        const auto recovered = reader.recover (ResultJournal::identify (archive));
        EXPECT_TRUE (recovered.belongsToArchive);
        EXPECT_EQ (latencies (recovered), (std::vector<int> { 2, 3, 4, 5 }));
    }

    // Killed after: the first two are in the new archive.
    ASSERT_TRUE (prepared.moveFileTo (archive));
    ResultJournal reader (archive);
    const auto recovered = reader.recover (ResultJournal::identify (archive));
    EXPECT_TRUE (recovered.belongsToArchive);
    EXPECT_EQ (latencies (recovered), (std::vector<int> { 4, 5 }));
    EXPECT_EQ (reader.getNumRows(), 2);

    // Appending goes on after them, and a later start reads the same rows and the new one.
    ASSERT_TRUE (reader.append (rowText (6), archive).wasOk());
    EXPECT_EQ (latencies (ResultJournal (archive).recover (ResultJournal::identify (archive))), (std::vector<int> { 4, 5, 6 }));

    // Any other archive: the journal is not its own.
    writeArchive (archive, 1);
    EXPECT_FALSE (ResultJournal (archive).recover (ResultJournal::identify (archive)).belongsToArchive);
}

//==============================================================================
namespace
{
constexpr int killBaseRows = 3000;

enum class Folds
{
    atTheBoundOnly,  ///< the journal is folded in every journalFoldRows results
    afterEachResult, ///< the whole archive is rewritten after every result
    onAnotherThread  ///< every seven results, written on the other thread while results come
};

/** The child of the kill tests: adds results numbered from what it found, telling the parent
    the number of results stored after each one returns, until it is killed. */
[[noreturn]] void storeForever (const juce::File& archive, int reportFd, Folds folds)
{
    LogTableData data (archive);

    if (folds == Folds::onAnotherThread)
        data.setJournalFoldRows (7);

    for (int next = data.getNumResults();; ++next)
    {
        data.addResult (numbered (next));

        if (folds == Folds::afterEachResult)
            data.foldJournal();

        // No message loop here: the fold is put in place a few results after it started.
        if (folds == Folds::onAnotherThread && next % 3 == 0)
            data.finishFold();

        if (! data.getLastSaveError().isEmpty())
            ::_exit (2);

        const auto stored = data.getNumResults();
        if (::write (reportFd, &stored, sizeof (stored)) != (ssize_t) sizeof (stored))
            ::_exit (3);
    }
}

#if defined(__SANITIZE_THREAD__)
constexpr bool underThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif
#else
constexpr bool underThreadSanitizer = false;
#endif

void killWhileStoring (const juce::File& archive, Folds folds)
{
    writeArchive (archive, killBaseRows);
    juce::Random random (5 + (int) folds);
    int reported = killBaseRows;

    for (int attempt = 0; attempt < 12; ++attempt)
    {
        SCOPED_TRACE ("attempt " + juce::String (attempt));
        int pipeFds[2];
        ASSERT_EQ (::pipe (pipeFds), 0);

        const auto child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            ::close (pipeFds[0]);
            storeForever (archive, pipeFds[1], folds);
        }

        ::close (pipeFds[1]);
        ::usleep ((useconds_t) (60'000 + random.nextInt (200'000)));
        ::kill (child, SIGKILL);
        int status = 0;
        ::waitpid (child, &status, 0);
        ASSERT_TRUE (WIFSIGNALED (status)) << "the child ended by itself: " << WEXITSTATUS (status);

        for (int stored = 0; ::read (pipeFds[0], &stored, sizeof (stored)) == (ssize_t) sizeof (stored);)
            reported = stored;

        ::close (pipeFds[0]);

        // The archive is always a whole document; with the journal it holds every result that
        // was reported stored, and at most the one being stored when the kill came.
        const auto inArchive = rowsInArchive (archive);
        ASSERT_GE (inArchive, killBaseRows);

        LogCapture log;
        auto data = std::make_unique<LogTableData> (archive);
        const auto numbers = numbersIn (*data);
        const auto count = data->getNumResults();
        EXPECT_TRUE (count == reported || count == reported + 1) << count << " stored, " << reported << " reported";
        EXPECT_EQ (std::set<int> (numbers.begin(), numbers.end()).size(), numbers.size()) << "a result was stored twice";
        EXPECT_EQ (inArchive + data->getNumJournalRows(), count) << "what the archive lacks, the journal holds";
        EXPECT_EQ (*numbers.rbegin(), count - 1);

        reported = count;
        data.reset();
        ASSERT_EQ (rowsInArchive (archive), count);
    }
}
} // namespace

TEST_F (ResultJournalTest, KilledWhileStoringResultsLosesNoneThatWasReportedStored)
{
    // The child starts threads (a fold, the rows' texts built on two), which the thread
    // sanitizer does not support after a fork; the folds' threads are checked by the other tests.
    if (underThreadSanitizer)
        GTEST_SKIP() << "a forked child that starts threads";

    killWhileStoring (archive, Folds::atTheBoundOnly);
}

TEST_F (ResultJournalTest, KilledWhileFoldingLeavesAWholeArchiveAndTheResultsInTheJournal)
{
    // The child starts threads (a fold, the rows' texts built on two), which the thread
    // sanitizer does not support after a fork; the folds' threads are checked by the other tests.
    if (underThreadSanitizer)
        GTEST_SKIP() << "a forked child that starts threads";

    killWhileStoring (archive, Folds::afterEachResult);
}

TEST_F (ResultJournalTest, KilledWhileFoldingOnAnotherThreadLosesNothingAndAddsNothingTwice)
{
    // The child starts threads (a fold, the rows' texts built on two), which the thread
    // sanitizer does not support after a fork; the folds' threads are checked by the other tests.
    if (underThreadSanitizer)
        GTEST_SKIP() << "a forked child that starts threads";

    killWhileStoring (archive, Folds::onAnotherThread);
}

TEST_F (ResultJournalTest, AFoldThatCannotBeWrittenIsToldAndTheJournalKeepsItsResults)
{
    ScopedTmpfs disk (256 * 1024);
    ASSERT_TRUE (disk.isMounted()) << "mounting a tmpfs needs root";
    const auto onDisk = disk.getFolder().getChildFile ("Log table data archive.xml");

    LogTableData data (onDisk);
    std::vector<juce::String> reasons;
    data.onSaveFailed = [&] (const juce::File&, const juce::String& reason) { reasons.push_back (reason); };
    data.setJournalFoldRows (3);

    // Three lines fit in the journal's first page of memory; the archive of three rows does not
    // fit in what is left.
    const auto lineSize = ResultJournal::lineFor (ResultArchiveFormat::rowText (numbered (0))).size();
    ASSERT_LT (100 + 3 * lineSize, 4096u);
    ASSERT_GT (3 * lineSize, 2048u);

    data.addResult (numbered (0));
    const auto filler = disk.fillUntilFree (1024);
    data.addResult (numbered (1));
    data.addResult (numbered (2));
    ASSERT_TRUE (data.isFolding());
    EXPECT_FALSE (data.finishFold());

    ASSERT_EQ (reasons.size(), 1u);
    EXPECT_TRUE (reasons[0].containsIgnoreCase ("space")) << reasons[0];
    EXPECT_EQ (data.getNumJournalRows(), 3);
    EXPECT_EQ (disk.getFolder().findChildFiles (juce::File::findFiles, false, "*_temp*").size(), 0);

    // What a start would read holds all three; with room again, the next result rewrites the archive.
    EXPECT_EQ (readStoredResults (onDisk).size(), 3u);
    ASSERT_TRUE (filler.deleteFile());
    data.addResult (numbered (3));
    EXPECT_TRUE (data.getLastSaveError().isEmpty());
    EXPECT_EQ (rowsInArchive (onDisk), 4);
    EXPECT_EQ (data.getNumJournalRows(), 0);
}
