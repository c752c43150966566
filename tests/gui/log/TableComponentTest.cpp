/*
 * Tests the log table view against its data model, persisted in an XML archive inside a temporary
 * home folder. The fixture's start() destroys the table, then the data (which flushes pending
 * writes), then rebuilds both from the archive, so calling it mid-test stands in for an
 * application restart. Helpers add results with a chosen time, read the header state back from the
 * archive, synthesize double-click mouse events and fetch the Notes cell component. Header
 * notifications and editor key handling arrive as messages, so tests pump the message loop before
 * checking the header, the archive or the editor.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "TemporaryHome.h"
#include "gui/log/EditableTextCustomComponent.h"
#include "gui/log/TableComponent.h"
#include "gui/log/TableHeader.h"

namespace
{
class TableComponentTest : public testing::Test
{
protected:
    TemporaryHome home;
    // Each test gets a fresh temporary home, so the archive starts out missing and the defaults
    // apply.
    juce::File archive = home.getConfigFolder().getChildFile ("Log table data archive.xml");
    std::unique_ptr<LogTableData> data;
    // The table is built on a reference to *data, so the component must be destroyed before the
    // data it shows.
    std::unique_ptr<TableComponent> component;

    void SetUp() override { start(); }

    /** Builds the data and the table from the archive, as the log page does at start. */
    void start()
    {
        // The component goes first because it still refers to the data being destroyed on the next
        // line.
        component.reset();
        data.reset(); // writes what it put off, before the archive is read again
        data = std::make_unique<LogTableData> (archive);
        component = std::make_unique<TableComponent> (*data);
        component->setSize (1000, 400);
        settle();
    }

    /** Lets the header's asynchronous notifications arrive. */
    static void settle() { pumpMessages (30); }

    juce::TableHeaderComponent& header() { return component->getTable().getHeader(); }

    // The time is in milliseconds since the epoch; with the default sort on column 1 the larger
    // value lands in row 0. refreshRows lets the table pick up the new row count before cells are
    // read.
    void add (const juce::String& device, juce::int64 ms)
    {
        RtlResult r;
        r.deviceName = device;
        r.dateTime = juce::Time (ms);
        data->addResult (r);
        component->refreshRows();
    }

    juce::String storedHeaderState() const
    {
        auto document = juce::parseXML (archive);
        auto* element = document != nullptr ? document->getChildByName ("TABLE_HEADER") : nullptr;
        return element != nullptr ? element->getStringAttribute ("state") : juce::String ("<none>");
    }

    // Builds an event at (5, 5) on the target with a click count of 2 and no drag, which serves
    // both the double-click and the single mouseDown calls.
    juce::MouseEvent mouseEvent (juce::Component& target, juce::ModifierKeys mods = {}) const
    {
        const juce::Point<float> p (5.0f, 5.0f);
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, juce::Time::getCurrentTime(), p,
                 juce::Time::getCurrentTime(), 2, false };
    }

    // updateContent makes the table create cell components for the current rows first; column 31
    // is Notes, and a cell of any other type comes back as null.
    TableComponent::EditableTextCustomComponent* notesCell (int row)
    {
        component->getTable().updateContent();
        return dynamic_cast<TableComponent::EditableTextCustomComponent*> (component->getTable().getCellComponent (31, row));
    }
};
} // namespace

TEST_F (TableComponentTest, WithoutArchiveShowsTheDefaultColumnsNewestFirst)
{
    // 19 of the 35 defined columns are visible by default.
    EXPECT_EQ (header().getNumColumns (true), 19);
    EXPECT_EQ (header().getNumColumns (false), 35);
    EXPECT_EQ (header().getSortColumnId(), 1);
    EXPECT_FALSE (header().isSortedForwards());

    for (int id : { 1, 2, 3, 6, 8, 17, 18, 19, 20, 21, 22, 23, 32, 33, 34, 24, 25, 31, 37 })
        EXPECT_TRUE (header().isColumnVisible (id)) << id;

    EXPECT_EQ (header().getColumnName (6), "SR");
    EXPECT_EQ (header().getColumnName (25), "Glitch");
    EXPECT_EQ (header().getColumnName (37), "Ext");

    // The hidden columns are in the header's menu, unticked; the shown ones ticked.
    juce::PopupMenu menu;
    // The id passed is the column the menu was opened on; it does not affect which columns are
    // listed.
    header().addMenuItems (menu, 3);
    std::map<juce::String, bool> ticked;
    // Entries with id 0, such as separators, are skipped so only the column toggles are collected.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID > 0)
            ticked[it.getItem().text] = it.getItem().isTicked;

    for (auto name : { "Meas Type", "Inp Ch", "Bits", "Rep In Lat", "Rep Out Lat", "OSX In Dev Lat", "OSX Out Dev Lat",
                       "OSX In Safety", "OSX Out Safety", "OSX In Buf", "OSX Out Buf", "OSX In StrmLat", "OSX Out StrmLat",
                       "Num Ins", "Num Outs", "Num I/O" })
    {
        ASSERT_EQ (ticked.count (name), 1u) << name;
        EXPECT_FALSE (ticked[name]) << name;
    }

    EXPECT_TRUE (ticked["Device"]);
    EXPECT_TRUE (ticked["Notes"]);

    // The default sort is column 1 descending, so "new" at 2000 ms comes before "old" at 1000 ms.
    add ("old", 1000);
    add ("new", 2000);
    EXPECT_EQ (component->getCellText (3, 0), "new");
}

TEST_F (TableComponentTest, ClickingNotesDoesNotSortButDeviceDoes)
{
    add ("B", 1);
    add ("a", 2);
    // Notes does not sort, so the sort stays on column 1.
    header().columnClicked (31, {});
    settle();
    EXPECT_EQ (header().getSortColumnId(), 1);

    // Clicking a new column sorts it forwards, so "a" ahead of "B" shows the device comparison
    // ignores case.
    header().columnClicked (3, {});
    settle();
    EXPECT_EQ (header().getSortColumnId(), 3);
    EXPECT_EQ (component->getCellText (3, 0), "a");
    // Column id 3 sits at index 2 in the data's column list, and the sort is mirrored there.
    EXPECT_EQ (data->getSortColumnIndex(), 2);
}

TEST_F (TableComponentTest, DoubleClickOnDeviceCellSizesTheColumn)
{
    // Cell text uses 70% of the 18-pixel row height, 12.6 pixels.
    const auto font = component->font.withHeight (18 * 0.7f);
    const auto width = [&] (const juce::String& t) { return juce::roundToInt (std::ceil (font.getStringWidthFloat (t))); };

    add ("USB Interface with a longer name", 1);
    add ("Tiny", 2);
    component->cellDoubleClicked (0, 3, mouseEvent (*component));
    // The fitted width is the widest cell text, rounded up, plus 10 pixels.
    EXPECT_EQ (header().getColumnWidth (3), width ("USB Interface with a longer name") + 10);

    data->clearResults();
    add ("A", 1);
    component->cellDoubleClicked (0, 3, mouseEvent (*component));
    // With only a short name the width falls back to the header title width plus 10, but never
    // below 50.
    EXPECT_EQ (header().getColumnWidth (3), std::max (50, width ("Device") + 10));

    add (juce::String::repeatedString ("Very long name ", 10), 2);
    component->cellDoubleClicked (0, 3, mouseEvent (*component));
    // A name of 150 characters would be far wider, so the width is capped at 400.
    EXPECT_EQ (header().getColumnWidth (3), 400);
}

TEST_F (TableComponentTest, NotesAreEditedByDoubleClickAndReturnAndSurviveARestart)
{
    add ("first", 1);
    add ("second", 2);

    auto* cell = notesCell (1);
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ (cell->getTooltip(), "User notes/comments (double-click to edit)");

    static_cast<juce::Component*> (cell)->mouseDoubleClick (mouseEvent (*cell));
    auto* editor = cell->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // dontSendNotification keeps the text unsaved until Return commits it.
    editor->setText ("Rear panel, \"line\" input", juce::dontSendNotification);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle(); // the editor reports Return and Escape through a message
    EXPECT_EQ (cell->getCurrentTextEditor(), nullptr);
    EXPECT_EQ (data->getResult (1)->notes, "Rear panel, \"line\" input");
    // A second LogTableData read straight from the archive shows the note was written as soon as
    // it was committed.
    EXPECT_EQ (LogTableData (archive).getResult (1)->notes, "Rear panel, \"line\" input");

    // Escape leaves the note as it was.
    cell = notesCell (1);
    static_cast<juce::Component*> (cell)->mouseDoubleClick (mouseEvent (*cell));
    ASSERT_NE (cell->getCurrentTextEditor(), nullptr);
    cell->getCurrentTextEditor()->setText ("discarded", juce::dontSendNotification);
    cell->getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    settle();
    EXPECT_EQ (cell->getCurrentTextEditor(), nullptr);
    EXPECT_EQ (data->getResult (1)->notes, "Rear panel, \"line\" input");

    // A single click selects the row instead of editing.
    cell->mouseDown (mouseEvent (*cell));
    // mouseDown selects row 1 and opens no editor.
    EXPECT_EQ (component->getTable().getSelectedRow(), 1);
    EXPECT_EQ (cell->getCurrentTextEditor(), nullptr);

    // After the restart the note and the ascending-by-time order (row 1 = "second", row 0 =
    // "first") both come back from the archive.
    start();
    auto* restored = notesCell (1);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getText(), "Rear panel, \"line\" input");
    EXPECT_EQ (component->getCellText (3, 1), "first");
}

TEST_F (TableComponentTest, DeleteKeyRemovesTheSelectedRowWithoutAsking)
{
    for (int i = 1; i <= 4; ++i)
        add ("device " + juce::String (i), i);

    auto& table = component->getTable();
    table.selectRow (2);
    // true means the table consumed the key; zero modal components means no confirmation dialog
    // was shown.
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (table.getNumRows(), 3);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // A fresh read shows the deletion reached the archive immediately.
    LogTableData reread (archive);
    ASSERT_EQ (reread.getNumResults(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_NE (reread.getResult (row)->deviceName, "device 2");

    table.selectRow (0);
    // Backspace deletes the selected row just as Delete does.
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (LogTableData (archive).getNumResults(), 2);
}

TEST_F (TableComponentTest, HeaderChangesRewriteTheArchiveAndComeBackAfterARestart)
{
    // The first notification writes it, a moment later.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return storedHeaderState() == header().toString(); }));

    header().setColumnWidth (2, 177);
    header().setColumnVisible (7, true);
    header().moveColumn (3, 0);
    // Sorting column 20 forwards is also pushed down to the data model.
    header().setSortColumnId (20, true);
    settle();
    const auto layout = header().toString();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return storedHeaderState() == layout; }));
    EXPECT_EQ (data->getSortColumnIndex(), data->indexOfColumnId (20));
    EXPECT_TRUE (data->isSortedForwards());

    // The restart restores width, visibility, order and sort all from the archived header string.
    start();
    EXPECT_EQ (header().toString(), layout);
    EXPECT_EQ (header().getColumnWidth (2), 177);
    EXPECT_EQ (header().getColumnIdOfIndex (0, false), 3);
    EXPECT_EQ (header().getSortColumnId(), 20);
}

TEST_F (TableComponentTest, DefaultsKeepTheOrderButRestoreWidthsVisibilityAndSort)
{
    header().moveColumn (3, 0);
    header().setColumnWidth (1, 300);
    header().setColumnVisible (7, true);
    header().setColumnVisible (20, false);
    header().setSortColumnId (6, true);
    settle();

    // Restarting first proves the reset works on a layout read back from the archive, not only on
    // the live one.
    start();
    ASSERT_EQ (header().getColumnIdOfIndex (0, false), 3);
    // The reset keeps the user's column order but puts widths, visibility and sort back to their
    // defaults.
    component->resetLayout();
    settle();

    EXPECT_EQ (header().getColumnIdOfIndex (0, false), 3);
    EXPECT_EQ (header().getNumColumns (true), 19);
    // Column 1's default width is 121 pixels.
    EXPECT_EQ (header().getColumnWidth (1), 121);
    for (int id : { 7, 5, 26, 28 }) // Bits, Inp Ch, Num Ins, Num I/O: below the 50-pixel minimum
        EXPECT_EQ (header().getColumnWidth (id), 50) << id;
    EXPECT_EQ (header().getSortColumnId(), 1);
    EXPECT_FALSE (header().isSortedForwards());
    // The reset layout is written to the archive too.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return storedHeaderState() == header().toString(); }));
}

TEST_F (TableComponentTest, InvalidLatencyIsPaintedGrey)
{
    // A default-constructed result has an invalid latency.
    RtlResult invalid;
    data->addResult (invalid);
    component->refreshRows();

    // One 57-by-18 cell, the size passed to paintCell below for column 18.
    juce::Image image (juce::Image::ARGB, 57, 18, true);
    {
        juce::Graphics g (image);
        component->paintCell (g, 0, 18, 57, 18, false);
    }

    int grey = 0, black = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 55; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Fully opaque pixels with red and green at 0x80 count as grey text; pure black would
            // mean the value was drawn normally.
            if (c.getAlpha() == 255 && c.getRed() == 0x80 && c.getGreen() == 0x80)
                ++grey;
            if (c.getAlpha() == 255 && c.getRed() == 0 && c.getGreen() == 0)
                ++black;
        }

    EXPECT_GT (grey, 5);
    EXPECT_EQ (black, 0);
    // Column 18 is the measured RTL, while column 11 has no tooltip.
    EXPECT_EQ (component->getCellTooltip (0, 18), "Measured RTL (in samples)");
    EXPECT_EQ (component->getCellTooltip (0, 11), "");
}

TEST_F (TableComponentTest, EveryHeaderShowsItsFullTitleAndDescriptionAndTheMenuHint)
{
    auto* tips = dynamic_cast<TableHeader*> (&header());
    ASSERT_NE (tips, nullptr);
    ASSERT_NE (dynamic_cast<juce::TooltipClient*> (&header()), nullptr); // what the tooltip window looks for

    const auto hint = juce::String ("Right-click header for more columns");
    juce::StringArray seen;

    for (int i = 0; i < data->getNumColumns(); ++i)
    {
        const auto column = data->getColumn (i);
        const auto tip = tips->getTooltipForColumn (column.id);
        // Each tip is the full title on its own line, then the description, then the menu hint.
        EXPECT_TRUE (tip.startsWith (column.title + "\n")) << tip;
        EXPECT_TRUE (tip.contains (column.tooltip)) << tip;
        EXPECT_TRUE (tip.endsWith (hint)) << tip;
        seen.addIfNotAlreadyThere (tip);

        // The specified short titles and widths stay.
        EXPECT_EQ (header().getColumnName (column.id), column.shortTitle);
    }

    // Every column's tip is distinct, which the three similarly named Device columns rely on.
    EXPECT_EQ (seen.size(), data->getNumColumns()); // the three "Device ..." columns read apart
    EXPECT_TRUE (tips->getTooltipForColumn (32).contains ("Device Restarted"));
    EXPECT_TRUE (tips->getTooltipForColumn (22).startsWith ("Correlation Factor"));
    // Id 0 means no column, as right of the last one, and gets the hint alone.
    EXPECT_EQ (tips->getTooltipForColumn (0), hint); // right of the last column

    // The menu still offers the table's auto-size entries before the columns.
    juce::PopupMenu menu;
    tips->addMenuItems (menu, 3);
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (it.getItem().text);
    // The table's two auto-size entries stay ahead of the column toggles.
    EXPECT_EQ (items[0], "Auto-size this column");
    EXPECT_EQ (items[1], "Auto-size all columns");
    EXPECT_TRUE (items.contains ("Meas RTL"));

    // Narrowing column 3 first makes the auto-size visibly change its width.
    header().setColumnWidth (3, 60);
    tips->reactToMenuItem (0xf836743, 3);
    EXPECT_EQ (header().getColumnWidth (3), component->getColumnAutoSizeWidth (3));
}
