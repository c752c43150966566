/*
 * Checks where the result files live and what gets written into them: the results log, its size
 * trim on opening, emptying it, and timestamped CSV exports. Each test runs inside a
 * TemporaryHome, so the config folder and every file in it start empty. The logger from
 * openResultsFile writes a banner on opening and then one CRLF-terminated line per appendLine. The
 * tests read files back byte for byte so that line endings, banner layout and trimmed sizes are
 * compared exactly.
 */
#include "ResultTestTools.h"
#include "results/csv/CsvText.h"

#include "results/files/ResultFilePaths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
class ResultFilesTest : public testing::Test
{
protected:
    TemporaryHome home;
    // The path every test expects the results log to have, inside the temporary home's config
    // folder.
    juce::File resultsFile = home.getConfigFolder().getChildFile ("Quorvane measurements log.txt");

    // Reads raw bytes rather than text so that CRLF endings survive the comparison unchanged.
    static juce::String bytesOf (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block.toString();
    }
};
} // namespace

TEST_F (ResultFilesTest, FilesLiveInTheApplicationFolder)
{
    EXPECT_EQ (ResultFilePaths::getResultsFile(), resultsFile);
    EXPECT_EQ (ResultFilePaths::getFolder(), home.getConfigFolder());
    // juce::Time counts months from zero, so month 5 is June; the name keeps the minute 14:05 and
    // drops the 59 seconds and 999 ms.
    EXPECT_EQ (ResultFilePaths::getExportFile (juce::Time (2023, 5, 3, 14, 5, 59, 999, true)),
               home.getConfigFolder().getChildFile ("Quorvane Results 20230603_1405.csv"));
}

TEST_F (ResultFilesTest, BannerHeaderAndOneLinePerResult)
{
    LogTableData data (home.getConfigFolder().getChildFile ("archive.xml"));
    // Taken before opening and compared with the time after, so a clock that ticks over a second
    // while the banner is written still matches one of the two.
    const auto before = juce::Time::getCurrentTime();
    auto logger = ResultFilePaths::openResultsFile();
    logger->appendLine (CsvText::header (createResultColumnCatalogue()));
    RtlResult r;
    r.deviceName = "Box";
    logger->appendLine (CsvText::line (createResultColumnCatalogue(), r));
    // Resetting the logger closes it so its bytes are on disk before the file is read back.
    logger.reset();

    const auto text = bytesOf (resultsFile);
    const auto stars = juce::String::repeatedString ("*", 58);
    // The banner starts with an empty CRLF line, then 58 stars, the welcome line and the start
    // stamp.
    const auto expectedStart = "\r\n" + stars + "\r\nQuorvane 1.0.7\r\nLog started: ";
    ASSERT_TRUE (text.startsWith (expectedStart)) << text;

    const auto stamp = text.fromFirstOccurrenceOf ("Log started: ", false, false).upToFirstOccurrenceOf ("\r\n", false, false);
    // toString (true, true) includes both date and time, and the am/pm check shows the stamp uses
    // a 12-hour clock.
    EXPECT_TRUE (stamp == before.toString (true, true) || stamp == juce::Time::getCurrentTime().toString (true, true)) << stamp;
    EXPECT_TRUE (stamp.endsWith ("am") || stamp.endsWith ("pm"));

    const auto rest = text.fromFirstOccurrenceOf (stamp, false, false);
    // A blank line separates the banner from the header, and every line, including the last, ends
    // in CRLF.
    EXPECT_EQ (rest, "\r\n\r\n" + CsvText::header (createResultColumnCatalogue()) + "\r\n" + CsvText::line (createResultColumnCatalogue(), r) + "\r\n");
}

TEST_F (ResultFilesTest, LargeFileIsTrimmedAtALineBreakAlsoWhereALinkLeads)
{
    resultsFile.getParentDirectory().createDirectory();
    // With 100-byte lines, 12 MiB / 100 + 1 = 125,830 lines come to about 12.6 MB, well above the
    // 10 MiB the trim keeps.
    const std::string line = std::string (99, 'x') + "\n"; // 100 bytes a line
    std::string big;
    big.reserve (12 * 1024 * 1024 + 200);
    for (int i = 0; i < 12 * 1024 * 1024 / 100 + 1; ++i)
        big += line;
    // The file ends without a newline, so the banner must be placed straight after this
    // unterminated line.
    big += "last line";

    // The results file itself, and a link to a file the user keeps elsewhere, with its own mode.
    const auto elsewhere = home.getHome().getChildFile ("kept/results.txt");
    elsewhere.getParentDirectory().createDirectory();

    // The second pass replaces the plain file from the first pass with a symlink, so the trim must
    // write through the link and keep it a link.
    for (const auto linked : { false, true })
    {
        SCOPED_TRACE (linked ? "linked" : "plain");
        const auto written = linked ? elsewhere : resultsFile;
        ASSERT_TRUE (written.replaceWithData (big.data(), big.size()));
        // A mode other than the default, to check that the trimmed file keeps its permissions.
        ASSERT_EQ (::chmod (written.getFullPathName().toRawUTF8(), 0640), 0);

        if (linked)
        {
            resultsFile.deleteFile();
            ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), resultsFile.getFullPathName().toRawUTF8()), 0);
        }

        // What a trim killed part-way left beside it goes.
        const auto leftover = written.getSiblingFile ("." + written.getFileNameWithoutExtension() + "_temp1a2b3c" + written.getFileExtension());
        ASSERT_TRUE (leftover.replaceWithText ("part of a tail"));

        auto opened = ResultFilePaths::openResultsFile();
        EXPECT_TRUE (opened->getTrimResult().wasOk()) << opened->getTrimResult().getErrorMessage();
        opened.reset();

        juce::MemoryBlock block;
        ASSERT_TRUE (written.loadFileAsData (block));
        const std::string text (static_cast<const char*> (block.getData()), block.getSize());
        const auto banner = text.find ("\r\n*****");
        ASSERT_NE (banner, std::string::npos);
        // The banner sits within one 100-byte line below 10 MiB, so the kept tail is at most 10
        // MiB and was cut at a line break.
        EXPECT_LE (banner, (size_t) 10 * 1024 * 1024);
        EXPECT_GT (banner, (size_t) 10 * 1024 * 1024 - 100);
        // The kept tail starts with the newline that ended the last dropped line, followed by a
        // whole 99-byte line.
        EXPECT_EQ (text.substr (0, 100), "\n" + line.substr (0, 99));
        EXPECT_EQ (text.substr (banner - 10, 10), "\nlast line");
        EXPECT_EQ (resultsFile.isSymbolicLink(), linked);
        EXPECT_FALSE (leftover.exists());

        struct stat info
        {
        };
        ASSERT_EQ (::stat (written.getFullPathName().toRawUTF8(), &info), 0);
        // Masking with 07777 compares only the permission and special bits, not the file type bits
        // in st_mode.
        EXPECT_EQ (info.st_mode & 07777, 0640u);
    }
}

TEST_F (ResultFilesTest, AfterEmptyingTwoMeasurementsLeaveTwoLines)
{
    LogTableData data (home.getConfigFolder().getChildFile ("archive.xml"));
    auto logger = ResultFilePaths::openResultsFile();
    logger->appendLine (CsvText::header (createResultColumnCatalogue()));

    // The file is emptied while the logger still holds it open.
    ASSERT_TRUE (ResultFilePaths::emptyFile (resultsFile));
    EXPECT_TRUE (resultsFile.existsAsFile());
    EXPECT_EQ (resultsFile.getSize(), 0);

    RtlResult a, b;
    a.notes = "first";
    b.notes = "second";
    logger->appendLine (CsvText::line (createResultColumnCatalogue(), a));
    logger->appendLine (CsvText::line (createResultColumnCatalogue(), b));

    // Only the two later lines remain, with no banner, header or gap, so the open logger writes
    // from the emptied file's new end.
    EXPECT_EQ (bytesOf (resultsFile), CsvText::line (createResultColumnCatalogue(), a) + "\r\n" + CsvText::line (createResultColumnCatalogue(), b) + "\r\n");
}

TEST_F (ResultFilesTest, ExportUsesCrLfAndNeverReplacesAnEarlierExport)
{
    const auto time = juce::Time (2023, 5, 3, 14, 5, 9, 0, true);
    // Two texts use bare LF and one already uses CRLF; the export must turn each LF into CRLF
    // without doubling existing CRs.
    const auto texts = { "\"A\", \"B\"\n1, 2\n3, 4", "\"A\", \"B\"\n5, 6", "\"A\", \"B\"\r\n7, 8" };
    const char* const names[] = { "Quorvane Results 20230603_1405.csv", "Quorvane Results 20230603_1405 (2).csv",
                                  "Quorvane Results 20230603_1405 (3).csv" };

    // Three exports of one minute: three files.
    for (auto* text : texts)
    {
        juce::File written;
        ASSERT_TRUE (ResultFilePaths::writeExportFile (time, text, written).wasOk());
    }

    const auto folder = home.getConfigFolder();
    EXPECT_EQ (bytesOf (folder.getChildFile (names[0])), "\"A\", \"B\"\r\n1, 2\r\n3, 4");
    EXPECT_EQ (bytesOf (folder.getChildFile (names[1])), "\"A\", \"B\"\r\n5, 6");
    EXPECT_EQ (bytesOf (folder.getChildFile (names[2])), "\"A\", \"B\"\r\n7, 8");
    // Exactly three CSV files exist, so no export overwrote another; the second and third get the
    // " (2)" and " (3)" suffixes.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.csv").size(), 3);
}
