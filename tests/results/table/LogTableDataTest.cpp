/*
 * Tests LogTableData, the table of measurement results kept in an XML archive in the configuration
 * folder. Constructing it reads the archive, creating an empty file on first start, setting a
 * damaged one aside and removing leftovers of an interrupted save; addResult, deleteResult,
 * clearResults and setCellText change the rows and write back, and closing folds what is pending
 * into the archive in the table's order. Rows become ROW elements through createXmlFromResult and
 * come back through createResultFromXml, and the archive text is compared byte for byte with one
 * built through JUCE's XmlElement. Sorting takes column positions found with indexOfColumnId, each
 * column bringing its own comparator.
 */
#include "ResultTestTools.h"

#include "LogCapture.h"
#include "results/archive/ResultArchiveFormat.h"

namespace
{
class LogTableDataTest : public testing::Test
{
protected:
    // Each test gets a temporary home, so the archive lies in a fresh configuration folder and no
    // test sees another's files.
    TemporaryHome home;
    juce::File archive = home.getConfigFolder().getChildFile ("Log table data archive.xml");

    // Only the time and the return level are set, which is all the sorting tests need.
    static RtlResult resultAt (juce::int64 ms, float returnLevel = -10.0f)
    {
        RtlResult r;
        r.dateTime = juce::Time (ms);
        r.returnLevelDb = returnLevel;
        return r;
    }

    // Row times in table order, to compare the order before and after an operation.
    static juce::Array<juce::int64> times (const LogTableData& data)
    {
        juce::Array<juce::int64> t;
        for (int i = 0; i < data.getNumResults(); ++i)
            t.add (data.getResult (i)->dateTime.toMilliseconds());
        return t;
    }

    /** The framework's own document for the same content, for byte comparison. */
    static juce::String frameworkDocument (const LogTableData& data)
    {
        // The header element's state attribute holds the header text and the rows element holds
        // every row's element in table order; toString uses the framework's default layout, so any
        // difference in createArchiveText shows up as a byte mismatch.
        juce::XmlElement root (ResultArchiveFormat::rootTag);
        root.createNewChildElement (ResultArchiveFormat::headerTag)->setAttribute ("state", data.headerState);
        auto* rows = root.createNewChildElement (ResultArchiveFormat::rowsTag);

        for (int i = 0; i < data.getNumResults(); ++i)
            rows->addChildElement (data.createXmlFromResult (*data.getResult (i)).release());

        return root.toString();
    }
};
} // namespace

TEST_F (LogTableDataTest, DefaultArchiveLivesInTheApplicationFolder)
{
    EXPECT_EQ (LogTableData::getDefaultArchiveFile(), home.getConfigFolder().getChildFile ("Log table data archive.xml"));
}

TEST_F (LogTableDataTest, FirstStartCreatesAnEmptyArchive)
{
    LogTableData data (archive);
    EXPECT_TRUE (archive.existsAsFile());
    // On first start the archive exists with zero bytes, the table has no rows and no header
    // state, and it sorts by column position 0, not forwards.
    EXPECT_EQ (archive.getSize(), 0);
    EXPECT_EQ (data.getNumResults(), 0);
    EXPECT_TRUE (data.headerState.isEmpty());
    EXPECT_EQ (data.getSortColumnIndex(), 0);
    EXPECT_FALSE (data.isSortedForwards());
}

TEST_F (LogTableDataTest, EveryFieldSurvivesTheArchive)
{
    const auto full = makeFullResult();
    RtlResult defaults;
    // A result left at its defaults apart from its time, beside one with every field set.
    defaults.dateTime = juce::Time (1'700'000'000'001LL);

    {
        // The block ends this table's life, so the archive is complete before the second table
        // opens it.
        LogTableData data (archive);
        data.headerState = "<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"><COLUMN id=\"1\" visible=\"1\" width=\"121\"/></TABLELAYOUT>";
        data.addResult (full);
        data.addResult (defaults);
    }

    LogTableData reread (archive);
    ASSERT_EQ (reread.getNumResults(), 2);
    // The header state comes back unchanged, its quotes and angle brackets included.
    EXPECT_EQ (reread.headerState, "<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"><COLUMN id=\"1\" visible=\"1\" width=\"121\"/></TABLELAYOUT>");
    expectSameResult (defaults, *reread.getResult (0)); // newest first
    expectSameResult (full, *reread.getResult (1));
}

TEST_F (LogTableDataTest, FloatsAndTimesRoundTripExactly)
{
    // The fixed seed makes the 200 results the same on every run.
    juce::Random random (1234);
    LogTableData data (archive);
    juce::Array<RtlResult> written;

    for (int i = 0; i < 200; ++i)
    {
        RtlResult r;
        // nextInt64 % 4e12 lies between -4e12 and 4e12, since the remainder keeps the sign of the
        // dividend, so adding 4e12 keeps every time between 0 and 8e12 ms.
        r.dateTime = juce::Time (random.nextInt64() % 4'000'000'000'000LL + 4'000'000'000'000LL);
        // A value in [-0.5, 0.5) is scaled by 10 to a power from -8 to 7, so return levels range
        // from tiny fractions to millions.
        r.returnLevelDb = (random.nextFloat() - 0.5f) * std::pow (10.0f, (float) random.nextInt ({ -8, 8 }));
        r.noiseFloorDb = -random.nextFloat() * 300.0f;
        r.correlationFactor = random.nextFloat() * 1.0e-6f;
        // The fractional part is a whole number of eighths, 0 to 0.875, which binary doubles hold
        // exactly.
        r.sampleRateHz = random.nextInt (384000) + random.nextInt (8) * 0.125;
        written.add (r);
    }

    for (auto& r : written)
    {
        auto element = data.createXmlFromResult (r);
        // Each element is printed and parsed again, so the check covers the printed number form,
        // and every comparison is exact equality.
        auto back = LogTableData::createResultFromXml (*juce::parseXML (element->toString()));
        ASSERT_NE (back, nullptr);
        EXPECT_EQ (back->dateTime.toMilliseconds(), r.dateTime.toMilliseconds());
        EXPECT_EQ (back->returnLevelDb, r.returnLevelDb);
        EXPECT_EQ (back->noiseFloorDb, r.noiseFloorDb);
        EXPECT_EQ (back->correlationFactor, r.correlationFactor);
        EXPECT_EQ (back->sampleRateHz, r.sampleRateHz);
    }
}

TEST_F (LogTableDataTest, RowAttributesInFieldOrderWithTheirTexts)
{
    LogTableData data (archive);
    RtlResult r;
    r.sampleRateHz = 48000.0;
    auto element = data.createXmlFromResult (r);

    EXPECT_EQ (element->getTagName(), "ROW");
    // A ROW carries 36 attributes in a fixed order, the last four after the notes; numbers print
    // with at least one decimal, as "-1.0", "48000.0" and "-200.0", and false prints as "0".
    ASSERT_EQ (element->getNumAttributes(), 36);
    EXPECT_EQ (element->getAttributeName (0), "dateTime");
    EXPECT_EQ (element->getAttributeName (16), "latencySamples");
    EXPECT_EQ (element->getAttributeName (31), "notes");
    EXPECT_EQ (element->getAttributeName (32), "latencyFractionalSamples");
    EXPECT_EQ (element->getAttributeName (33), "latencyUncertaintySamples");
    EXPECT_EQ (element->getAttributeName (34), "bufferSizeChangedToSamples");
    EXPECT_EQ (element->getAttributeName (35), "sampleRateChangedToHz");
    EXPECT_EQ (element->getStringAttribute ("latencyFractionalSamples"), "-1.0");
    EXPECT_EQ (element->getStringAttribute ("sampleRateHz"), "48000.0");
    EXPECT_EQ (element->getStringAttribute ("returnLevelDb"), "-200.0");
    EXPECT_EQ (element->getStringAttribute ("validMeasurement"), "0");
    EXPECT_EQ (element->getStringAttribute ("activeInput"), "N/A");
}

TEST_F (LogTableDataTest, ReadDefaultsForMissingAttributes)
{
    // A bare ROW gives the reader's own defaults, some unlike a new RtlResult's: latency 0 instead
    // of -1, noise floor 0 instead of -250 and an empty input instead of "N/A", while the return
    // level stays -200 and both fractional figures stay -1.
    auto back = LogTableData::createResultFromXml (juce::XmlElement ("ROW"));
    EXPECT_EQ (back->latencySamples, 0);
    EXPECT_EQ (back->noiseFloorDb, 0.0f);
    EXPECT_EQ (back->returnLevelDb, -200.0f);
    EXPECT_EQ (back->correlationFactor, 0.0f);
    EXPECT_EQ (back->activeInput, "");
    EXPECT_EQ (back->dateTime.toMilliseconds(), 0);
    EXPECT_EQ (back->sampleRateHz, 0.0);
    EXPECT_FALSE (back->validMeasurement);
    EXPECT_EQ (back->latencyFractionalSamples, -1.0); // unknown
    EXPECT_EQ (back->latencyUncertaintySamples, -1.0);

    // The tag is not checked; "12abc" reads as its leading 12, text without digits gives 0, and
    // unknown attributes are ignored.
    auto odd = juce::parseXML ("<X dateTime=\"yesterday\" latencySamples=\"12abc\" bufferSizeSamples=\"x\" unknown=\"1\"/>");
    auto fromOdd = LogTableData::createResultFromXml (*odd);
    EXPECT_EQ (fromOdd->dateTime.toMilliseconds(), 0);
    EXPECT_EQ (fromOdd->latencySamples, 12);
    EXPECT_EQ (fromOdd->bufferSizeSamples, 0);
}

TEST_F (LogTableDataTest, OnlyTheDigitOneIsTrue)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    // Only a leading digit 1 reads as true, so "1x" is true while "true", "True", "2" and an empty
    // text are false.
    for (auto c : { Case { "1", true }, Case { "true", false }, Case { "True", false }, Case { "0", false },
                    Case { "2", false }, Case { "1x", true }, Case { "", false } })
    {
        juce::XmlElement element ("ROW");
        element.setAttribute ("validMeasurement", c.text);
        element.setAttribute ("extendedMode", c.text);
        auto r = LogTableData::createResultFromXml (element);
        EXPECT_EQ (r->validMeasurement, c.expected) << c.text;
        EXPECT_EQ (r->extendedMode, c.expected) << c.text;
    }
}

TEST_F (LogTableDataTest, EveryElementUnderRowsIsRead)
{
    archive.getParentDirectory().createDirectory();
    // Every child of the first ROWS is read whatever its tag, including FOREIGN, while the second
    // ROWS is not read and the root's tag is not checked, so the table holds 4 rows.
    archive.replaceWithText ("<Something><ROWS><ROW latencySamples=\"1\"/><ROW latencySamples=\"2\"/>"
                             "<FOREIGN latencySamples=\"3\"/><ROW latencySamples=\"4\"/></ROWS>"
                             "<ROWS><ROW/></ROWS></Something>");
    LogTableData data (archive);
    ASSERT_EQ (data.getNumResults(), 4);
    // Rows keep their order in the file, so the foreign element with 3 lands at position 2.
    EXPECT_EQ (data.getResult (2)->latencySamples, 3);
    EXPECT_TRUE (data.headerState.isEmpty());
}

TEST_F (LogTableDataTest, OwnWriterMatchesTheFrameworkByteForByte)
{
    LogTableData data (archive);

    auto check = [&] {
        // Each check compares the table's own archive text with frameworkDocument built from the
        // same rows.
        const auto block = data.createArchiveText();
        EXPECT_EQ (block.toString(), frameworkDocument (data));
    };

    check(); // empty table, empty header state

    data.headerState = "<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"><COLUMN id=\"1\" visible=\"1\" width=\"121\"/></TABLELAYOUT>";
    data.addResult (makeFullResult());
    data.addResult (RtlResult());
    auto longNotes = makeFullResult();
    longNotes.dateTime = juce::Time (5);
    // The notes mix a run of plain characters, a control character, CR LF and 40 copies of quote,
    // ampersand and angle brackets, and the device name is 120 characters long, exercising
    // escaping and long attribute lines.
    longNotes.notes = juce::String::repeatedString ("x", 59) + "\x01\r\n" + juce::String::repeatedString ("\"&<>", 40);
    longNotes.deviceName = juce::String::repeatedString ("y", 120);
    data.addResult (longNotes);
    check();

    // Cached row texts follow edits of the notes.
    data.setCellText (31, 1, "edited \"note\"");
    check();
    EXPECT_EQ (data.getResult (1)->notes, "edited \"note\"");
}

TEST_F (LogTableDataTest, ArchiveIsWellFormedForARealXmlParser)
{
    {
        LogTableData data (archive);
        data.headerState = "<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"/>";
        data.addResult (makeFullResult());
        data.addResult (RtlResult());
    }

    juce::String output;
    // An external XML linter must accept the archive and exit with 0; its output is printed
    // otherwise.
    EXPECT_EQ (runProgram ({ "xmllint", "--noout", archive.getFullPathName() }, &output), 0) << output;
    // The archive begins with the XML declaration, CR LF line ends and the header element first
    // inside the root.
    EXPECT_TRUE (archive.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Log_Table_Data_Archive>\r\n  <TABLE_HEADER state="));
}

TEST_F (LogTableDataTest, SortPositionsOutsideTheCatalogueChangeNothing)
{
    LogTableData data (archive);
    for (auto ms : { 3, 1, 2 })
        data.addResult (resultAt (ms));

    // A forwards sort by column id 20 first sets a known order and a known sort state.
    data.sortResults (data.indexOfColumnId (20), true);
    const auto before = times (data);

    // Positions -1, 35 and 40 lie outside the column catalogue; sorting by them leaves the rows,
    // the sort column and the direction unchanged.
    for (int position : { -1, 35, 40 })
    {
        data.sortResults (position, false);
        EXPECT_EQ (times (data), before);
        EXPECT_EQ (data.getSortColumnIndex(), data.indexOfColumnId (20));
        EXPECT_TRUE (data.isSortedForwards());
    }
}

TEST_F (LogTableDataTest, SortingByTypeListsCorrelationFirstAndNoneLast)
{
    LogTableData data (archive);
    // Sort keys turn 7 and 3 into 0, 1 into 1, 2 into 2 and 0 into 3, so the unknown type sorts
    // with correlation and "None" comes last.
    for (int type : { 0, 2, 7, 1, 3 })
    {
        RtlResult r;
        r.measurementType = type;
        data.addResult (r);
    }

    data.sortResults (data.indexOfColumnId (4), true);
    juce::StringArray keys;
    for (int i = 0; i < data.getNumResults(); ++i)
        keys.add (juce::String (measurementTypeSortKey (data.getResult (i)->measurementType)));

    EXPECT_EQ (keys.joinIntoString (","), "0,0,1,2,3");
    EXPECT_EQ (data.getResult (4)->measurementType, 0);
    EXPECT_EQ (data.getCellText (4, data.indexOfColumnId (4)), "None");

    // Sorting backwards puts "None" at the top.
    data.sortResults (data.indexOfColumnId (4), false);
    EXPECT_EQ (data.getResult (0)->measurementType, 0);
}

TEST_F (LogTableDataTest, NewResultLandsInItsPlaceWhenSortedByReturnLevel)
{
    {
        LogTableData data (archive);
        // All three share one time, so only the return level can order them.
        for (auto level : { -30.0f, -10.0f, -20.0f })
            data.addResult (resultAt (1, level));

        // Backwards by return level orders -10, -20, -30; the added -15 then lands between -10 and
        // -20, so addResult keeps the current sort.
        data.sortResults (data.indexOfColumnId (20), false);
        data.addResult (resultAt (2, -15.0f));

        juce::StringArray levels;
        for (int i = 0; i < data.getNumResults(); ++i)
            levels.add (data.getCellText (i, data.indexOfColumnId (20)));
        EXPECT_EQ (levels.joinIntoString (","), "-10.0,-15.0,-20.0,-30.0");
    }

    // Closing folds the journal into the archive in the table's order.
    LogTableData reread (archive);
    // Row 1 of the reread table holds -15, showing the archive follows the table's order, not the
    // order of adding.
    EXPECT_EQ (reread.getResult (1)->returnLevelDb, -15.0f);
}

TEST_F (LogTableDataTest, DeletingAndClearingRewriteTheArchive)
{
    LogTableData data (archive);
    for (auto ms : { 1, 2, 3 })
        data.addResult (resultAt (ms));

    // With the archive gone, deleting the missing row 5 leaves three rows yet writes the archive
    // anew.
    archive.deleteFile();
    data.deleteResult (5);
    EXPECT_EQ (data.getNumResults(), 3);
    EXPECT_TRUE (archive.existsAsFile()); // rewritten although nothing changed

    // Newest first the times read 3, 2, 1, so deleting row 1 leaves 3, 1, and a fresh table reads
    // two rows straight away, so deleting writes at once.
    data.deleteResult (1);
    EXPECT_EQ (times (data), juce::Array<juce::int64> ({ 3, 1 }));
    EXPECT_EQ (LogTableData (archive).getNumResults(), 2);

    data.headerState = "<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"/>";
    // Clearing writes an empty ROWS and keeps the header state, escaped inside its attribute.
    data.clearResults();
    EXPECT_EQ (data.getNumResults(), 0);
    const auto text = archive.loadFileAsString();
    EXPECT_TRUE (text.contains ("<ROWS/>"));
    EXPECT_TRUE (text.contains ("TABLE_HEADER state=\"&lt;TABLELAYOUT"));
}

TEST_F (LogTableDataTest, CellTextsOfMissingRowsOrColumnsAreEmpty)
{
    LogTableData data (archive);
    data.addResult (makeFullResult());
    // Row 0, column 2 shows the device name; a missing row, column 35 or row -1 give empty texts.
    EXPECT_EQ (data.getCellText (0, 2), makeFullResult().deviceName);
    EXPECT_EQ (data.getCellText (1, 2), "");
    EXPECT_EQ (data.getCellText (0, 35), "");
    EXPECT_EQ (data.getCellText (-1, 0), "");

    // Editing column 3 of row 0 or column 31 of the missing row 4 leaves every row as it was.
    data.setCellText (3, 0, "not editable");
    data.setCellText (31, 4, "no such row");
    EXPECT_EQ (data.getResult (0)->deviceName, makeFullResult().deviceName);
}

TEST_F (LogTableDataTest, DamagedArchiveIsKeptAsideAndTheTableStartsEmpty)
{
    archive.getParentDirectory().createDirectory();
    // The text stops inside an attribute value, so the document is never closed.
    const juce::String damaged = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Log_Table_Data_Archive>\r\n  <ROWS>\r\n    <ROW dateTime=\"2023-06-03T14:05:09.123Z\" deviceName=\"Interf";

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // Each attempt appends a different digit, so the two damaged files differ and can be told
        // apart afterwards.
        archive.replaceWithText (damaged + juce::String (attempt));
        LogCapture log;
        // Opening logs one line and starts empty; the next addResult writes a fresh archive that a
        // new table reads with one row.
        LogTableData data (archive);

        EXPECT_EQ (data.getNumResults(), 0);
        EXPECT_TRUE (data.headerState.isEmpty());
        ASSERT_EQ (log.getLines().size(), 1);
        EXPECT_TRUE (log.getLines()[0].contains ("could not be read"));

        data.addResult (RtlResult());
        EXPECT_EQ (LogTableData (archive).getNumResults(), 1);
    }

    // Both damaged files are kept with their own bytes, none overwrote the other.
    auto kept = archive.getParentDirectory().findChildFiles (juce::File::findFiles, false, "Log table data archive.unreadable-*.xml");
    ASSERT_EQ (kept.size(), 2);
    kept.sort();
    juce::StringArray contents { kept[0].loadFileAsString(), kept[1].loadFileAsString() };
    // The contents are sorted, so the comparison does not depend on which name came first.
    contents.sort (false);
    EXPECT_EQ (contents[0], damaged + "0");
    EXPECT_EQ (contents[1], damaged + "1");
    // Each set-aside name carries eight characters, an underscore and at least four more before
    // ".xml".
    EXPECT_TRUE (kept[0].getFileName().matchesWildcard ("Log table data archive.unreadable-????????_????*.xml", false));
}

TEST_F (LogTableDataTest, EmptyArchiveFromFirstStartIsNotDamaged)
{
    {
        // The first table creates a zero-byte archive; opening it again must not count zero bytes
        // as damage, so nothing is logged or set aside.
        LogTableData first (archive);
    }
    LogCapture log;
    LogTableData second (archive);
    EXPECT_TRUE (log.getLines().isEmpty());
    EXPECT_TRUE (archive.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*unreadable*").isEmpty());
}

TEST_F (LogTableDataTest, StaleTemporaryFilesOfAnInterruptedSaveAreRemoved)
{
    archive.getParentDirectory().createDirectory();
    // A dotted sibling with the archive's name, "_temp" and a suffix is removed on opening, while
    // an unrelated file in the same folder stays.
    const auto stale = archive.getSiblingFile (".Log table data archive_temp1234abcd.xml");
    stale.replaceWithText ("<partial");
    const auto unrelated = archive.getSiblingFile ("Quorvane measurements log.txt");
    unrelated.replaceWithText ("keep");

    LogTableData data (archive);
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (unrelated.exists());
}

TEST_F (LogTableDataTest, TimesAroundDaylightSavingChangesRoundTrip)
{
    // Results measured in the hours around a clock change must come back at the same instant.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("TZ", {});
    // Whether TZ was set at all is kept too, so the end can restore the exact state.
    const auto hadZone = std::getenv ("TZ") != nullptr;
    ::setenv ("TZ", "Europe/Berlin", 1);
    ::tzset();

    LogTableData data (archive);
    juce::StringArray wrong;

    // 2023-03-26 01:00 UTC (clocks forward) and 2023-10-29 01:00 UTC (clocks back), and a
    // time zone west of UTC is covered by the same code path.
    for (const juce::int64 change : { 1'679'792'400'000LL, 1'698'541'200'000LL })
    {
        // Steps of 600,123 ms walk from three hours before to three hours after each change, 36
        // instants each, with millisecond parts that differ from step to step.
        for (juce::int64 ms = change - 3 * 3'600'000LL; ms <= change + 3 * 3'600'000LL; ms += 600'123LL)
        {
            RtlResult r;
            r.dateTime = juce::Time (ms);
            const auto back = LogTableData::createResultFromXml (*data.createXmlFromResult (r));

            // Mismatches are collected, so a single failure lists every instant that came back
            // wrong.
            if (back->dateTime.toMilliseconds() != ms)
                wrong.add (juce::String (ms) + " -> " + data.createXmlFromResult (r)->getStringAttribute ("dateTime"));
        }
    }

    // Away from the clock changes the text is the framework's own.
    for (const juce::int64 ms : { 1'688'393'109'123LL, 1'673'000'000'007LL, 0LL })
        EXPECT_EQ (data.createXmlFromResult ([ms] { RtlResult r; r.dateTime = juce::Time (ms); return r; }())->getStringAttribute ("dateTime"),
                   juce::Time (ms).toISO8601 (true));
    // dateText writes local time with its offset, so a summer time in this zone reads "+02:00".
    EXPECT_EQ (ResultArchiveFormat::dateText (juce::Time (1'688'393'109'123LL)), "2023-07-03T16:05:09.123+02:00");

    // TZ is restored, or removed if it was unset, and tzset applied before the final check, so
    // later tests run in the original zone.
    if (hadZone)
        ::setenv ("TZ", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("TZ");
    ::tzset();

    EXPECT_TRUE (wrong.isEmpty()) << wrong.joinIntoString ("\n");
}

TEST_F (LogTableDataTest, SortingByATextColumnOrdersAsItsComparatorBothWays)
{
    LogTableData data (archive);
    // Names mix upper and lower case, numbers of different lengths, an empty name and a duplicate;
    // three rounds give 27 rows.
    const char* names[] = { "Interface 10", "interface 9", "Interface 9", "ASIO", "", "Interface 100", "asio", "Zed", "Interface 9" };
    int ms = 1;

    for (int round = 0; round < 3; ++round)
        for (auto* name : names)
        {
            auto r = resultAt (ms++);
            r.deviceName = name;
            data.addResult (r);
        }

    const auto column = data.indexOfColumnId (3);
    // The comparator comes from the column itself, so the check follows whatever order that column
    // defines.
    const auto& less = data.getColumn (column).comparator;

    for (auto forwards : { true, false, true })
    {
        data.sortResults (column, forwards);
        ASSERT_EQ (data.getNumResults(), 27);

        for (int i = 1; i < data.getNumResults(); ++i)
        {
            const auto* before = data.getResult (i - 1);
            const auto* after = data.getResult (i);
            // No two adjacent rows may be strictly out of order: forwards the later row may not be
            // less than the earlier, backwards the reverse; the three sorts alternate direction to
            // test sorting an already sorted table.
            EXPECT_FALSE (forwards ? less (after, before) : less (before, after))
                << "row " << i << ": \"" << before->deviceName << "\" then \"" << after->deviceName << "\"";
        }
    }

    // After the last, forwards sort the empty name comes first and "Zed" last.
    EXPECT_EQ (data.getResult (0)->deviceName, "");
    EXPECT_EQ (data.getResult (26)->deviceName, "Zed");
}
