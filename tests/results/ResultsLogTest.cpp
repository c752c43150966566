// The home of every result, without any page: one call adds a result to the table, the archive
// and the results file; write failures, those of the start included, reach one handler.
#include "LogCapture.h"
#include "ResultTestTools.h"
#include "ScopedTmpfs.h"
#include "results/csv/CsvText.h"

#include "results/ResultsLog.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST (ResultsLog, AddingAResultAddsItToTheTableTheArchiveAndTheResultsFile)
{
    TemporaryHome home;
    const auto result = makeFullResult();

    {
        ResultsLog log;
        log.addResult (result);
        ASSERT_EQ (log.getTableData().getNumResults(), 1);

        // The banner, the header line, then the result's line (its note holds a line break).
        const auto text = log.getResultsFile().getFile().loadFileAsString();
        const auto header = text.indexOf (CsvText::header (createResultColumnCatalogue()));
        ASSERT_GT (header, 0) << text;
        EXPECT_TRUE (text.substring (header).trimEnd().endsWith (CsvText::line (createResultColumnCatalogue(), result))) << text;
    }

    // A new log reads the archive back.
    ResultsLog again;
    ASSERT_EQ (again.getTableData().getNumResults(), 1);
    expectSameResult (result, *again.getTableData().getResult (0));
}

TEST (ResultsLog, WriteFailuresFromTheStartOnReachTheHandlerOnceItIsSet)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";

    TemporaryHome home;
    ScopedTmpfs folder (64 * 1024);
    ASSERT_TRUE (folder.isMounted());
    ASSERT_TRUE (folder.setReadOnly (true));

    const auto archive = folder.getFolder().getChildFile ("Log table data archive.xml");
    const auto resultsFile = folder.getFolder().getChildFile ("Quorvane measurements log.txt");
    ResultsLog log (archive, resultsFile);

    std::vector<juce::File> failed;
    log.setWriteFailureHandler ([&] (const juce::File& file, const juce::String& reason) {
        failed.push_back (file);
        EXPECT_TRUE (reason.isNotEmpty());
    });
    EXPECT_EQ (failed, std::vector<juce::File> { resultsFile }); // the banner could not be written

    // The archive's first failure is told; the results file is still in the same run of failures.
    log.addResult (makeFullResult());
    EXPECT_EQ (log.getTableData().getNumResults(), 1); // kept in memory
    EXPECT_EQ (failed, (std::vector<juce::File> { resultsFile, archive }));
}

TEST (ResultsLog, AFileThatKeepsFailingIsToldOnceAndAgainWhenItFailsAfterItWasWrittenInBetween)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";

    TemporaryHome home;
    ScopedTmpfs folder (256 * 1024);
    ASSERT_TRUE (folder.isMounted());
    const auto archive = folder.getFolder().getChildFile ("Log table data archive.xml");
    const auto resultsFile = folder.getFolder().getChildFile ("Quorvane measurements log.txt");

    LogCapture debugLog;
    ResultsLog log (archive, resultsFile);
    std::vector<juce::File> failed;
    log.setWriteFailureHandler ([&] (const juce::File& file, const juce::String&) { failed.push_back (file); });

    const std::vector<juce::File> both { archive, resultsFile };

    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        ASSERT_TRUE (folder.setReadOnly (true));
        log.addResult (makeFullResult());
        log.addResult (makeFullResult());
        log.getTableData().setCellText (31, 0, "note");
        EXPECT_EQ (failed, both);

        // The folder recovers: the next result is written to both files, and nothing is said.
        ASSERT_TRUE (folder.setReadOnly (false));
        failed.clear();
        log.addResult (makeFullResult());
        EXPECT_TRUE (failed.empty());
        EXPECT_EQ (LogTableData (archive).getNumResults(), 3 * round);
    }

    // The debug log has a line for each run of failures and each recovery, not one per failure.
    EXPECT_EQ (debugLog.linesStartingWith ("Results file could not be written").size(), 3);
    EXPECT_EQ (debugLog.linesStartingWith ("Results file written again").size(), 3);
    EXPECT_EQ (debugLog.linesStartingWith ("Log table archive could not be saved").size(), 3);
}
