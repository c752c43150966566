#include "ResultTestTools.h"

#include "LogCapture.h"
#include "results/archive/ResultArchiveFormat.h"

// A year of monitoring once a minute: an archive far past the XML parser's ten-million-byte limit
// on unparsed input, in the layout the application writes, reads back whole at every start.
TEST (LargeArchive, AHundredThousandRowsReadBackWholeAtEveryStart)
{
    TemporaryHome home;
    const auto archive = home.getConfigFolder().getChildFile ("Log table data archive.xml");
    constexpr int rows = 100'000;

    {
        auto r = makeFullResult();
        r.notes = "Loop-back cable through the stage box, channel 1 to 2";
        auto text = ResultArchiveFormat::documentStart ("<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"/>", true);
        text.reserve ((size_t) rows * 900);

        for (int i = 0; i < rows; ++i)
        {
            r.dateTime = juce::Time (1'600'000'000'000LL + (juce::int64) i * 60'000);
            r.latencySamples = i;
            text += ResultArchiveFormat::newLine + ResultArchiveFormat::rowText (r);
        }

        text += ResultArchiveFormat::documentEnd (true);
        archive.getParentDirectory().createDirectory();
        ASSERT_TRUE (archive.replaceWithData (text.data(), text.size()));
    }

    ASSERT_GT (archive.getSize(), 50'000'000);
    const auto keptAside = [&] {
        return archive.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*unreadable*").size();
    };

    for (int start = 1; start <= 2; ++start)
    {
        SCOPED_TRACE ("start " + juce::String (start));
        LogCapture log;
        LogTableData data (archive);

        ASSERT_EQ (data.getNumResults(), rows);
        EXPECT_EQ (data.getResult (0)->latencySamples, 0); // in the order stored
        EXPECT_EQ (data.getResult (rows - 1)->latencySamples, rows - 1);
        EXPECT_EQ (data.headerState, "<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"/>");
        EXPECT_EQ (keptAside(), 0);
        EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");

        // A change rewrites it in the same layout: the next start reads that.
        data.setCellText (31, 0, "start " + juce::String (start));
        ASSERT_TRUE (data.getLastSaveError().isEmpty());
    }

    EXPECT_EQ (LogTableData (archive).getResult (0)->notes, "start 2");
}
