#include "ResultTestTools.h"

#include "LogCapture.h"

#include <sys/stat.h>

namespace
{
class LogTableSelectionUndoTest : public testing::Test
{
protected:
    TemporaryHome home;
    juce::File archive = home.getConfigFolder().getChildFile ("Log table data archive.xml");
    std::unique_ptr<LogTableData> data = std::make_unique<LogTableData> (archive);

    /** Two results may share their time: the device name tells them apart in these tests. */
    void add (const juce::String& device, juce::int64 ms, float returnLevel, int latency)
    {
        RtlResult r;
        r.deviceName = device;
        r.dateTime = juce::Time (ms);
        r.returnLevelDb = returnLevel;
        r.latencySamples = latency;
        data->addResult (r);
    }

    juce::String deviceAt (int row) const
    {
        const auto* r = data->getResult (row);
        return r != nullptr ? r->deviceName : juce::String ("<none>");
    }

    juce::String selectedDevice() const { return deviceAt (data->getSelectedRow()); }

    juce::StringArray devices() const
    {
        juce::StringArray d;
        for (int i = 0; i < data->getNumResults(); ++i)
            d.add (deviceAt (i));
        return d;
    }

    juce::StringArray archivedDevices() const
    {
        juce::StringArray d;
        if (auto doc = juce::parseXML (archive))
            if (auto* rows = doc->getChildByName ("ROWS"))
                for (auto* row : rows->getChildIterator())
                    d.add (row->getStringAttribute ("deviceName"));
        return d;
    }

    juce::String archivedHeaderAttribute (const char* name) const
    {
        auto doc = juce::parseXML (archive);
        auto* header = doc != nullptr ? doc->getChildByName ("TABLE_HEADER") : nullptr;
        return header != nullptr ? header->getStringAttribute (name, "<absent>") : juce::String ("<no header>");
    }

    void restart()
    {
        data.reset();
        data = std::make_unique<LogTableData> (archive);
    }

    void addFour()
    {
        // B and C share their time to the millisecond.
        add ("A", 1000, -20.0f, 300);
        add ("B", 2000, -5.0f, 100);
        add ("C", 2000, -12.0f, 400);
        add ("D", 3000, -30.0f, 200);
    }
};
} // namespace

TEST_F (LogTableSelectionUndoTest, SelectionFollowsTheResultThroughSortsAddsDeletesAndRestarts)
{
    addFour();
    data->setSelectedRow (devices().indexOf ("C"));
    ASSERT_EQ (selectedDevice(), "C");

    const auto columnOf = [this] (int id) { return data->indexOfColumnId (id); };

    // Return level, latency, time ascending: C moves to rows 1, 3 and 1 (or 2: it ties with B).
    for (auto [id, forwards] : { std::pair { 20, false }, std::pair { 18, true }, std::pair { 1, true } })
    {
        data->sortResults (columnOf (id), forwards);
        EXPECT_EQ (selectedDevice(), "C") << "sorted by column " << id;
    }

    add ("E", 500, -1.0f, 50); // lands in front of everything, time ascending
    EXPECT_EQ (deviceAt (0), "E");
    EXPECT_EQ (selectedDevice(), "C");

    data->deleteResult (devices().indexOf ("A"));
    EXPECT_EQ (selectedDevice(), "C");

    restart();
    EXPECT_EQ (selectedDevice(), "C");
    EXPECT_EQ (archivedHeaderAttribute ("selectedRow"), juce::String (devices().indexOf ("C")));

    // Deleting the selected result leaves nothing selected, and the archive says so.
    data->deleteResult (data->getSelectedRow());
    EXPECT_FALSE (devices().contains ("C"));
    EXPECT_EQ (data->getSelectedRow(), -1);
    EXPECT_EQ (data->getSelectedId(), 0u);
    EXPECT_EQ (archivedHeaderAttribute ("selectedRow"), "<absent>");
    restart();
    EXPECT_EQ (data->getSelectedRow(), -1);
}

TEST_F (LogTableSelectionUndoTest, EveryResultHasItsOwnIdentifierEvenWithEqualFields)
{
    add ("Same", 1000, -10.0f, 100);
    add ("Same", 1000, -10.0f, 100);
    EXPECT_NE (data->getRowId (0), data->getRowId (1));
    EXPECT_NE (data->getRowId (0), 0u);
    EXPECT_EQ (data->getRowId (2), 0u);
    EXPECT_EQ (data->getRowId (-1), 0u);
    EXPECT_EQ (data->findRow (data->getRowId (1)), 1);
    EXPECT_EQ (data->findRow (0), -1);

    data->setSelectedRow (1);
    const auto chosen = data->getSelectedId();
    data->deleteResult (0);
    EXPECT_EQ (data->getSelectedId(), chosen);
    EXPECT_EQ (data->getSelectedRow(), 0);

    data->setSelectedRow (7); // no such row: nothing selected
    EXPECT_EQ (data->getSelectedRow(), -1);
}

TEST_F (LogTableSelectionUndoTest, UndoBringsBackDeletedRowsAndClearedTablesWithNotesInOrder)
{
    addFour();
    data->sortResults (data->indexOfColumnId (1), true);
    data->setCellText (31, devices().indexOf ("B"), "keep this note");
    const auto fullTable = devices();
    const auto fullArchive = archive.loadFileAsString();

    EXPECT_FALSE (data->canUndo());
    EXPECT_EQ (data->undo(), 0);

    data->setSelectedRow (devices().indexOf ("B"));
    data->deleteResult (data->getSelectedRow());
    data->deleteResult (devices().indexOf ("D"));
    EXPECT_EQ (archivedDevices(), juce::StringArray ("A", "C"));

    data->clearResults();
    EXPECT_EQ (data->getNumResults(), 0);
    EXPECT_TRUE (archivedDevices().isEmpty());
    EXPECT_TRUE (data->canUndo());

    // The last step first: the cleared table, then D, then B with its note and its selection.
    EXPECT_EQ (data->undo(), 2);
    EXPECT_EQ (archivedDevices(), juce::StringArray ("A", "C"));
    EXPECT_EQ (data->getSelectedRow(), -1);

    EXPECT_EQ (data->undo(), 1);
    EXPECT_EQ (devices(), juce::StringArray ("A", "C", "D"));

    EXPECT_EQ (data->undo(), 1);
    EXPECT_FALSE (data->canUndo());
    EXPECT_EQ (selectedDevice(), "B");
    EXPECT_EQ (data->getCellText (devices().indexOf ("B"), data->indexOfColumnId (31)), "keep this note");
    EXPECT_EQ (devices(), fullTable);

    // The very archive of before, but for the selection it now notes.
    EXPECT_EQ (archive.loadFileAsString().replace (" selectedRow=\"1\"", ""), fullArchive);
    EXPECT_EQ (archivedHeaderAttribute ("selectedRow"), "1");
}

TEST_F (LogTableSelectionUndoTest, UndoneRowsTakeTheirPlaceInTheCurrentSortAndKeepWhatTheArchiveHeld)
{
    // A row written by a newer version, with an attribute and content this one does not know.
    archive.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Log_Table_Data_Archive>\n"
                             "<TABLE_HEADER state=\"\"/>\n<ROWS>\n"
                             "<ROW dateTime=\"2023-06-03T14:05:09.123Z\" deviceName=\"Old\" returnLevelDb=\"-3.0\" future=\"x\"><SUB a=\"1\"/></ROW>\n"
                             "</ROWS>\n</Log_Table_Data_Archive>\n");
    restart();
    ASSERT_EQ (devices(), juce::StringArray ("Old"));

    addFour();
    data->sortResults (data->indexOfColumnId (20), false); // return level, loudest first
    const auto row = devices().indexOf ("Old");
    data->deleteResult (row);
    data->sortResults (data->indexOfColumnId (20), true); // quietest first now

    EXPECT_EQ (data->undo(), 1);
    EXPECT_EQ (devices(), juce::StringArray ("D", "A", "C", "B", "Old"));
    const auto text = archive.loadFileAsString();
    EXPECT_TRUE (text.contains ("future=\"x\"")) << text;
    EXPECT_TRUE (text.contains ("<SUB a=\"1\"/>")) << text;
}

TEST_F (LogTableSelectionUndoTest, AnArchiveWithoutSelectionIsWrittenAsBeforeAndOddSelectionsAreIgnored)
{
    addFour();
    EXPECT_FALSE (archive.loadFileAsString().contains ("selectedRow"));

    data->setSelectedRow (2);
    ASSERT_TRUE (data->flushPendingSave());
    EXPECT_TRUE (archive.loadFileAsString().contains ("selectedRow=\"2\""));

    for (auto odd : { "-1", "4", "99999999999", "abc", "1e1", "", " 1" })
    {
        const auto text = archive.loadFileAsString().replace ("selectedRow=\"2\"", "selectedRow=\"" + juce::String (odd) + "\"");
        const auto copy = archive.getSiblingFile ("odd.xml");
        copy.replaceWithText (text);
        LogTableData oddData (copy);
        EXPECT_EQ (oddData.getNumResults(), 4) << odd;
        EXPECT_EQ (oddData.getSelectedRow(), -1) << odd;
    }
}

// Selecting rows with the arrow keys, or dragging a column, makes a change at every step: they
// are written together a moment later, not each one at once, and nothing is lost on the way.
TEST (LogTableDeferredSave, ChangesInQuickSuccessionAreWrittenOnceSoonAfterAndNeverLost)
{
    TemporaryHome home;
    const auto archive = home.getConfigFolder().getChildFile ("Log table data archive.xml");
    const auto inode = [&] {
        struct stat info
        {
        };
        return ::stat (archive.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : (ino_t) 0;
    };
    const auto stored = [&] (int& selected, juce::String& layout) {
        LogTableData reread (archive);
        selected = reread.getSelectedRow();
        layout = reread.headerState;
    };

    auto data = std::make_unique<LogTableData> (archive);
    for (int i = 0; i < 3; ++i)
    {
        auto r = makeFullResult();
        r.dateTime = juce::Time ((juce::int64) 1000 * (i + 1));
        data->addResult (r);
    }

    // Fifty steps: nothing is written at once, one write follows.
    const auto before = inode();
    for (int step = 0; step < 50; ++step)
    {
        data->setSelectedRow (step % 3);
        data->headerState = "<TABLELAYOUT sortedCol=\"1\" sortForwards=\"" + juce::String (step % 2) + "\"/>";
        data->saveSoon();
    }

    EXPECT_EQ (inode(), before);
    EXPECT_TRUE (data->hasPendingSave());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! data->hasPendingSave(); }, 5000));
    EXPECT_NE (inode(), before);

    int selected = -1;
    juce::String layout;
    stored (selected, layout);
    EXPECT_EQ (selected, 49 % 3);
    EXPECT_EQ (layout, "<TABLELAYOUT sortedCol=\"1\" sortForwards=\"1\"/>");

    // Any other save takes a put-off change along at once.
    data->setSelectedRow (0);
    data->setCellText (31, 2, "a note");
    EXPECT_FALSE (data->hasPendingSave());
    stored (selected, layout);
    EXPECT_EQ (selected, 0);

    // A quit before the delay is over still writes it.
    data->setSelectedRow (2);
    data.reset();
    stored (selected, layout);
    EXPECT_EQ (selected, 2);
}
