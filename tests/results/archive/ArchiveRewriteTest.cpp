#include "ResultTestTools.h"

#include "results/archive/ArchiveReader.h"

#include <cstdlib>
#include <ctime>

namespace
{
/** Sets the process's time zone for the lifetime of the object. */
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone (const char* zone)
    {
        if (const auto* previous = std::getenv ("TZ"))
            saved = previous;

        hadZone = std::getenv ("TZ") != nullptr;
        ::setenv ("TZ", zone, 1);
        ::tzset();
    }

    ~ScopedTimeZone()
    {
        if (hadZone)
            ::setenv ("TZ", saved.c_str(), 1);
        else
            ::unsetenv ("TZ");

        ::tzset();
    }

private:
    bool hadZone = false;
    std::string saved;
};

std::string bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** A hostile archive, and a piece of the text that its first rewrite must hold. */
struct RewriteCase
{
    const char* name;
    const char* archive;
    const char* rewritten;
};

const RewriteCase rewriteCases[] {
    // Text in a row's unknown content with a character XML forbids, or with the reader's own
    // escape character: libxml2 hands each character reference over on its own, and the two
    // that carry such a character were decoded apart.
    { "ForbiddenCharacterInTheTextOfARow",
      "<Log_Table_Data_Archive><ROWS><ROW>a&#1;b</ROW></ROWS></Log_Table_Data_Archive>",
      ">a&#1;b</ROW>" },
    { "EscapeCharacterInTheTextOfARow",
      "<Log_Table_Data_Archive><ROWS><ROW>&#1114109;</ROW></ROWS></Log_Table_Data_Archive>",
      ">&#1114109;</ROW>" },
    // As the fuzz target found it: a file cut short, its ROWS holding an element of another name.
    { "CutShortWithAForbiddenCharacterInAText", "<v><ROWS><RO>&#1;</RO>", ">&#1;</ROW>" },
    // A ROWS inside ROWS is a row; what it holds is kept as that row's content.
    { "RowsInsideRows",
      "<Log_Table_Data_Archive><ROWS><ROWS notes=\"n&#1;\"><ROW notes=\"&#2;\" b:c=\"&#3;\"/>&#4;</ROWS></ROWS>"
      "</Log_Table_Data_Archive>",
      "><ROW notes=\"&#2;\" b:c=\"&#3;\"/>&#4;</ROW>" },
    // Namespace declarations were taken as libxml2 handed them over, the reader's markers included.
    { "ForbiddenCharacterInANamespaceOfARow",
      "<Log_Table_Data_Archive><ROWS><ROW xmlns:a=\"&#1;\"/></ROWS></Log_Table_Data_Archive>",
      " xmlns:a=\"&#1;\"/>" },
    { "ForbiddenCharacterInANamespaceInsideARow",
      "<Log_Table_Data_Archive><ROWS><ROW><x xmlns=\"&#2;\"/></ROW></ROWS></Log_Table_Data_Archive>",
      "><x xmlns=\"&#2;\"/></ROW>" },
    // A CDATA section holds no references: its text is what the document said.
    { "ReferencesInACdataSection",
      "<Log_Table_Data_Archive><ROWS><ROW><![CDATA[&#1; &#1114109;]]></ROW></ROWS></Log_Table_Data_Archive>",
      ">&amp;#1; &amp;#1114109;</ROW>" },
    // Dates the framework reads but the archive cannot write back as the same text (years
    // outside 1 to 9999, or the year 0, which the framework computes a day off) read as a
    // missing date does.
    { "DatePastTheLastFourDigitYear",
      "<Log_Table_Data_Archive><ROWS><ROW dateTime=\"9999-99-99T99:99:99.999Z\"/></ROWS></Log_Table_Data_Archive>",
      " dateTime=\"1970-01-01T00:00:00.000Z\"" },
    { "DateBeforeTheFirstYear",
      "<Log_Table_Data_Archive><ROWS><ROW dateTime=\"0000-00-00T00:00:00.000Z\"/></ROWS></Log_Table_Data_Archive>",
      " dateTime=\"1970-01-01T00:00:00.000Z\"" },
    { "DateInTheYearZero",
      "<Log_Table_Data_Archive><ROWS><ROW dateTime=\"0001-01-01T00:00:00.000+14:00\"/></ROWS></Log_Table_Data_Archive>",
      " dateTime=\"1970-01-01T00:00:00.000Z\"" },
    { "DatesAtTheEndsOfTheYearsAreKept",
      "<Log_Table_Data_Archive><ROWS><ROW dateTime=\"9999-12-31T23:59:59.999Z\"/><ROW dateTime=\"0001-01-01T00:00:00.000Z\"/>"
      "</ROWS></Log_Table_Data_Archive>",
      " dateTime=\"9999-12-31T23:59:59.999Z\"" },
};

/** Named in test listings by its name (its fields are pointers). */
void PrintTo (const RewriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class ArchiveRewrite : public testing::TestWithParam<RewriteCase>
{
protected:
    TemporaryHome home;
    juce::File archive = home.getConfigFolder().getChildFile ("Log table data archive.xml");
    ScopedTimeZone utc { "UTC" };

    void SetUp() override { archive.getParentDirectory().createDirectory(); }

    /** Reads the archive and writes it again; returns what was written. */
    std::string rewrite()
    {
        LogTableData data (archive);
        EXPECT_TRUE (data.saveArchive()) << data.getLastSaveError();
        return bytesOf (archive);
    }
};
} // namespace

// A hostile archive is read into the form the archive writes: rewritten once, it is read back
// as the very same table, and every rewrite after gives the same text.
TEST_P (ArchiveRewrite, TheFirstRewriteIsTheLast)
{
    const std::string text = GetParam().archive;
    ASSERT_TRUE (archive.replaceWithData (text.data(), text.size()));

    const auto first = rewrite();
    EXPECT_NE (first.find (GetParam().rewritten), std::string::npos) << first;

    const auto second = rewrite();
    EXPECT_EQ (second, first);
    EXPECT_EQ (rewrite(), second);
}

INSTANTIATE_TEST_SUITE_P (Hostile, ArchiveRewrite, testing::ValuesIn (rewriteCases),
                          [] (const testing::TestParamInfo<RewriteCase>& paramInfo) { return std::string (paramInfo.param.name); });

// Where the local time is offset from UTC by minutes and seconds (a zone's local mean time
// before it took a standard time), or counts leap seconds, the offset cannot be written as the
// archive writes it: such a date is written in UTC, and reads back as the same instant.
TEST (ArchiveDates, AnOffsetThatIsNotWholeMinutesIsWrittenInUtc)
{
    struct Zone
    {
        const char* zone;
        juce::int64 millis;
        const char* text;
    };

    const Zone zones[] {
        { "Europe/Amsterdam", -2'208'988'800'000LL, "1900-01-01T00:00:00.000Z" }, // 00:19:32 ahead of UTC then
        { "right/UTC", 1'685'793'909'123LL, "2023-06-03T12:05:09.123Z" },
        { "Europe/Amsterdam", 1'685'793'909'123LL, "2023-06-03T14:05:09.123+02:00" }, // a whole-minute offset, as before
    };

    for (const auto& z : zones)
    {
        SCOPED_TRACE (z.zone);

        if (! juce::File ("/usr/share/zoneinfo").getChildFile (z.zone).existsAsFile())
            GTEST_SKIP() << "no time zone data for " << z.zone;

        ScopedTimeZone zone (z.zone);
        RtlResult r;
        r.dateTime = juce::Time (z.millis);
        const auto text = ResultArchiveFormat::documentStart ({}, true) + ResultArchiveFormat::newLine
                        + ResultArchiveFormat::rowText (r) + ResultArchiveFormat::documentEnd (true);
        EXPECT_NE (text.find (std::string (" dateTime=\"") + z.text + "\""), std::string::npos) << text;

        const auto contents = ArchiveReader::readText (text.data(), text.size());
        ASSERT_EQ (contents.rows.size(), 1u);
        EXPECT_EQ (contents.rows[0].result->dateTime.toMilliseconds(), z.millis);
    }
}
