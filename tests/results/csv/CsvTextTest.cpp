/*
 * Checks the CSV export of the log table: the header's titles, how one result becomes a row, the
 * newest-first order of rows, that a real CSV parser gets every field back, and that texts a
 * spreadsheet could run as a formula get a leading apostrophe. Each test builds a fresh table
 * whose archive lives in a temporary home folder, so tests share no state.
 */
#include "results/csv/CsvText.h"
#include "ResultTestTools.h"

namespace
{
class CsvTextTest : public testing::Test
{
protected:
    TemporaryHome home;
    // The archive path is inside the temporary home, so whatever the table saves goes away with
    // the fixture; the last test reopens this file to check what was saved.
    LogTableData data { home.getConfigFolder().getChildFile ("archive.xml") };
};

/** Reads CSV text with Python's csv module (fields separated by ", ") and returns, per record,
    the number of fields and the fields, one record per output line as JSON. */
juce::var readWithPython (const juce::File& csvFile)
{
    // skipinitialspace drops the blank after each comma, so the ", " separator reads as plain
    // commas while doubled quotes inside quoted fields still unescape.
    const juce::String script =
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    print(json.dumps([row for row in csv.reader(f, skipinitialspace=True)]))\n";

    juce::String output;
    // The exit code is checked with Python's output attached; if Python fails, the parsed output
    // is not an array and the caller's isArray check stops the test.
    const auto exitCode = runProgram ({ "python3", "-c", script, csvFile.getFullPathName() }, &output);
    EXPECT_EQ (exitCode, 0) << output;
    return juce::JSON::parse (output);
}
} // namespace

TEST_F (CsvTextTest, HeaderLineHasTheThirtyFiveTitles)
{
    const auto header = data.getCsvHeader();
    EXPECT_TRUE (header.startsWith ("\"Date/Time\", \"Type\", \"Device\", \"Measurement Type\""));
    EXPECT_TRUE (header.endsWith ("\"Notes\", \"Extended Mode\""));
    // Splitting on commas gives 35 pieces only because no title contains a comma.
    EXPECT_EQ (juce::StringArray::fromTokens (header, ",", "").size(), 35);
    // With no results the whole text is the header alone, with no line break after it.
    EXPECT_EQ (data.getCsvText(), header);
}

TEST_F (CsvTextTest, RowQuotesTextsOnly)
{
    RtlResult r;
    // JUCE months count from zero, so month 5 is June, hence "3 Jun 2023" in the expected row.
    r.dateTime = juce::Time (2023, 5, 3, 14, 5, 9, 0, true);
    r.deviceTypeName = "ALSA";
    r.deviceName = "Box";
    r.sampleRateHz = 48000.0;
    const auto row = data.getCsvRow (r);
    // Texts are quoted while numbers, such as the 48000 rate and the zeros, are not.
    EXPECT_TRUE (row.startsWith ("\"3 Jun 2023 14:05:09\", \"ALSA\", \"Box\", \"None\", \"N/A\", 48000, 0, 0, 0, 0, "));
    EXPECT_TRUE (row.endsWith (", \"N/A\", \"N/A\", -200.0, -250.0, 0.0, False, False, False, False, False, False, 0, 0, 0, \"\", False"));
}

TEST_F (CsvTextTest, TextLinesFollowTheTableOrder)
{
    // Added out of time order; the expected lines show rows sorted newest first, so 3000 follows
    // the header and 1000 comes last.
    for (auto ms : { 1000, 3000, 2000 })
    {
        RtlResult r;
        r.dateTime = juce::Time ((juce::int64) ms);
        r.notes = juce::String (ms);
        data.addResult (r);
    }

    const auto lines = juce::StringArray::fromTokens (data.getCsvText(), "\n", "");
    ASSERT_EQ (lines.size(), 4);
    EXPECT_TRUE (lines[1].endsWith ("\"3000\", False"));
    EXPECT_TRUE (lines[3].endsWith ("\"1000\", False"));
    EXPECT_FALSE (data.getCsvText().endsWith ("\n"));
}

TEST_F (CsvTextTest, RealCsvReaderGetsEveryFieldBack)
{
    // The notes and device name carry embedded quotes and commas, and the notes end in non-ASCII
    // UTF-8 bytes, to test both quoting and encoding.
    auto tricky = makeFullResult();
    tricky.notes = juce::String (juce::CharPointer_UTF8 ("He said \"loop, back\", then \"\" twice; caf\xc3\xa9"));
    tricky.deviceName = "Interface \"2\", rear";
    data.addResult (tricky);
    data.addResult (RtlResult());

    const auto file = home.getHome().getChildFile ("table.csv");
    ASSERT_TRUE (file.replaceWithText (data.getCsvText()));

    const auto records = readWithPython (file);
    ASSERT_TRUE (records.isArray());
    // The header plus two rows.
    ASSERT_EQ (records.size(), 3);

    for (auto& record : *records.getArray())
        EXPECT_EQ (record.size(), 35);

    const auto& header = records[0];
    EXPECT_EQ (header[0].toString(), "Date/Time");
    EXPECT_EQ (header[34].toString(), "Extended Mode");

    // Newest first: the default result (time 0) is older than the full one.
    const auto& row = records[1];
    EXPECT_EQ (row[2].toString(), tricky.deviceName);
    EXPECT_EQ (row[33].toString(), tricky.notes);
    EXPECT_EQ (row[1].toString(), tricky.deviceTypeName);
    EXPECT_EQ (row[4].toString(), tricky.activeInput);
    EXPECT_EQ (row[19].toString(), "1234");
    EXPECT_EQ (row[24].toString(), "True");
    // The default result shows "N/A" where the full result has a number.
    EXPECT_EQ (records[2][19].toString(), "N/A");
    EXPECT_EQ (records[2][33].toString(), "");
}

TEST_F (CsvTextTest, TextsThatLookLikeFormulasGetALeadingApostrophe)
{
    const struct
    {
        const char* typed;
        const char* csv;
    } cases[] = {
        { "=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")" },
        { "+1", "'+1" },
        { "-2", "'-2" },
        { "@SUM(A1)", "'@SUM(A1)" },
        { "\tcell", "'\tcell" },
        { "\rcell", "'\rcell" },
        { "plain = text", "plain = text" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        RtlResult r;
        r.deviceTypeName = c.typed;
        r.deviceName = c.typed;
        r.activeInput = c.typed;
        r.notes = c.typed;
        r.latencySamples = -1;
        r.validMeasurement = true;

        // The expected field goes through the same quoteField the export uses, so only the
        // apostrophe prefix is under test here, not the quoting.
        const auto expected = CsvText::quoteField (c.csv);
        const auto row = data.getCsvRow (r);
        EXPECT_TRUE (row.contains (", " + expected + ", " + expected + ", ")) << row; // Type, Device
        EXPECT_TRUE (row.contains (", " + expected + ", False")) << row;              // Notes, Extended Mode
        // The negative latency starts with "-" yet stays unquoted and without an apostrophe, so
        // the guard applies to text fields only.
        EXPECT_TRUE (row.contains (", -1, ")) << row;                                 // a number stays a number

        // The table and the archive keep the text as typed.
        data.clearResults();
        data.addResult (r);
        // Both the table's cell and a fresh LogTableData reading the archive file give back the
        // text without the apostrophe, so the prefix exists only in the CSV output.
        EXPECT_EQ (data.getCellText (0, data.indexOfColumnId (31)), juce::String (c.typed));
        EXPECT_EQ (LogTableData (data.getArchiveFile()).getResult (0)->notes, juce::String (c.typed));
    }
}
