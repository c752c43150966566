/*
 * Drives the log page (LogTab) with its ResultsLog and DesktopOpener inside a temporary home,
 * checking its layout, the results file, the table archive, clipboard text, exports, open actions,
 * confirmation boxes, undo, row selection and the alerts shown when writing or opening fails.
 * Requests to open files go to a recording script named xdg-open that is placed first on PATH, so
 * tests can count and read each request without starting any application. Confirmation boxes are
 * answered by clicking a button on the top modal AlertWindow, and other alerts are captured by
 * replacing the page's showMessage. Tests that make a folder read-only or mount a small disk need
 * root and stop at their assertions without it.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "ScopedTmpfs.h"
#include "TemporaryHome.h"
#include "gui/log/EditableTextCustomComponent.h"
#include "gui/log/LogTab.h"
#include "results/csv/CsvText.h"
#include "results/files/ResultFilePaths.h"

#include <map>
#include <sys/mount.h>

namespace
{
/** A stand-in desktop opener first on PATH: it records its arguments, one per line, after
    their count, so a test sees exactly what the page asked to open. */
class RecordingOpener
{
public:
    // The bin folder and the record file both sit in the given folder, and PATH is saved so the
    // destructor can restore it.
    explicit RecordingOpener (const juce::File& folder)
        : binFolder (folder.getChildFile ("bin")), record (folder.getChildFile ("opened.txt")), previousPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        binFolder.createDirectory();
        const auto script = binFolder.getChildFile ("xdg-open");
        // Each call appends one line holding its argument count and then one line per argument;
        // quoting "$@" keeps a path with spaces or shell characters as a single argument.
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + record.getFullPathName() + "'\n", false, false, "\n");
        script.setExecutePermission (true);
        ::setenv ("PATH", (binFolder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    // Restores the PATH seen at construction, so later tests start any opener from the normal path
    // again.
    ~RecordingOpener() { ::setenv ("PATH", previousPath.toRawUTF8(), 1); }

    /** Waits for the given number of recorded calls and returns the recorded lines. */
    juce::StringArray calls (int expected) const
    {
        // Openers may finish after the open call returns, so messages are pumped until the wanted
        // count is recorded or the 3000 limit runs out; whatever was recorded is returned either
        // way.
        pumpMessagesUntil ([&] { return countCalls() >= expected; }, 3000);
        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }

    int countCalls() const
    {
        // Walks the records: each starts with a count line, so the index jumps over that count
        // plus one. For lines "1", "/a", "2", "/b", "/c" the index goes 0, 2, 5 and the result is
        // 2.
        int n = 0, i = 0;
        const auto lines = juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
        while (i < lines.size() && lines[i].isNotEmpty())
        {
            ++n;
            i += 1 + lines[i].getIntValue();
        }
        return n;
    }

private:
    juce::File binFolder, record;
    juce::String previousPath;
};

class LogTabTest : public testing::Test
{
protected:
    // Declared before opener, because members are built in declaration order and opener is built
    // inside this home.
    TemporaryHome home;
    std::unique_ptr<juce::FileLogger> debugLogger;

    /** The debug log as the application keeps it: a file logger in the application's folder. */
    void openDebugLog()
    {
        // A file logger in the configuration folder, written with a "Quorvane" welcome message
        // when it opens.
        debugLogger = std::make_unique<juce::FileLogger> (home.getConfigFolder().getChildFile ("Quorvane application log.txt"),
                                                          "Quorvane", 0);
        // Routes juce::Logger::writeToLog into that file; TearDown clears the current logger again
        // before the fixture and its logger are destroyed.
        juce::Logger::setCurrentLogger (debugLogger.get());
    }
    RecordingOpener opener { home.getHome() };
    DesktopOpener desktopOpener;
    std::unique_ptr<ResultsLog> results;
    std::unique_ptr<LogTab> page;

    // Paths of the results file and the table archive that the page writes in the configuration
    // folder.
    juce::File resultsFile() const { return home.getConfigFolder().getChildFile ("Quorvane measurements log.txt"); }
    juce::File archive() const { return home.getConfigFolder().getChildFile ("Log table data archive.xml"); }

    void SetUp() override { startPage(); }

    void TearDown() override
    {
        // The page refers to *results, so the page goes first.
        page.reset();
        results.reset();
        juce::Logger::setCurrentLogger (nullptr);
    }

    void startPage()
    {
        // Destroying both and building them again stands for an application restart: the new
        // objects start from what the files on disk hold.
        page.reset();
        results.reset();
        results = std::make_unique<ResultsLog>();
        page = std::make_unique<LogTab> (*results, desktopOpener);
        // Alerts are swallowed, so no modal box blocks a test that does not expect one.
        page->showMessage = [] (juce::MessageBoxIconType, const juce::String&, const juce::String&) {};
        // Lets messages queued by the new page run before the test continues.
        pumpMessages (30);
    }

    static RtlResult result (const juce::String& device, juce::int64 ms)
    {
        // Only device name, time and sample rate are set; every other field keeps its default.
        RtlResult r;
        r.deviceName = device;
        r.dateTime = juce::Time (ms);
        r.sampleRateHz = 48000.0;
        return r;
    }

    static juce::String bytesOf (const juce::File& f)
    {
        // Read as raw bytes, so CRLF line endings stay visible to the comparisons.
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block.toString();
    }

    /** Answers the open confirmation box by clicking the named button, and returns its texts. */
    static juce::StringArray answerConfirmation (const juce::String& buttonText)
    {
        juce::StringArray texts;
        // The open confirmation, if any, is the top modal component; anything else gives an empty
        // list.
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        auto* alert = dynamic_cast<juce::AlertWindow*> (modal);

        if (alert == nullptr)
            return texts;

        texts.add (alert->getName());
        // The description begins with the title and ". ", so only the text after that is kept.
        texts.add (alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false));

        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                // Every button's text is collected in child order, and only the one matching
                // buttonText is clicked.
                texts.add (button->getButtonText());
                if (button->getButtonText() == buttonText)
                    button->triggerClick();
            }

        // Waits until the box has closed, so its result has been acted on when this returns.
        pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        return texts;
    }
};
} // namespace

TEST_F (LogTabTest, LayoutOfAnEightHundredPixelPage)
{
    page->setSize (800, 600);

    // Finds the nth button, counting from zero in child order, whose text matches; nth counts down
    // only on matches, and an empty rectangle means there was none.
    const auto boundsOf = [&] (const juce::String& text, int nth) -> juce::Rectangle<int> {
        for (auto* child : page->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == text && nth-- == 0)
                    return button->getBounds();
        return {};
    };

    EXPECT_EQ (boundsOf ("Export", 0), juce::Rectangle<int> (712, 548, 64, 24));
    EXPECT_EQ (boundsOf ("Defaults", 0), juce::Rectangle<int> (496, 548, 64, 24));
    EXPECT_EQ (boundsOf ("Open", 0), juce::Rectangle<int> (24, 548, 64, 24));
    EXPECT_EQ (boundsOf ("Open", 1), juce::Rectangle<int> (392, 548, 64, 24));
    EXPECT_EQ (boundsOf ("Open", 2), juce::Rectangle<int> (208, 548, 64, 24));
    // For an 800 by 600 page the table fills the top, above the row of buttons starting at y 548.
    EXPECT_EQ (page->getTableComponent().getBounds(), juce::Rectangle<int> (8, 8, 782, 507));
    EXPECT_EQ (page->getTableComponent().getName(), "new component");

    int groups = 0;
    for (auto* child : page->getChildren())
        if (auto* g = dynamic_cast<juce::GroupComponent*> (child))
        {
            ++groups;
            // Both start true, so reading false proves the group does not take mouse clicks.
            bool self = true, children = true;
            g->getInterceptsMouseClicks (self, children);
            EXPECT_FALSE (self);
            if (g->getName() == "logTableGroup")
            {
                EXPECT_EQ (g->getText(), "Log Table");
                EXPECT_EQ (g->getBounds(), juce::Rectangle<int> (480, 524, 312, 64));
            }
        }
    EXPECT_EQ (groups, 4);
}

TEST_F (LogTabTest, EveryStartWritesBannerAndHeaderAndEveryResultALine)
{
    // The table shows the new row at once, with no messages pumped.
    results->addResult (result ("First box", 1000));
    EXPECT_EQ (page->getTableComponent().getTable().getNumRows(), 1);
    // The restarted page writes its banner and header again into the same results file.
    startPage();
    results->addResult (result ("Second box", 2000));

    const auto text = bytesOf (resultsFile());
    const auto header = CsvText::header (createResultColumnCatalogue());
    // The file starts with CRLF and a row of 58 asterisks, followed by the banner line holding the
    // product name and version.
    EXPECT_EQ (text.upToFirstOccurrenceOf ("\r\nQuorvane 1.0.7", false, false), "\r\n" + juce::String::repeatedString ("*", 58));
    // Splitting on "\n" alone keeps the "\r", so finding header plus "\r" at index 5 shows the
    // file uses CRLF endings.
    EXPECT_EQ (juce::StringArray::fromTokens (text, "\n", "").indexOf (header + "\r"), 5);

    juce::StringArray lines;
    lines.addLines (text);
    EXPECT_EQ (lines.indexOf (header), 5);
    EXPECT_EQ (lines.indexOf (header, false, 6), 12);
    EXPECT_TRUE (lines[6].contains ("\"First box\""));
    EXPECT_TRUE (lines[13].contains ("\"Second box\""));

    // The page reads the archive back: both rows, newest first.
    EXPECT_EQ (page->getTableData().getNumResults(), 2);
    // Column 3 holds the device name, and row 0 is the newest result.
    EXPECT_EQ (page->getTableComponent().getCellText (3, 0), "Second box");
}

TEST_F (LogTabTest, CopyPutsTheCsvTextOnTheXClipboard)
{
    // A device name with quotes and a comma checks CSV quoting: the field is enclosed in quotes
    // and inner quotes are doubled.
    results->addResult (result ("Box \"A\", left", 1000));
    page->copyTableToClipboard();

    // In the running application the button's repaint sends the pending ownership request to
    // the X server; here a round trip to the server does it.
    juce::ignoreUnused (juce::Desktop::getInstance().getMousePosition());

    juce::ChildProcess xclip;
    // Needs an X server and xclip; xclip prints the clipboard contents to its standard output.
    ASSERT_TRUE (xclip.start (juce::StringArray { "xclip", "-o", "-selection", "clipboard" }));
    // The clipboard owner is this process: keep its message loop answering while xclip reads.
    pumpMessagesUntil ([&] { return ! xclip.isRunning(); }, 5000);
    const auto pasted = xclip.readAllProcessOutput();
    // The pasted text equals the page's CSV text exactly.
    EXPECT_EQ (pasted, page->getTableData().getCsvText());
    EXPECT_TRUE (pasted.contains ("\"Box \"\"A\"\", left\""));
}

TEST_F (LogTabTest, ExportWritesTheDatedFileAndOpensItAndASecondExportOfThatMinuteANewOne)
{
    // Both exports must fall into one minute.
    while (juce::Time::getCurrentTime().getSeconds() >= 55)
        juce::Thread::sleep (500);

    // An export of the empty table holds the header line alone.
    page->exportTable(); // empty table: the header line alone
    // Works out the export name again from the current time, which is still in the same minute
    // thanks to the wait above.
    const auto file = ResultFilePaths::getExportFile (juce::Time::getCurrentTime());
    EXPECT_EQ (file.getParentDirectory(), home.getConfigFolder());
    EXPECT_TRUE (file.getFileName().matchesWildcard ("Quorvane Results ????????_????.csv", false));
    EXPECT_EQ (bytesOf (file), CsvText::header (createResultColumnCatalogue()));

    // The first export stays as it was; the second goes beside it.
    results->addResult (result ("One", 1));
    results->addResult (result ("Two", 2));
    page->exportTable();
    // A second export in the same minute gets " (2)" before the extension instead of replacing the
    // first.
    const auto second = file.getSiblingFile (file.getFileNameWithoutExtension() + " (2).csv");
    EXPECT_EQ (bytesOf (file), CsvText::header (createResultColumnCatalogue()));
    // Exported files use CRLF line endings, unlike the in-memory CSV text.
    EXPECT_EQ (bytesOf (second), page->getTableData().getCsvText().replace ("\n", "\r\n"));
    EXPECT_EQ (home.getConfigFolder().findChildFiles (juce::File::findFiles, false, "*.csv").size(), 2);

    // Each export opened once (the two openers run side by side: either may record first).
    const auto calls = opener.calls (2);
    // Two records of one argument each make four lines: "1" and a path, twice.
    EXPECT_EQ (calls.size(), 4) << calls.joinIntoString ("\n");
    EXPECT_TRUE (calls.contains (file.getFullPathName())) << calls.joinIntoString ("\n");
    EXPECT_TRUE (calls.contains (second.getFullPathName())) << calls.joinIntoString ("\n");
}

TEST_F (LogTabTest, OpenActionsPassThePathAsOneArgumentAndSkipMissingFiles)
{
    // The debug log must exist first: the open actions hand only existing files and folders to the
    // opener.
    openDebugLog();
    const auto debugLog = LogTab::getDebugLogFile();
    ASSERT_TRUE (debugLog.existsAsFile());

    page->openResultsFile();
    page->openLogFolder();
    page->openDebugLog();

    // A name a shell would act on, and an executable file: both only opened.
    const auto marker = home.getHome().getChildFile ("ran");
    // A name with command substitution, backticks and quotes, which would run touch if it went
    // through a shell, and an executable body that would touch the marker if the file were run.
    const auto odd = home.getHome().getChildFile ("odd $(touch ran); `touch ran` 'x'.sh");
    odd.replaceWithText ("#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n", false, false, "\n");
    odd.setExecutePermission (true);
    EXPECT_TRUE (desktopOpener.open (odd));

    // The openers run side by side, so their records may come in any order.
    auto calls = opener.calls (4);
    // Sorting both lists compares the records without depending on the order the openers finished
    // in.
    calls.sort (false);
    juce::StringArray expected ("1", "1", "1", "1", resultsFile().getFullPathName(), home.getConfigFolder().getFullPathName(),
                                debugLog.getFullPathName(), odd.getFullPathName());
    expected.sort (false);
    EXPECT_EQ (calls.joinIntoString ("|"), expected.joinIntoString ("|"));
    // No marker file means neither the file name nor the script was run.
    EXPECT_FALSE (marker.exists());

    // Missing files and folders are not handed to the opener.
    resultsFile().deleteFile();
    page->openResultsFile();
    EXPECT_FALSE (desktopOpener.open (home.getHome().getChildFile ("missing folder")));
    pumpMessages (200);
    // Still the four earlier records after the wait, so neither missing target was handed to the
    // opener.
    EXPECT_EQ (opener.countCalls(), 4);
}

TEST_F (LogTabTest, ClearTableAsksFirst)
{
    results->addResult (result ("Kept", 1));
    // A column width that differs from the default, to check that clearing the table keeps the
    // header state in the archive.
    page->getTableComponent().getTable().getHeader().setColumnWidth (3, 222);
    pumpMessages (30);
    const auto resultsBefore = bytesOf (resultsFile());

    page->clearTable();
    const auto texts = answerConfirmation ("Cancel");
    EXPECT_EQ (texts, juce::StringArray ("Do you really want to clear the log table?",
                                         "This will remove your entire history of measurements from the log table. This does not affect the results file.",
                                         "OK", "Cancel"));
    EXPECT_EQ (page->getTableData().getNumResults(), 1);

    page->clearTable();
    answerConfirmation ("OK");
    EXPECT_EQ (page->getTableData().getNumResults(), 0);
    EXPECT_EQ (page->getTableComponent().getTable().getNumRows(), 0);
    // Clearing the table leaves the results file byte for byte as it was.
    EXPECT_EQ (bytesOf (resultsFile()), resultsBefore);

    auto document = juce::parseXML (archive());
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->getChildByName ("TABLE_HEADER")->getStringAttribute ("state").contains ("width=\"222\""));
    // The archive still exists, with the header state and an empty ROWS element.
    EXPECT_EQ (document->getChildByName ("ROWS")->getNumChildElements(), 0);
}

TEST_F (LogTabTest, ClearResultsFileAsksFirstAndLaterLinesAppend)
{
    results->addResult (result ("Before", 1));
    const auto before = bytesOf (resultsFile());

    page->clearResultsFile();
    const auto texts = answerConfirmation ("Cancel");
    ASSERT_EQ (texts.size(), 4);
    EXPECT_EQ (texts[0], "Do you really want to clear the measurement results file?");
    EXPECT_EQ (texts[1], "This will remove your entire history of measurements from the log. This does not affect the table above.");
    EXPECT_EQ (bytesOf (resultsFile()), before);

    page->clearResultsFile();
    answerConfirmation ("OK");
    EXPECT_TRUE (resultsFile().existsAsFile());
    // The results file is emptied, not deleted, and the table keeps its row.
    EXPECT_EQ (resultsFile().getSize(), 0);
    EXPECT_EQ (page->getTableData().getNumResults(), 1);

    const auto a = result ("A", 2), b = result ("B", 3);
    results->addResult (a);
    results->addResult (b);
    // After clearing, new results are appended as plain CSV lines, each ended by CRLF, with no
    // banner or header in front.
    EXPECT_EQ (bytesOf (resultsFile()), CsvText::line (createResultColumnCatalogue(), a) + "\r\n" + CsvText::line (createResultColumnCatalogue(), b) + "\r\n");
}

TEST_F (LogTabTest, ClearDebugLogAsksFirstAndTheLoggerKeepsAppending)
{
    openDebugLog();
    const auto debugLog = LogTab::getDebugLogFile();
    juce::Logger::writeToLog ("before clearing");
    const auto before = bytesOf (debugLog);
    ASSERT_TRUE (before.contains ("before clearing"));

    page->clearDebugLog();
    const auto texts = answerConfirmation ("Cancel");
    ASSERT_EQ (texts.size(), 4);
    EXPECT_EQ (texts[0], "Do you really want to clear the application debug log file?");
    EXPECT_EQ (texts[1], "This will remove your entire history of debug information");
    EXPECT_EQ (bytesOf (debugLog), before);

    page->clearDebugLog();
    answerConfirmation ("OK");
    // Cancel left the log as it was; OK empties it to zero bytes.
    EXPECT_EQ (debugLog.getSize(), 0);

    juce::Logger::writeToLog ("after clearing");
    // The logger writes into the same emptied file, and nothing but the new message is added.
    EXPECT_EQ (bytesOf (debugLog), "after clearing\r\n");
}

namespace
{
/** The folder bound onto itself and made read-only for the object's lifetime: a remount, which
    holds for root too. */
class ReadOnlyFolder
{
public:
    // A bind mount is made first and then remounted read-only, since on Linux the read-only flag
    // takes effect on a bind only through a remount; readOnly is true only if both steps
    // succeeded.
    explicit ReadOnlyFolder (const juce::File& f) : folder (f)
    {
        const auto path = folder.getFullPathName().toRawUTF8();
        bound = ::mount (path, path, nullptr, MS_BIND, nullptr) == 0;
        readOnly = bound && ::mount (nullptr, path, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    ~ReadOnlyFolder()
    {
        // Unmounted only if the bind succeeded; MNT_DETACH lets the unmount go through even while
        // files in the folder are still open.
        if (bound)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool isReadOnly() const noexcept { return readOnly; }

private:
    juce::File folder;
    bool bound = false, readOnly = false;
};

// One captured alert, as passed to the page's showMessage.
struct Shown
{
    juce::MessageBoxIconType icon;
    juce::String title, message;
};
} // namespace

TEST_F (LogTabTest, SelectedMeasurementSurvivesSortsNewResultsOtherDeletesAndRestartsThenDeleteAndCtrlZ)
{
    // B and C share a time; the levels and latencies differ, so each sort below gives a distinct
    // order.
    for (auto [device, ms, level] : { std::tuple { "A", 1000, -20.0f }, std::tuple { "B", 2000, -5.0f },
                                      std::tuple { "C", 2000, -12.0f }, std::tuple { "D", 3000, -30.0f } })
    {
        auto r = result (device, ms);
        r.returnLevelDb = level;
        // Gives each row a different latency, e.g. C: 100 + 2000 / 10 - 12 = 288 samples, against
        // 180 for A, 295 for B and 370 for D.
        r.latencySamples = 100 + (int) ms / 10 + (int) level;
        results->addResult (r);
    }

    auto& table = page->getTableComponent();
    auto& list = table.getTable();
    // Finds a device's current row by its name in column 3, or -1 if it is not shown.
    const auto rowOf = [&] (const juce::String& device) {
        for (int row = 0; row < list.getNumRows(); ++row)
            if (table.getCellText (3, row) == device)
                return row;
        return -1;
    };
    const auto selectedDevice = [&] { return table.getCellText (3, list.getSelectedRow()); };

    // A note in column 31 on C, to check later that undo brings the note back with the row.
    page->getTableData().setCellText (31, rowOf ("C"), "the one I chose");
    list.selectRow (rowOf ("C"));
    ASSERT_EQ (selectedDevice(), "C");

    // Sorted as a click on a header sorts: return level, measured latency, device name.
    for (auto [id, forwards] : { std::pair { 20, true }, std::pair { 18, false }, std::pair { 3, false } })
    {
        // Column ids with their direction: return level, measured latency, then device name.
        list.getHeader().setSortColumnId (id, forwards);
        pumpMessages (10);
        EXPECT_EQ (selectedDevice(), "C") << "sorted by column " << id;
        EXPECT_EQ (list.getNumSelectedRows(), 1);
    }

    // E's earlier time puts it in front of C, which moves C down one row.
    results->addResult (result ("E", 500)); // sorts in front of C
    EXPECT_EQ (selectedDevice(), "C");

    list.selectRow (rowOf ("C"));                    // as it is
    // Deletes A through the data and then refreshes, the same two steps the table takes for a
    // delete.
    page->getTableData().deleteResult (rowOf ("A")); // another row goes, as the table deletes
    table.refreshRows();
    EXPECT_EQ (selectedDevice(), "C");

    // After the restart, the selection of C is read back from what was saved.
    startPage();
    auto& table2 = page->getTableComponent();
    auto& list2 = table2.getTable();
    ASSERT_EQ (list2.getNumSelectedRows(), 1);
    EXPECT_EQ (table2.getCellText (3, list2.getSelectedRow()), "C");

    // Delete removes exactly C: the archive proves it; nothing else is selected by accident.
    EXPECT_TRUE (list2.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    const auto archivedDevices = [this] {
        juce::StringArray d;
        if (auto doc = juce::parseXML (archive()))
            for (auto* row : doc->getChildByName ("ROWS")->getChildIterator())
                d.add (row->getStringAttribute ("deviceName") + ":" + row->getStringAttribute ("notes"));
        d.sort (false);
        return d;
    };
    // The archive now holds B, D and E, each with an empty note, sorted by name.
    EXPECT_EQ (archivedDevices(), juce::StringArray ("B:", "D:", "E:"));
    EXPECT_EQ (list2.getNumSelectedRows(), 0);
    EXPECT_FALSE (list2.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)) && page->getTableData().getNumResults() != 3);
    EXPECT_EQ (page->getTableData().getNumResults(), 3);

    // Ctrl+Z where the user presses it: the table has the focus and passes it up to the page.
    page->addToDesktop (0);
    page->setVisible (true);
    list2.grabKeyboardFocus();
    ASSERT_NE (page->getPeer(), nullptr);
    // On Linux the command modifier is Ctrl, so this is Ctrl+Z sent to the focused list.
    page->getPeer()->handleKeyPress (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    // C is back with its note, and it is selected again.
    EXPECT_EQ (archivedDevices(), juce::StringArray ("B:", "C:the one I chose", "D:", "E:"));
    ASSERT_EQ (list2.getNumSelectedRows(), 1);
    EXPECT_EQ (table2.getCellText (3, list2.getSelectedRow()), "C");
    EXPECT_EQ (table2.getCellText (31, list2.getSelectedRow()), "the one I chose");
    page->removeFromDesktop();
}

TEST_F (LogTabTest, UndoButtonBringsBackAClearedTableAndIsOnlyEnabledWithSomethingToUndo)
{
    juce::TextButton* undo = nullptr;
    for (auto* child : page->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Undo")
            undo = b;
    ASSERT_NE (undo, nullptr);
    // Nothing has been done yet, so there is nothing to undo.
    EXPECT_FALSE (undo->isEnabled());

    // It sits apart from every other control of the page.
    page->setSize (800, 600);
    for (auto* child : page->getChildren())
    {
        // Group boxes are skipped because they surround other controls and may overlap them.
        if (child != undo && dynamic_cast<juce::GroupComponent*> (child) == nullptr)
        {
            EXPECT_FALSE (child->getBounds().intersects (undo->getBounds())) << child->getName();
        }
    }
    EXPECT_TRUE (page->getLocalBounds().contains (undo->getBounds()));

    results->addResult (result ("One", 1));
    results->addResult (result ("Two", 2));
    // Row 0 is the newer result, "Two", which gets the note.
    page->getTableData().setCellText (31, 0, "note two");
    page->clearTable();
    answerConfirmation ("OK");
    EXPECT_EQ (page->getTableData().getNumResults(), 0);
    EXPECT_TRUE (undo->isEnabled());

    undo->triggerClick();
    pumpMessages (10);
    EXPECT_EQ (page->getTableData().getNumResults(), 2);
    EXPECT_EQ (page->getTableComponent().getCellText (3, 0), "Two");
    EXPECT_EQ (page->getTableComponent().getCellText (31, 0), "note two");
    // The restored rows are written back to the archive too.
    EXPECT_EQ (juce::parseXML (archive())->getChildByName ("ROWS")->getNumChildElements(), 2);
    EXPECT_FALSE (undo->isEnabled());
}

TEST_F (LogTabTest, AnOpenerThatFailsIsReportedWithThePlaceOfTheFile)
{
    std::vector<Shown> shown;
    page->showMessage = [&] (juce::MessageBoxIconType icon, const juce::String& t, const juce::String& m) { shown.push_back ({ icon, t, m }); };

    // The stand-in records the call, then fails as the real one does without an application.
    const auto script = home.getHome().getChildFile ("bin/xdg-open");
    // Appends "exit 3" after the recording line, so the call is still recorded and the script then
    // exits with status 3.
    script.replaceWithText (script.loadFileAsString() + "exit 3\n", false, false, "\n");
    script.setExecutePermission (true);

    page->openResultsFile();
    // checkOpeners runs on every pump, which lets the page see that the opener has finished.
    pumpMessagesUntil ([&] { desktopOpener.checkOpeners(); return ! shown.empty(); }, 5000);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (shown[0].title, "File not opened");
    EXPECT_TRUE (shown[0].message.contains ("exit code 3")) << shown[0].message;
    EXPECT_TRUE (shown[0].message.contains ("no application to open it was found")) << shown[0].message;
    EXPECT_TRUE (shown[0].message.contains (resultsFile().getFullPathName())) << shown[0].message;

    // No opener at all: said at once.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", home.getHome().getChildFile ("nothing here").getFullPathName().toRawUTF8(), 1);
    page->openLogFolder();
    ::setenv ("PATH", path.toRawUTF8(), 1);
    // A failure to start is reported synchronously, with no messages pumped.
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[1].title, "Folder not opened");
    EXPECT_TRUE (shown[1].message.contains ("could not be started")) << shown[1].message;
    EXPECT_TRUE (shown[1].message.contains (home.getConfigFolder().getFullPathName())) << shown[1].message;
}

TEST_F (LogTabTest, ExportIntoAReadOnlyFolderIsReportedAndLosesNothingThere)
{
    std::vector<Shown> shown;
    page->showMessage = [&] (juce::MessageBoxIconType icon, const juce::String& t, const juce::String& m) { shown.push_back ({ icon, t, m }); };

    // Waits out the end of a minute, so this export and the read-only one fall in the same minute
    // and share a name stem.
    while (juce::Time::getCurrentTime().getSeconds() >= 55)
        juce::Thread::sleep (500);

    results->addResult (result ("Exported", 1));
    page->exportTable();
    ASSERT_EQ (shown.size(), 1u);
    const auto file = ResultFilePaths::getExportFile (juce::Time::getCurrentTime());
    // A successful export is reported with an information box naming the file.
    EXPECT_EQ (shown[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (shown[0].title, "Table exported");
    EXPECT_TRUE (shown[0].message.contains (file.getFullPathName())) << shown[0].message;
    // Waits until the first export has been opened, so the final count below cannot include a late
    // record of it.
    opener.calls (1);

    // A snapshot of every file and its bytes, to prove the failed export changes nothing.
    std::map<juce::String, juce::String> before;
    for (auto& f : home.getConfigFolder().findChildFiles (juce::File::findFiles, false))
        before[f.getFileName()] = bytesOf (f);

    {
        // The read-only mount ends at the closing brace, before the final check.
        ReadOnlyFolder readOnly (home.getConfigFolder());
        ASSERT_TRUE (readOnly.isReadOnly()) << "a read-only bind mount needs root";

        results->addResult (result ("Not exported", 2));
        shown.clear();
        page->exportTable();
        ASSERT_GE (shown.size(), 1u);
        const auto& alert = shown.back();
        EXPECT_EQ (alert.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (alert.title, "Table not exported");

        // The first export of this minute keeps its name: the second was to go beside it.
        const auto second = file.getSiblingFile (file.getFileNameWithoutExtension() + " (2).csv");
        // The failure names the file the export would have written, the " (2)" file beside the
        // first.
        EXPECT_TRUE (alert.message.contains (second.getFullPathName())) << alert.message;
        EXPECT_TRUE (alert.message.contains ("Read-only file system")) << alert.message;

        std::map<juce::String, juce::String> after;
        for (auto& f : home.getConfigFolder().findChildFiles (juce::File::findFiles, false))
            after[f.getFileName()] = bytesOf (f);
        // No new file and no changed file: the failed export left the folder as it was.
        EXPECT_EQ (after, before);
    }

    // The earlier export was not opened again in place of the one that failed.
    pumpMessages (200);
    // Only the successful export was opened.
    EXPECT_EQ (opener.countCalls(), 1);
}

TEST_F (LogTabTest, AFolderThatFailsAgainAfterItRecoveredIsSaidAgain)
{
    std::vector<Shown> shown;
    page->showMessage = [&] (juce::MessageBoxIconType icon, const juce::String& t, const juce::String& m) { shown.push_back ({ icon, t, m }); };

    // Two rounds: after the folder recovers, a new failure has to be reported again, not kept
    // silent.
    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        shown.clear();

        {
            ReadOnlyFolder readOnly (home.getConfigFolder());
            ASSERT_TRUE (readOnly.isReadOnly()) << "a read-only bind mount needs root";

            // One alert for each file, however many results fail to be written.
            results->addResult (result ("Kept in memory", 10 * round));
            results->addResult (result ("Kept in memory too", 10 * round + 1));
            // Two results fail but only two alerts appear, one for the archive and one for the
            // results file.
            ASSERT_EQ (shown.size(), 2u);
            EXPECT_EQ (shown[0].title, "File not saved");
            EXPECT_TRUE (shown[0].message.contains (archive().getFullPathName())) << shown[0].message;
            EXPECT_EQ (shown[1].title, "File not saved");
            EXPECT_TRUE (shown[1].message.contains (resultsFile().getFullPathName())) << shown[1].message;
        }

        // Writable again: the next result is written to both, and nothing is said.
        shown.clear();
        results->addResult (result ("Written", 10 * round + 2));
        EXPECT_TRUE (shown.empty());
        // Results kept in memory while the folder was read-only are written once it is writable,
        // so the archive holds 3 rows after round one and 6 after round two.
        EXPECT_EQ (LogTableData (archive()).getNumResults(), 3 * round);
    }
}

TEST_F (LogTabTest, ExportOntoAFullDiskSaysSoOpensNothingAndLeavesNoFile)
{
    // The application's folder is a small disk of its own.
    page.reset();
    results.reset();
    // A tmpfs of 512 KiB.
    ScopedTmpfs disk (512 * 1024);
    ASSERT_TRUE (disk.isMounted()) << "mounting a tmpfs needs root";
    // The configuration folder is replaced with a symbolic link to the small disk, so the page's
    // files land there.
    ASSERT_TRUE (home.getConfigFolder().deleteRecursively());
    ASSERT_TRUE (disk.getFolder().createSymbolicLink (home.getConfigFolder(), true));
    // The new page writes its files onto the small disk.
    startPage();

    std::vector<Shown> shown;
    page->showMessage = [&] (juce::MessageBoxIconType icon, const juce::String& t, const juce::String& m) { shown.push_back ({ icon, t, m }); };

    for (int i = 0; i < 100; ++i)
        results->addResult (result ("A device with a long name, number " + juce::String (i), 1000 * i));

    // The CSV text is larger than 20000 characters, far above the 8 KiB left free below, so the
    // export cannot fit.
    ASSERT_GT (page->getTableData().getCsvText().length(), 20'000);
    const auto filler = disk.fillUntilFree (8 * 1024);
    shown.clear();
    page->exportTable();

    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Table not exported");
    EXPECT_TRUE (shown[0].message.contains ("No space left on device")) << shown[0].message;
    // Neither the export file nor a hidden file from a partial write is left behind.
    EXPECT_EQ (disk.getFolder().findChildFiles (juce::File::findFiles, false, "*.csv").size(), 0);
    EXPECT_EQ (disk.getFolder().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
    pumpMessages (200);
    // No export file means nothing is opened.
    EXPECT_EQ (opener.countCalls(), 0);

    // Destroyed here while the disk is still mounted, because the disk is unmounted when this
    // function returns, before TearDown runs.
    page.reset();
    results.reset();
}

TEST_F (LogTabTest, ANoteBeingTypedSurvivesANewResultASortAndAnUndo)
{
    auto& table = page->getTableComponent();
    results->addResult (result ("Older", 1000));
    // Rows go newest first, so Older is row 1.
    results->addResult (result ("Newer", 2000)); // newest first: Older is the second row

    // The open editor, wherever the rows have put it.
    const auto openEditor = [&] (int& row) -> juce::TextEditor* {
        for (row = 0; row < page->getTableData().getNumResults(); ++row)
            if (auto* cell = dynamic_cast<TableComponent::EditableTextCustomComponent*> (table.getTable().getCellComponent (31, row)))
                if (auto* editor = cell->getCurrentTextEditor())
                    return editor;
        row = -1;
        return nullptr;
    };
    const auto deviceAt = [&] (int row) { return table.getCellText (3, row); };

    // Typed at the end, as keys would (without the change message, which makes an editor
    // without keyboard focus close: this page is not on the desktop).
    const auto type = [] (juce::TextEditor& editor, const juce::String& text) {
        // Appends text without sending a change message and puts the caret at the end.
        editor.setText (editor.getText() + text, false);
        editor.moveCaretToEnd();
    };

    // Opens the editor on Older's note, row 1.
    auto* cell = dynamic_cast<TableComponent::EditableTextCustomComponent*> (table.getTable().getCellComponent (31, 1));
    ASSERT_NE (cell, nullptr);
    cell->showEditor();
    ASSERT_NE (cell->getCurrentTextEditor(), nullptr);
    type (*cell->getCurrentTextEditor(), "Typed while");

    // A new result of a series lands on top: the editor moves down with Older's note.
    results->addResult (result ("Newest", 3000));
    pumpMessages (20);
    int row = -1;
    auto* editor = openEditor (row);
    ASSERT_NE (editor, nullptr);
    // Newest took row 0, and the editor moved with Older to its new row.
    EXPECT_EQ (deviceAt (row), "Older");
    EXPECT_EQ (editor->getText(), "Typed while");
    type (*editor, " the series ran,");

    // A sort by device, descending: Older comes first.
    table.sortOrderChanged (3, false);
    pumpMessages (20);
    editor = openEditor (row);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (row, 0);
    EXPECT_EQ (editor->getText(), "Typed while the series ran,");
    type (*editor, " a sort");

    // Another row deleted and brought back.
    table.getTable().selectRow (2);
    ASSERT_TRUE (table.deleteSelectedResult());
    ASSERT_TRUE (page->undo());
    pumpMessages (20);
    editor = openEditor (row);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (deviceAt (row), "Older");
    // The caret is still at the end, so typing goes on where it stopped.
    EXPECT_EQ (editor->getCaretPosition(), editor->getTotalNumChars());
    type (*editor, " and an undo.");

    // Return stores it as Older's note, and nobody else's.
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (30);
    EXPECT_EQ (openEditor (row), nullptr);

    // Only Older's note holds the text; every other row's note is empty.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ (table.getCellText (31, r), deviceAt (r) == "Older" ? "Typed while the series ran, a sort and an undo." : "") << deviceAt (r);

    {
        LogTableData reread (archive());
        for (int r = 0; r < reread.getNumResults(); ++r)
            EXPECT_EQ (reread.getResult (r)->notes, reread.getResult (r)->deviceName == "Older" ? "Typed while the series ran, a sort and an undo." : "");
    }

    // A note being typed when the application quits is kept too.
    cell = dynamic_cast<TableComponent::EditableTextCustomComponent*> (table.getTable().getCellComponent (31, 1));
    ASSERT_NE (cell, nullptr);
    const auto device = deviceAt (1);
    cell->showEditor();
    type (*cell->getCurrentTextEditor(), "Typed at the quit");
    // Destroying the page with the editor open stands for quitting; the archive must still get the
    // typed note, on that device only.
    page.reset();
    results.reset();

    LogTableData reread (archive());
    for (int r = 0; r < reread.getNumResults(); ++r)
        EXPECT_EQ (reread.getResult (r)->notes == "Typed at the quit", reread.getResult (r)->deviceName == device);
}
