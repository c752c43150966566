/*
 * Checks how the results archive and the results log behave when writing fails on a small tmpfs
 * that is full or read-only. Failed saves keep every row in memory, leave the last complete
 * archive on disk and report the reason, while the log records the failure only once. Results-log
 * lines are either written completely or not at all. A trim that cannot finish leaves the log byte
 * for byte as it was. Mounting the tmpfs needs root, so each test stops at the isMounted assertion
 * without it.
 */
#include "ResultTestTools.h"

#include "LogCapture.h"
#include "ScopedTmpfs.h"
#include "results/ResultsLog.h"
#include "results/files/MeasurementsResultsFile.h"

namespace
{
// Builds a full result that differs per index in latency and timestamp, with 200 characters of
// notes so each archived row takes up real space.
RtlResult numbered (int i)
{
    auto r = makeFullResult();
    r.latencySamples = i;
    r.dateTime = juce::Time ((juce::int64) 1'000'000 * (i + 1));
    r.notes = juce::String::repeatedString ("note ", 40);
    return r;
}

// Counts the children of ROWS in the archive XML, or returns -1 when the file does not parse or
// has no ROWS element.
int rowsInFile (const juce::File& archive)
{
    auto document = juce::parseXML (archive);
    return document != nullptr && document->getChildByName ("ROWS") != nullptr ? document->getChildByName ("ROWS")->getNumChildElements() : -1;
}
} // namespace

TEST (WriteFailure, ReadOnlyFolderKeepsRowsSaysWhyOnceAndSavesOnceWritableAgain)
{
    ScopedTmpfs disk (1024 * 1024);
    ASSERT_TRUE (disk.isMounted()) << "mounting a tmpfs needs root";
    const auto archive = disk.getFolder().getChildFile ("Log table data archive.xml");

    LogTableData data (archive);
    std::vector<juce::String> reasons;
    // Called once for each save that fails; the test collects the reasons to count them.
    data.onSaveFailed = [&] (const juce::File& file, const juce::String& reason) {
        EXPECT_EQ (file, archive);
        reasons.push_back (reason);
    };

    data.addResult (numbered (0));
    // Folding writes the whole archive, so one row is on disk before the folder becomes read-only.
    ASSERT_TRUE (data.foldJournal());
    ASSERT_EQ (rowsInFile (archive), 1);
    ASSERT_TRUE (disk.setReadOnly (true));

    LogCapture log;
    data.addResult (numbered (1));
    data.addResult (numbered (2));
    // Column 31 is Notes, the only column with a setter, so editing a note is a third change that
    // tries to save.
    data.setCellText (31, 0, "edited while read-only");

    EXPECT_EQ (data.getNumResults(), 3);
    // Two adds and one edit give three reports to the callback.
    ASSERT_EQ (reasons.size(), 3u);
    EXPECT_TRUE (reasons[0].containsIgnoreCase ("read-only")) << reasons[0];
    EXPECT_TRUE (data.getLastSaveError().containsIgnoreCase ("read-only"));
    // The log gets only one line for all three failures, and that line names the archive path.
    ASSERT_EQ (log.getLines().size(), 1) << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (log.getLines()[0].contains (archive.getFullPathName()));
    EXPECT_EQ (rowsInFile (archive), 1); // the old archive is untouched

    ASSERT_TRUE (disk.setReadOnly (false));
    // Once the folder is writable again, the next change saves all four rows and clears the stored
    // error.
    data.addResult (numbered (3));
    EXPECT_TRUE (data.getLastSaveError().isEmpty());
    EXPECT_EQ (rowsInFile (archive), 4);
    // A fresh LogTableData read from disk finds all four rows.
    EXPECT_EQ (LogTableData (archive).getNumResults(), 4);
}

TEST (WriteFailure, FullDiskLeavesTheLastWholeArchive)
{
    ScopedTmpfs disk (256 * 1024);
    ASSERT_TRUE (disk.isMounted()) << "mounting a tmpfs needs root";
    const auto archive = disk.getFolder().getChildFile ("Log table data archive.xml");

    LogTableData data (archive);
    data.addResult (numbered (0));
    ASSERT_TRUE (data.foldJournal());
    // Leaves 16 KiB free, so a few saves of the growing archive succeed before one runs out of
    // space.
    const auto filler = disk.fillUntilFree (16 * 1024);

    int saved = 1;
    // Stops at the first failed save; `saved` keeps the row count of the last save that worked.
    for (int i = 1; i < 100 && data.getLastSaveError().isEmpty(); ++i)
    {
        data.addResult (numbered (i));
        data.foldJournal(); // the whole archive each time, as deletes and notes write it
        if (data.getLastSaveError().isEmpty())
            saved = data.getNumResults();
    }

    ASSERT_TRUE (data.getLastSaveError().isNotEmpty()) << filler.getSize() << " " << archive.getSize();
    EXPECT_TRUE (data.getLastSaveError().containsIgnoreCase ("space")) << data.getLastSaveError();
    // The archive on disk holds exactly the rows of the last save that worked, not a partly
    // written newer one.
    EXPECT_EQ (rowsInFile (archive), saved);
    EXPECT_GT (data.getNumResults(), saved);

    // No half-written temporary file is left behind.
    EXPECT_EQ (disk.getFolder().findChildFiles (juce::File::findFiles, true, "*_temp*").size(), 0);

    ASSERT_TRUE (filler.deleteFile());
    // There are at most 100 results, so index 1000 names no row, yet the next check expects the
    // call to write the whole archive again.
    data.deleteResult (1000); // any change saves again
    EXPECT_EQ (rowsInFile (archive), data.getNumResults());
}

TEST (WriteFailure, ResultsFileLinesAreWrittenWholeOrNotAtAll)
{
    ScopedTmpfs disk (64 * 1024);
    ASSERT_TRUE (disk.isMounted()) << "mounting a tmpfs needs root";
    const auto file = disk.getFolder().getChildFile ("Quorvane measurements log.txt");

    // The last argument is the 10 MiB size limit for the log.
    MeasurementsResultsFile results (file, "Quorvane 1.0.7", 10 * 1024 * 1024);
    ASSERT_TRUE (results.getStartResult().wasOk());
    ASSERT_TRUE (results.appendLine ("header").wasOk());

    // Leave less room than a page: tmpfs then refuses the next page of the file part-way.
    const juce::String longLine = juce::String::repeatedString ("x", 6000);
    // fillUntilFree (0) leaves only what the filler could not take, which is less than one page.
    const auto filler = disk.fillUntilFree (0);

    juce::Result written = juce::Result::ok();
    // Appends until the first failure, and at most 50 times.
    for (int i = 0; i < 50 && written.wasOk(); ++i)
        written = results.appendLine (longLine);

    ASSERT_TRUE (written.failed());
    EXPECT_TRUE (written.getErrorMessage().containsIgnoreCase ("space")) << written.getErrorMessage();

    auto text = file.loadFileAsString();
    // The file still ends in CRLF after the failed append, so no partial line was left behind.
    EXPECT_TRUE (text.endsWith ("\r\n"));

    ASSERT_TRUE (filler.deleteFile());
    ASSERT_TRUE (results.appendLine ("after").wasOk());
    text = file.loadFileAsString();
    EXPECT_TRUE (text.endsWith ("\r\nafter\r\n"));

    // Every line is whole: the banner, the header, long lines and the last one.
    auto lines = juce::StringArray::fromLines (text.fromFirstOccurrenceOf ("header\r\n", false, false));
    lines.removeEmptyStrings();
    for (auto& line : lines)
        EXPECT_TRUE (line == longLine || line == "after") << line.length();

    ASSERT_TRUE (disk.setReadOnly (true));
    written = results.appendLine ("read-only");
    EXPECT_TRUE (written.getErrorMessage().containsIgnoreCase ("read-only")) << written.getErrorMessage();
}

TEST (WriteFailure, ATrimThatCannotBeDoneWholeLeavesTheResultsFileAsItWasAndIsSaidOnce)
{
    TemporaryHome home;
    std::string big;
    big.reserve (12 * 1024 * 1024 + 100);
    // Lines of "line N", 80 dots and CRLF, added until the text reaches 12 MiB, so opening the log
    // has to trim it.
    for (int i = 0; big.size() < 12 * 1024 * 1024; ++i)
        big += "line " + std::to_string (i) + std::string (80, '.') + "\r\n";

    for (const auto readOnly : { false, true })
    {
        SCOPED_TRACE (readOnly ? "read-only disk" : "full disk");
        // Each pass mounts a new 24 MiB tmpfs, so the full-disk pass and the read-only pass do not
        // share any state.
        ScopedTmpfs disk (24 * 1024 * 1024);
        ASSERT_TRUE (disk.isMounted()) << "mounting a tmpfs needs root";
        const auto file = disk.getFolder().getChildFile ("Quorvane measurements log.txt");
        ASSERT_TRUE (file.replaceWithData (big.data(), big.size()));

        // Room for a banner, not for the ten megabytes of the tail.
        const auto filler = readOnly ? juce::File() : disk.fillUntilFree (1024 * 1024);
        if (readOnly)
        {
            ASSERT_TRUE (disk.setReadOnly (true));
        }

        std::vector<juce::String> told;
        {
            LogCapture log;
            ResultsLog results (home.getConfigFolder().getChildFile ("Log table data archive.xml"), file);
            // The handler is set only after the constructor has returned, yet it is expected to
            // hear about the failed trim exactly once.
            results.setWriteFailureHandler ([&] (const juce::File& f, const juce::String& reason) {
                EXPECT_EQ (f, file);
                told.push_back (reason);
            });
        }

        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        const std::string text (static_cast<const char*> (block.getData()), block.getSize());
        ASSERT_GE (text.size(), big.size());
        // The original 12 MiB must be an unchanged prefix of the file, so nothing was cut.
        EXPECT_TRUE (text.compare (0, big.size(), big) == 0) << "the file was changed: " << text.size() << " bytes";

        // On the full disk the banner still follows.
        EXPECT_EQ (text.find ("Log started: ", big.size()) != std::string::npos, ! readOnly);

        ASSERT_EQ (told.size(), 1u);
        EXPECT_TRUE (told[0].contains ("left as it was")) << told[0];
        EXPECT_TRUE (told[0].containsIgnoreCase (readOnly ? "read-only" : "space")) << told[0];
        // Temporary files start with a dot, so finding no dot-files means the failed trim left
        // nothing behind.
        EXPECT_EQ (disk.getFolder().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);

        if (readOnly)
        {
            ASSERT_TRUE (disk.setReadOnly (false));
        }
        else
        {
            filler.deleteFile();
        }
    }
}
