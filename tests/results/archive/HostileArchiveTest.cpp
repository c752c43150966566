/*
 * Tests how LogTableData and ArchiveReader deal with archives that are malformed, hostile, not
 * regular files, or too large. An archive that cannot be read is moved aside, unchanged, to a file
 * matching "Log table data archive.unreadable-*". One log line is written, and the table starts
 * empty with no header layout. A truncated archive keeps its whole rows and is saved again at
 * once. The other tests check that unknown attributes and elements survive rewrites, that fields
 * added after the notes pass through a version that does not know them, that control characters
 * read back exactly, and that HeaderLayout::sanitise cleans up stored column layouts.
 */
#include "ResultTestTools.h"

#include "LogCapture.h"
#include "results/archive/ArchiveReader.h"
#include "results/archive/HeaderLayout.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
class HostileArchiveTest : public testing::Test
{
protected:
    TemporaryHome home;
    // Each test works in its own temporary home, under that home's config folder.
    juce::File archive = home.getConfigFolder().getChildFile ("Log table data archive.xml");

    // Creates the folder so that replaceWithData and the tests' symlink, mkfifo and truncate calls
    // can create the archive.
    void SetUp() override { archive.getParentDirectory().createDirectory(); }

    juce::Array<juce::File> keptAside() const
    {
        // Searches for both files and directories, without following symlinks. A kept-aside FIFO
        // or link is then found as itself, and not as what it points to.
        return archive.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false,
                                                            "Log table data archive.unreadable-*", juce::File::FollowSymlinks::no);
    }

    static std::string bytesOf (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        // Builds the string with an explicit size so that NUL bytes in binary cases compare
        // exactly.
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    /** An archive as the application writes it, with that many rows numbered by latency. */
    static std::string archiveWithRows (int count)
    {
        // Writes a header layout sorted on column 1 descending. The truncation test expects to
        // find this layout again after the rows are salvaged.
        auto text = ResultArchiveFormat::documentStart ("<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"/>", count > 0);

        for (int i = 0; i < count; ++i)
        {
            auto r = makeFullResult();
            // Rows are numbered by their latency, so a test can tell which rows survived and in
            // what order they are.
            r.latencySamples = i;
            r.dateTime = juce::Time ((juce::int64) 1'000'000 * (i + 1));
            text += ResultArchiveFormat::newLine + ResultArchiveFormat::rowText (r);
        }

        return text + ResultArchiveFormat::documentEnd (count > 0);
    }

    // Builds levels of "<a>" followed by as many "</a>". Each level costs 3 + 4 = 7 bytes, which
    // is why the string reserves levels * 7. For example, nested (2) is "<a><a></a></a>".
    static std::string nested (int levels)
    {
        std::string s;
        s.reserve ((size_t) levels * 7);
        for (int i = 0; i < levels; ++i)
            s += "<a>";
        for (int i = 0; i < levels; ++i)
            s += "</a>";
        return s;
    }
};
} // namespace

TEST_F (HostileArchiveTest, HostileDocumentsAreKeptAsideAndTheTableStartsEmpty)
{
    // Each entity repeats the one before it ten times. Entity a is 10 characters, so f expands to
    // 10^6 characters, and the eight &f; in the notes would expand to 8,000,000 characters.
    const std::string billionLaughs =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
        "<r><ROWS><ROW notes=\"&f;&f;&f;&f;&f;&f;&f;&f;\"/></ROWS></r>";

    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "processing instruction followed by text", "<a><?x?>b</a>" },
        { "100,000 levels of nesting", nested (100'000) },
        { "entities expanding a billion times", billionLaughs },
        { "an external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r><ROWS><ROW notes=\"&x;\"/></ROWS></r>" },
        { "binary noise", std::string ("\x00\xff\xfe<\x01\x02", 6) },
        { "a note of eleven million characters", "<r><ROWS><ROW notes=\"" + std::string (11'000'000, 'n') + "\"/></ROWS></r>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case overwrites the archive, and the kept-aside copy of the case before it has
        // already been deleted.
        ASSERT_TRUE (archive.replaceWithData (c.bytes.data(), c.bytes.size()));

        {
            // The log capture covers only the construction, so the single expected line is the
            // reader's own report.
            LogCapture log;
            LogTableData data (archive);
            EXPECT_EQ (data.getNumResults(), 0);
            // No header layout is taken from a file that was rejected.
            EXPECT_TRUE (data.headerState.isEmpty());
            ASSERT_EQ (log.getLines().size(), 1);
            EXPECT_TRUE (log.getLines()[0].contains ("could not be read"));
        }

        const auto kept = keptAside();
        ASSERT_EQ (kept.size(), 1);
        EXPECT_EQ (bytesOf (kept[0]), c.bytes);
        // Deletes the copy so that the next case again expects exactly one kept-aside file.
        kept[0].deleteFile();
    }

    // The parser's bound on nesting holds, also inside a row and in an archive read in pieces.
    auto deep = archiveWithRows (3);
    // The search finds the self-closing end of the last of the three rows. Inserting there turns
    // that row into an element with 300 nested levels, which makes the reader stop on depth.
    deep.insert (deep.rfind ("/>\r\n  </ROWS>"), ">" + nested (300) + "</ROW");
    const auto contents = ArchiveReader::readText (deep.data(), deep.size());
    EXPECT_TRUE (contents.damaged);
    EXPECT_TRUE (contents.problem.contains ("depth")) << contents.problem;
    // The two rows before the deep one are still returned.
    EXPECT_EQ (contents.rows.size(), 2u);
}

TEST_F (HostileArchiveTest, TruncatedArchiveKeepsEveryWholeRow)
{
    const auto whole = archiveWithRows (100);

    // Cut inside row 61 (the 61st ROW element), at several places within it.
    auto rowStart = whole.find ("<ROW ");
    for (int i = 0; i < 60; ++i)
        rowStart = whole.find ("<ROW ", rowStart + 1);
    // rowEnd points just past that row's "/>".
    const auto rowEnd = whole.find ("/>", rowStart) + 2;

    // The three cuts fall one byte into the row, 200 bytes into it, and one byte before its end
    // (after "/" but before ">"). Each of them leaves row 61 incomplete, so rows 0 to 59 survive.
    for (const auto cut : { rowStart + 1, rowStart + 200, rowEnd - 1 })
    {
        const auto damaged = whole.substr (0, cut);
        ASSERT_TRUE (archive.replaceWithData (damaged.data(), damaged.size()));

        {
            LogCapture log;
            LogTableData data (archive);
            ASSERT_EQ (data.getNumResults(), 60) << cut;
            // The header layout comes before the rows, so it survives any cut made inside them.
            EXPECT_EQ (data.headerState, "<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"/>");

            for (int i = 0; i < 60; ++i)
                EXPECT_EQ (data.getResult (i)->latencySamples, i);

            ASSERT_EQ (log.getLines().size(), 1);
            // Exactly one log line is written, and it counts the rows that were salvaged.
            EXPECT_TRUE (log.getLines()[0].contains ("60 whole rows")) << log.getLines()[0];
        }

        // The salvaged rows are saved at once, and the damaged file is kept as it was.
        EXPECT_EQ (LogTableData (archive).getNumResults(), 60);
        const auto kept = keptAside();
        ASSERT_EQ (kept.size(), 1);
        EXPECT_EQ (bytesOf (kept[0]), damaged);
        kept[0].deleteFile();
    }
}

TEST_F (HostileArchiveTest, OnlyRegularFilesOfASaneSizeAreRead)
{
    const auto path = archive.getFullPathName().toStdString();

    const struct
    {
        const char* name;
        // Each maker puts something other than a regular archive of sane size at the archive's
        // path.
        std::function<bool()> make;
    } cases[] = {
        { "link to /dev/zero", [&] { return ::symlink ("/dev/zero", path.c_str()) == 0; } },
        { "link to /dev/urandom", [&] { return ::symlink ("/dev/urandom", path.c_str()) == 0; } },
        { "FIFO", [&] { return ::mkfifo (path.c_str(), 0644) == 0; } },
        { "sparse file above the limit", [&] { return archive.create() && ::truncate (path.c_str(), ArchiveReader::maxArchiveBytes + 1) == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.make());
        struct stat before
        {
        };
        // lstat records the inode of the link itself, not of the device it points to.
        ASSERT_EQ (::lstat (path.c_str(), &before), 0);

        {
            LogTableData data (archive);
            EXPECT_EQ (data.getNumResults(), 0);
            // Adding a result makes the table create a real archive in the place of what was moved
            // aside.
            data.addResult (RtlResult());
        }

        // What was there is kept aside as it was (a link as the link), and a real archive took its place.
        const auto kept = keptAside();
        ASSERT_EQ (kept.size(), 1);
        struct stat after
        {
        };
        ASSERT_EQ (::lstat (kept[0].getFullPathName().toRawUTF8(), &after), 0);
        // The same inode shows that the original was renamed aside and not copied.
        EXPECT_EQ (after.st_ino, before.st_ino);
        EXPECT_EQ (LogTableData (archive).getNumResults(), 1);

        ::unlink (kept[0].getFullPathName().toRawUTF8());
        archive.deleteFile();
    }
}

TEST_F (HostileArchiveTest, UnknownAttributesAndElementsOfRowsSurviveRewrites)
{
    auto text = archiveWithRows (2);
    // The search locates the "/>" that closes the second and last row.
    const auto second = text.rfind ("/>\r\n  </ROWS>");
    // Replaces that "/>", turning the row into an element with an unknown attribute (holding an
    // escaped ampersand and a character reference) and an unknown nested element ending in </ROW>.
    text.replace (second, 2, " futureField=\"a &amp; b&#1;\"><probe kind=\"x\">text &lt; more<deeper/></probe></ROW>");
    const auto first = text.find ("/>", text.find ("<ROW "));
    // The first row gets an unknown attribute of its own, inserted before its "/>".
    text.insert (first, " other=\"1\"");
    ASSERT_TRUE (archive.replaceWithData (text.data(), text.size()));

    {
        LogTableData data (archive);
        ASSERT_EQ (data.getNumResults(), 2);
        data.addResult (RtlResult()); // a rewrite
        // By the time this scope ends, the archive on disk has been written again, and the checks
        // below search that text.
        data.setCellText (31, 0, "edited");
    }

    const auto rewritten = bytesOf (archive);
    EXPECT_NE (rewritten.find (" other=\"1\""), std::string::npos);
    EXPECT_NE (rewritten.find (" futureField=\"a &amp; b&#1;\"><probe kind=\"x\">text &lt; more<deeper/></probe></ROW>"),
               std::string::npos)
        << rewritten;

    LogTableData reread (archive);
    EXPECT_EQ (reread.getNumResults(), 3);
    // Reading the rewritten file and producing its text again gives the same text, so the unknown
    // parts are stable across rewrites.
    EXPECT_EQ (reread.createArchiveText().toString(), juce::String::fromUTF8 (rewritten.data(), (int) rewritten.size()));
}

TEST_F (HostileArchiveTest, TheFractionalLatencyRoundTripsThroughOlderAndNewerVersions)
{
    // This version writes the two figures (and the settings a device changed to) after the notes; a version that does not know them
    // keeps them as a row's extra attributes and writes them back after the fields it knows, in
    // the order read: the very same row text, so an archive passes through it unchanged.
    const auto full = makeFullResult();
    // The row text this version writes, which serves as the reference.
    const auto newer = ResultArchiveFormat::rowText (full);

    auto older = full;
    ResultArchiveFormat::RowExtras kept;
    std::vector<std::pair<const char*, juce::String>> known;
    // The older version knows the fields up to the notes; the fractional latency, its uncertainty
    // and the settings a device changed to are all unknown to it.
    auto afterNotes = false;
    // forEachField visits fields in the order they are written. The flag is updated after each
    // field is stored, so "notes" itself goes to the known fields and only the fields after it go
    // to the extras.
    ResultArchiveFormat::forEachField (full, [&] (const char* name, juce::String value) {
        if (afterNotes)
            kept.attributes.emplace_back (name, value);
        else
            known.emplace_back (name, value);
        afterNotes = afterNotes || juce::String (name) == "notes";
    });
    // Four fields follow the notes.
    ASSERT_EQ (kept.attributes.size(), 4u);
    std::string olderText;
    // The row as an older version would write it, with only the fields it knows.
    ResultArchiveFormat::appendElement (olderText, 4, ResultArchiveFormat::rowTag, known, {});
    auto withExtras = known;
    for (auto& [name, value] : kept.attributes)
        withExtras.emplace_back (name.toRawUTF8(), value);
    std::string passedThrough;
    ResultArchiveFormat::appendElement (passedThrough, 4, ResultArchiveFormat::rowTag, withExtras, {});
    // The known fields followed by the extras, in the order they were read, give exactly the newer
    // text. This holds only while the newer fields are written last.
    EXPECT_EQ (passedThrough, newer);

    // An archive of an older version (no such attributes) reads them as unknown; a row that
    // holds them anywhere, even before the fields it follows here, reads them.
    const auto text = ResultArchiveFormat::documentStart ("", true) + ResultArchiveFormat::newLine + olderText
                    + ResultArchiveFormat::newLine + "    <ROW latencyUncertaintySamples=\"0.25\" latencyFractionalSamples=\"12.5\" latencySamples=\"12\"/>"
                    + ResultArchiveFormat::documentEnd (true);
    auto contents = ArchiveReader::readText (text.data(), text.size());
    ASSERT_EQ (contents.rows.size(), 2u);
    // A row without the two figures reads them as -1, and no extras are kept for it.
    EXPECT_EQ (contents.rows[0].result->latencyFractionalSamples, -1.0);
    EXPECT_EQ (contents.rows[0].result->latencyUncertaintySamples, -1.0);
    EXPECT_EQ (contents.rows[0].result->latencySamples, full.latencySamples);
    EXPECT_EQ (contents.rows[0].extras, nullptr);
    EXPECT_EQ (contents.rows[1].result->latencyFractionalSamples, 12.5);
    EXPECT_EQ (contents.rows[1].result->latencyUncertaintySamples, 0.25);
    // The attributes are read even though they appear before latencySamples. Because every
    // attribute is known, the row has no extras.
    EXPECT_EQ (contents.rows[1].extras, nullptr);

    // And the whole row, written and read, gives back both figures exactly.
    const auto again = ResultArchiveFormat::documentStart ("", true) + ResultArchiveFormat::newLine + newer + ResultArchiveFormat::documentEnd (true);
    contents = ArchiveReader::readText (again.data(), again.size());
    ASSERT_EQ (contents.rows.size(), 1u);
    expectSameResult (full, *contents.rows[0].result);
}

TEST_F (HostileArchiveTest, ControlCharactersAndTheReadersOwnMarkersReadBackExactly)
{
    // The array holds control characters 1, 8, 11 and 31, the code points 0xfffe and 0xffff, and
    // runs of 0x10fffd and 0x100001 in repeated and alternating order. The final 0 ends the UTF-32
    // string.
    const juce::juce_wchar characters[] = { 1, 8, 0x0b, 0x1f, 0xfffe, 0xffff, 0x10fffd, 0x10fffd, 0x100001, 0x10fffd, 0x100001, 'x', 0 };
    const juce::String tricky { juce::CharPointer_UTF32 (characters) };

    {
        LogTableData data (archive);
        auto r = makeFullResult();
        r.notes = tricky;
        // A second field is tested with the same characters, so the encoding is checked for more
        // than the notes alone.
        r.deviceName = juce::String ("dev\x01") + tricky;
        data.addResult (r);
    }

    const auto text = bytesOf (archive);
    // The four control characters must be written as decimal character references.
    EXPECT_NE (text.find ("&#1;&#8;&#11;&#31;"), std::string::npos);

    LogTableData reread (archive);
    ASSERT_EQ (reread.getNumResults(), 1);
    EXPECT_EQ (reread.getResult (0)->notes, tricky);
    EXPECT_EQ (reread.getResult (0)->deviceName, juce::String ("dev\x01") + tricky);
    // Nothing was moved aside, which means the archive read without error.
    EXPECT_TRUE (keptAside().isEmpty());
}

TEST (HeaderLayout, StoredNumbersAreClampedAndSaneLayoutsKeptAsWritten)
{
    // The column ids the sanitiser accepts. Columns and sort columns with any other id are dropped
    // or reset.
    const juce::Array<int> ids { 1, 2, 3, 7 };
    const juce::String sane = "<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"><COLUMN id=\"1\" visible=\"1\" width=\"121\"/>"
                              "<COLUMN id=\"7\" visible=\"0\" width=\"20\"/><COLUMN id=\"3\" visible=\"1\" width=\"400\"/></TABLELAYOUT>";

    const struct
    {
        juce::String stored, expected;
    } cases[] = {
        { sane, sane },
        { "<TABLELAYOUT sortedCol=\"3\" sortForwards=\"1\"><COLUMN id=\"1\" visible=\"1\" width=\"2147483647\"/>"
          "<COLUMN id=\"2\" visible=\"1\" width=\"-1\"/><COLUMN id=\"3\" visible=\"0\" width=\"99999999999999999999\"/></TABLELAYOUT>",
          "<TABLELAYOUT sortedCol=\"3\" sortForwards=\"1\"><COLUMN id=\"1\" visible=\"1\" width=\"400\"/>"
          "<COLUMN id=\"2\" visible=\"1\" width=\"20\"/><COLUMN id=\"3\" visible=\"0\" width=\"400\"/></TABLELAYOUT>" },
        { "<TABLELAYOUT sortedCol=\"99\" sortForwards=\"0\"><COLUMN id=\"99\" visible=\"1\" width=\"100\"/>"
          "<COLUMN id=\"2\" visible=\"1\" width=\"100\"/><COLUMN id=\"2\" visible=\"0\" width=\"60\"/></TABLELAYOUT>",
          "<TABLELAYOUT sortedCol=\"0\" sortForwards=\"0\"><COLUMN id=\"2\" visible=\"1\" width=\"100\"/></TABLELAYOUT>" },
        { "<TABLELAYOUT><?x?>b</TABLELAYOUT>", "<TABLELAYOUT sortedCol=\"0\" sortForwards=\"1\"/>" },
        { "<OTHER/>", {} },
        { "<TABLELAYOUT", {} },
        { {}, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HeaderLayout::sanitise (c.stored, ids), c.expected) << c.stored;
}
