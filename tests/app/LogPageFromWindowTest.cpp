#include <gtest/gtest.h>

#include "AppOnJackServer.h"
#include "TestApplication.h"
#include "X11TestTools.h"

#include <cstdlib>
#include <set>

// As a user would: the real application on a virtual display, on the private JACK server of
// the test run with its first output patched into its first input (a virtual loop-back cable),
// measured three times from the main page with xdotool; the results are then read on the Log
// page, in the archive and in the results file, a note is typed into the table, and after a
// restart the table shows the same rows with the note.
namespace
{
using X11TestTools::waitUntil;

const juce::String mainWindowTitle ("Quorvane");
const juce::String deviceStartLine ("Audio Device about to start or restart");

// Every alert that a result can bring up, with its one "OK" button.
const juce::StringArray alertTitles { "Buffer under/overrun detected", "Device was restarted during test",
                                      "Device was stopped during test", "Device error occurred during test",
                                      "Couldn't reliably detect test signal" };

// The window at zoom 1.0: a 112-pixel header, then the tab component with its one-pixel outline
// and its 30-pixel tab bar at the bottom. The pages start at (1, 113).
constexpr int pageX = 1;
constexpr int pageY = 112 + 1;

// "Measure RTL" on the main page is at (16, 352, 234, 32).
const juce::Point<int> measureButton { pageX + 16 + 234 / 2, pageY + 352 + 32 / 2 };

// The "Log" tab is the second button of the tab bar, about 60 pixels wide; its centre, measured
// from the window's bottom edge.
constexpr int logTabX = 91;
constexpr int logTabFromBottom = 15;

// The log table sits at (8, 8) of the page inside a one-pixel outline, under its 28-pixel header;
// its rows are 18 pixels high.
constexpr int tableInnerX = pageX + 8 + 1;
constexpr int firstRowY = pageY + 8 + 1 + 28;
constexpr int rowHeight = 18;

// The colours of the rows (none selected) and of the table's empty part.
const juce::Colour evenRow (0xffffffff);
const juce::Colour oddRow (0xffe7e7e7);
const juce::Colour emptyTable (0xffd3d3d3);
const juce::Colour selectedRowColour (0xffadd8e6);

constexpr int notesColumnId = 31;
constexpr int typeColumnId = 2;

/** The text that the user types into the Notes cell of the middle row. */
const juce::String noteText ("loop-back cable, 2nd try");

/** The fields of one line of the results file, quoted texts unquoted. */
juce::StringArray splitCsvLine (const juce::String& line)
{
    juce::StringArray fields;
    juce::String field;
    bool quoted = false;

    for (auto p = line.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quoted)
        {
            if (c == '"' && *p == '"')
            {
                field += '"';
                ++p;
            }
            else if (c == '"')
            {
                quoted = false;
            }
            else
            {
                field += c;
            }
        }
        else if (c == '"')
        {
            quoted = true;
        }
        else if (c == ',')
        {
            fields.add (field.trim());
            field.clear();
        }
        else
        {
            field += c;
        }
    }

    fields.add (field.trim());
    return fields;
}

/** One measurement as the results file records it: its fields by long column title. */
struct CsvRecord
{
    juce::StringPairArray fields { false };

    juce::String operator[] (const juce::String& title) const { return fields[title]; }
    bool flag (const juce::String& title) const { return fields[title] == "True"; }

    bool expectsAlert() const
    {
        return ! flag ("Valid") || flag ("Audio Glitch") || flag ("Device Restarted") || flag ("Device Stopped")
            || flag ("Device Error");
    }
};

/** Quorvane's ports on the test run's JACK server, seen and patched with the JACK tools. */
class JackPatchbay
{
public:
    explicit JackPatchbay (const juce::String& serverName) : server (serverName) {}

    juce::String run (const juce::StringArray& tool) const
    {
        juce::ChildProcess process;
        juce::StringArray arguments { "env", "JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1" };
        arguments.addArray (tool);
        if (! process.start (arguments))
            return {};
        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        return output;
    }

    /** The ports of every client named Quorvane (a second one of that name gets a suffix). */
    std::set<juce::String> quorvanePorts (const juce::String& portName) const
    {
        std::set<juce::String> ports;
        for (auto& line : juce::StringArray::fromLines (run ({ "jack_lsp" })))
            if (line.startsWith ("Quorvane") && line.fromFirstOccurrenceOf (":", false, false) == portName)
                ports.insert (line);
        return ports;
    }

    bool isConnected (const juce::String& from, const juce::String& to) const
    {
        const auto lines = juce::StringArray::fromLines (run ({ "jack_lsp", "-c", from }));
        return lines.contains ("   " + to);
    }

    /** Plugs the cable in unless it is in: after a device restart the ports are new and unpatched.
        The ports' connections to the system ports are left as they are. */
    bool ensureConnected (const juce::String& from, const juce::String& to) const
    {
        if (isConnected (from, to))
            return true;
        run ({ "jack_connect", from, to });
        return isConnected (from, to);
    }

private:
    juce::String server;
};

/** Counts the pixels of an area that are much darker than a table row, that is, text. */
int countTextPixels (const juce::Image& image, juce::Rectangle<int> wanted)
{
    const auto area = wanted.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() < 0.5f)
                ++count;
    return count;
}

class LogPageFromWindow : public AppOnJackServer
{
protected:
    juce::File configFile (const juce::String& name) const { return home.getConfigFolder().getChildFile (name); }
    juce::File debugLog() const { return configFile ("Quorvane application log.txt"); }
    juce::File resultsFile() const { return configFile ("Quorvane measurements log.txt"); }
    juce::File archive() const { return configFile ("Log table data archive.xml"); }

    /** The lines of the results file after its latest CSV header line (written at every start). */
    juce::StringArray resultLinesOfThisRun() const
    {
        juce::StringArray lines;
        lines.addLines (resultsFile().loadFileAsString());
        lines.removeEmptyStrings();

        juce::StringArray after;
        for (auto& line : lines)
        {
            if (line.startsWith ("\"Date/Time\""))
                after.clear();
            else if (line.startsWith ("\""))
                after.add (line);
        }
        return after;
    }

    juce::StringArray csvHeader() const
    {
        juce::StringArray lines;
        lines.addLines (resultsFile().loadFileAsString());
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith ("\"Date/Time\""))
                return splitCsvLine (lines[i]);
        return {};
    }

    CsvRecord parseRecord (const juce::String& line) const
    {
        const auto titles = csvHeader();
        const auto values = splitCsvLine (line);
        CsvRecord record;
        EXPECT_EQ (titles.size(), values.size()) << line;
        for (int i = 0; i < juce::jmin (titles.size(), values.size()); ++i)
            record.fields.set (titles[i], values[i]);
        return record;
    }

    std::unique_ptr<juce::XmlElement> readArchive() const { return juce::parseXML (archive()); }

    /** The rows a start would read, newest first: the archive's, and those its journal adds (a
        new result is appended there; the first line names the archive, each other line is a
        checksum and a row). */
    std::vector<std::unique_ptr<juce::XmlElement>> storedRows() const
    {
        std::vector<std::unique_ptr<juce::XmlElement>> rows;

        if (const auto archiveXml = readArchive())
            if (const auto* list = archiveXml->getChildByName ("ROWS"))
                for (auto* row : list->getChildIterator())
                    rows.push_back (std::make_unique<juce::XmlElement> (*row));

        const auto journal = archive().getSiblingFile (archive().getFileNameWithoutExtension() + ".journal");
        const auto lines = juce::StringArray::fromLines (journal.loadFileAsString());

        for (int i = 1; i < lines.size(); ++i)
            if (auto row = juce::parseXML (lines[i].substring (9)))
                rows.push_back (std::move (row));

        std::stable_sort (rows.begin(), rows.end(), [] (const auto& a, const auto& b) {
            return juce::Time::fromISO8601 (a->getStringAttribute ("dateTime")) > juce::Time::fromISO8601 (b->getStringAttribute ("dateTime"));
        });
        return rows;
    }

    int countDebugLogLines (const juce::String& fragment) const
    {
        int count = 0;
        for (auto& line : juce::StringArray::fromLines (debugLog().loadFileAsString()))
            if (line.contains (fragment))
                ++count;
        return count;
    }

    /** Starts the application in the test's HOME on the test run's JACK server and returns its
        window once the app is ready. Only one Quorvane runs per machine: a second one hands over
        to the first and quits at once, so while another test's instance runs, start again until
        ours stays. */
    unsigned long startApplication()
    {
        const auto giveUp = juce::Time::getMillisecondCounter() + 120000;

        while (juce::Time::getMillisecondCounter() < giveUp)
        {
            const auto devicesOpenedBefore = countDebugLogLines (deviceStartLine);

            app = makeApp();

            if (! app->start())
                return 0;

            // The window is shown and painted first; the device opens after that. Once it has
            // opened, the window that is there stays where the test puts it.
            waitUntil ([&] { return ! app->isRunning() || countDebugLogLines (deviceStartLine) > devicesOpenedBefore; }, 30000);

            if (app->isRunning())
                for (auto window : X11TestTools::findWindowsNamed (mainWindowTitle, app->getProcessId()))
                    if (X11TestTools::getWindowBounds (window).getWidth() >= 840)
                        return window;

            app->kill();
            juce::Thread::sleep (500);
        }
        return 0;
    }

    /** Closes the window as a window manager's close button does and waits for the app to end. */
    bool closeApplication (unsigned long window)
    {
        return app->closeWindowAndWait (window, 20000) && app->getExitCode() == 0;
    }

    /** Finds the ports of the application just started (not there before it started) and patches
        its first output into its first input. */
    bool plugInCable (const std::set<juce::String>& outputsBefore, const std::set<juce::String>& inputsBefore)
    {
        const auto findNew = [] (const std::set<juce::String>& now, const std::set<juce::String>& before) {
            for (auto& port : now)
                if (before.count (port) == 0)
                    return port;
            return juce::String();
        };

        waitUntil ([&] {
            loopOutput = findNew (patchbay.quorvanePorts ("out_1"), outputsBefore);
            loopInput = findNew (patchbay.quorvanePorts ("in_1"), inputsBefore);
            return loopOutput.isNotEmpty() && loopInput.isNotEmpty();
        },
                   20000);

        return loopOutput.isNotEmpty() && loopInput.isNotEmpty() && patchbay.ensureConnected (loopOutput, loopInput);
    }

    /** Clicks "Measure RTL" until the results file has one more line, dismisses the alert that
        comes with a disturbed result (the dummy driver runs without real-time priority and a
        busy machine makes it miss periods), and returns the new line. The page ignores clicks
        until its device is open, and while it measures. */
    juce::String measureOnce (unsigned long window)
    {
        const auto before = resultLinesOfThisRun().size();

        for (int attempt = 0; attempt < 6 && resultLinesOfThisRun().size() == before; ++attempt)
        {
            patchbay.ensureConnected (loopOutput, loopInput);
            ++measureClicks;
            X11TestTools::clickAt (window, measureButton);
            waitUntil ([&] { return resultLinesOfThisRun().size() > before; }, 6000);
        }

        const auto lines = resultLinesOfThisRun();
        if (lines.size() != before + 1)
            return {};

        if (parseRecord (lines[before]).expectsAlert())
        {
            std::vector<unsigned long> alerts;
            waitUntil ([&] {
                for (auto& title : alertTitles)
                    for (auto alert : X11TestTools::findWindowsNamed (title, app->getProcessId()))
                        alerts.push_back (alert);
                return ! alerts.empty();
            },
                       10000);

            for (auto alert : alerts)
            {
                ++alertsDismissed;
                X11TestTools::pressAlertButton (alert);
            }
            waitUntil ([&] {
                for (auto& title : alertTitles)
                    if (! X11TestTools::findWindowsNamed (title, app->getProcessId()).empty())
                        return false;
                return true;
            },
                       5000);
        }

        return lines[before];
    }

    /** The x range of a column in the window, from the header layout that the archive holds. */
    juce::Range<int> columnRange (int columnId) const
    {
        auto archiveXml = readArchive();
        if (archiveXml == nullptr)
            return {};

        const auto* header = archiveXml->getChildByName ("TABLE_HEADER");
        const auto layout = header != nullptr ? juce::parseXML (header->getStringAttribute ("state")) : nullptr;
        if (layout == nullptr)
            return {};

        auto x = tableInnerX;
        for (auto* column : layout->getChildIterator())
        {
            if (column->getIntAttribute ("visible") == 0)
                continue;

            const auto width = column->getIntAttribute ("width");
            if (column->getIntAttribute ("id") == columnId)
                return { x, x + width };
            x += width;
        }
        return {};
    }

    /** The inside of a cell of the table, without its borders and the part that the window cuts off. */
    static juce::Rectangle<int> cellArea (int row, juce::Range<int> column, int windowWidth)
    {
        const juce::Rectangle<int> cell (column.getStart() + 3, firstRowY + row * rowHeight + 2, column.getLength() - 6, rowHeight - 4);
        const auto tableInnerRight = windowWidth - 2 * pageX - 18 + tableInnerX - 2;
        return cell.withRight (juce::jmin (cell.getRight(), tableInnerRight - 2));
    }

    /** The colour of a row's background, taken beside the text of its Type cell ("JACK"). */
    juce::Colour rowBackground (const juce::Image& image, int row) const
    {
        const auto type = columnRange (typeColumnId);
        return image.getPixelAt (type.getEnd() - 6, firstRowY + row * rowHeight + rowHeight / 2);
    }

    /** Opens the Log tab and waits until the table has painted three rows and no fourth. A window
        that has only just appeared may miss the click, so click again if nothing happens; when it
        does not work the last picture of the window is kept for a look. */
    bool openLogPageWithThreeRows (unsigned long window, int selectedRow = -1)
    {
        juce::Image image;
        const auto background = [&] (int row) { return row == selectedRow ? selectedRowColour : row % 2 != 0 ? oddRow
                                                                                                             : evenRow; };
        const auto showsThreeRows = [&] {
            image = X11TestTools::grabWindow (window);
            return image.isValid() && rowBackground (image, 0) == background (0) && rowBackground (image, 1) == background (1)
                && rowBackground (image, 2) == background (2) && rowBackground (image, 3) == emptyTable;
        };

        for (int attempt = 0; attempt < 3; ++attempt)
        {
            ++tabClicks;
            const auto height = X11TestTools::getWindowBounds (window).getHeight();
            X11TestTools::clickAt (window, { logTabX, height - logTabFromBottom });
            X11TestTools::movePointerTo ({ 1279, 1023 });

            if (waitUntil (showsThreeRows, 3000))
                return true;
        }

        const auto picture = shots.getChildFile ("log-page-not-shown.png");
        juce::FileOutputStream out (picture);
        if (out.openedOk() && image.isValid())
        {
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        std::cout << "the window as it was: " << picture.getFullPathName() << std::endl;
        return false;
    }

    juce::File screenshot (unsigned long window, const juce::String& name)
    {
        const auto screen = shots.getChildFile (name + ".png");
        X11TestTools::takeScreenshot (screen);
        X11TestTools::takeWindowScreenshot (window, shots.getChildFile (name + "-window.png"));
        std::cout << "screenshot: " << screen.getFullPathName() << std::endl;
        return screen;
    }

    JackPatchbay patchbay { server };
    std::unique_ptr<AppProcess> app;
    juce::String loopOutput, loopInput;
    int alertsDismissed = 0, measureClicks = 0, tabClicks = 0;
};

TEST_F (LogPageFromWindow, ThreeMeasurementsBecomeThreeRowsThatComeBackWithTheirNoteAfterARestart)
{
    // Start, and make the window as wide as the screen so that the Notes column shows.
    const auto outputsBefore = patchbay.quorvanePorts ("out_1");
    const auto inputsBefore = patchbay.quorvanePorts ("in_1");

    auto window = startApplication();
    ASSERT_NE (window, 0ul) << debugLog().loadFileAsString();
    ASSERT_TRUE (X11TestTools::setWindowBounds (window, { 0, 0, 1280, 640 }));
    ASSERT_TRUE (plugInCable (outputsBefore, inputsBefore)) << patchbay.run ({ "jack_lsp", "-c" });

    // Three measurements from the main page.
    juce::StringArray measured;
    for (int i = 0; i < 3; ++i)
    {
        const auto line = measureOnce (window);
        ASSERT_TRUE (line.isNotEmpty()) << "measurement " << i + 1 << "\n"
                                        << debugLog().loadFileAsString();
        measured.add (line);
    }

    // The results file: the three CSV lines after this start's header line. Undisturbed
    // measurements read one JACK period on the cable.
    ASSERT_EQ (resultLinesOfThisRun().joinIntoString ("\n"), measured.joinIntoString ("\n"));
    std::vector<CsvRecord> records;
    for (auto& line : measured)
        records.push_back (parseRecord (line));

    int undisturbed = 0;
    for (auto& record : records)
    {
        EXPECT_EQ (record["Type"], "JACK");
        if (! record.flag ("Audio Glitch") && ! record.flag ("Device Restarted") && ! record.flag ("Device Stopped")
            && ! record.flag ("Device Error"))
        {
            ++undisturbed;
            EXPECT_TRUE (record.flag ("Valid")) << debugLog().loadFileAsString();
            EXPECT_EQ (record["Measured RTL"], "256");
        }
    }

    // Stored: three rows, newest first, the same measurements.
    {
        const auto rows = storedRows();
        ASSERT_EQ (rows.size(), 3u);

        for (int i = 0; i < 3; ++i)
        {
            const auto* row = rows[(size_t) i].get();
            const auto& record = records[(size_t) (2 - i)];
            SCOPED_TRACE ("archive row " + juce::String (i));
            EXPECT_EQ (row->getTagName(), "ROW");
            EXPECT_EQ (juce::Time::fromISO8601 (row->getStringAttribute ("dateTime")).toString (true, true, true, true), record["Date/Time"]);
            EXPECT_EQ (row->getBoolAttribute ("validMeasurement"), record.flag ("Valid"));
            EXPECT_EQ (row->getBoolAttribute ("xRunOccurred"), record.flag ("Audio Glitch"));
            if (record.flag ("Valid"))
            {
                EXPECT_EQ (row->getStringAttribute ("latencySamples"), record["Measured RTL"]);
            }
            EXPECT_EQ (row->getStringAttribute ("notes"), "");
        }
    }

    // The Log page: three rows.
    ASSERT_TRUE (openLogPageWithThreeRows (window));
    const auto three = screenshot (window, "log-three-measurements");

    // A note in the Notes cell of the middle row: double-click, type, Return.
    const auto notes = columnRange (notesColumnId);
    ASSERT_FALSE (notes.isEmpty());
    ASSERT_LT (notes.getStart() + 40, 1280 - 10) << "the Notes column is off the window";
    X11TestTools::clickAt (window, { notes.getStart() + 40, firstRowY + rowHeight + rowHeight / 2 }, 2);
    X11TestTools::typeText (noteText);
    X11TestTools::pressKey ("Return");

    const auto noteInArchive = [&] {
        const auto archiveXml = readArchive();
        const auto* rows = archiveXml != nullptr ? archiveXml->getChildByName ("ROWS") : nullptr;
        return rows != nullptr && rows->getNumChildElements() == 3
            && rows->getChildElement (0)->getStringAttribute ("notes").isEmpty()
            && rows->getChildElement (1)->getStringAttribute ("notes") == noteText
            && rows->getChildElement (2)->getStringAttribute ("notes").isEmpty();
    };
    ASSERT_TRUE (waitUntil (noteInArchive, 5000)) << archive().loadFileAsString();
    X11TestTools::movePointerTo ({ 1279, 1023 });

    // Close with the window's close button, and start again in the same HOME.
    ASSERT_TRUE (closeApplication (window)) << debugLog().loadFileAsString();
    EXPECT_TRUE (debugLog().loadFileAsString().contains ("Shutting down app"));

    window = startApplication();
    ASSERT_NE (window, 0ul);
    EXPECT_EQ (X11TestTools::getWindowBounds (window).getWidth(), 1280) << "the window keeps its width";

    // The table shows the three rows again, and the middle one carries the note: text in its
    // Notes cell and in no other. It is still selected, as the double-click left it.
    ASSERT_TRUE (openLogPageWithThreeRows (window, 1));
    const auto image = X11TestTools::grabWindow (window);
    const auto afterRestart = screenshot (window, "log-after-restart");
    const auto notesColumn = columnRange (notesColumnId);
    EXPECT_EQ (countTextPixels (image, cellArea (0, notesColumn, image.getWidth())), 0);
    EXPECT_GT (countTextPixels (image, cellArea (1, notesColumn, image.getWidth())), 50);
    EXPECT_EQ (countTextPixels (image, cellArea (2, notesColumn, image.getWidth())), 0);
    EXPECT_TRUE (noteInArchive()) << archive().loadFileAsString();

    // Each start writes a banner and the header line to the results file; the three measurement
    // lines stay in between.
    juce::StringArray resultsLines;
    resultsLines.addLines (resultsFile().loadFileAsString());
    int headerLines = 0, measurementLines = 0;
    for (auto& line : resultsLines)
    {
        if (line.startsWith ("\"Date/Time\""))
            ++headerLines;
        else if (line.startsWith ("\""))
            ++measurementLines;
    }
    EXPECT_EQ (headerLines, 2);
    EXPECT_EQ (measurementLines, 3);
    EXPECT_TRUE (resultLinesOfThisRun().isEmpty());

    // Select the newest row, sort oldest first with a click on the Date/Time header (the row
    // moves from the top to the bottom), press Delete: exactly that measurement leaves the
    // archive, and nothing else is selected. Ctrl+Z brings it back.
    const auto archivedTimes = [&] {
        juce::StringArray times;
        if (const auto archiveXml = readArchive())
            if (const auto* rows = archiveXml->getChildByName ("ROWS"))
                for (auto* row : rows->getChildIterator())
                    times.add (row->getStringAttribute ("dateTime") + "|" + row->getStringAttribute ("notes"));
        return times;
    };
    const auto allThree = archivedTimes();
    ASSERT_EQ (allThree.size(), 3);
    const auto newest = allThree[0];

    const auto type = columnRange (typeColumnId);
    X11TestTools::clickAt (window, { type.getStart() + 10, firstRowY + rowHeight / 2 });
    ASSERT_TRUE (waitUntil ([&] { return archive().loadFileAsString().contains ("selectedRow=\"0\""); }, 5000));

    const auto dateTime = columnRange (1);
    X11TestTools::clickAt (window, { dateTime.getStart() + 20, firstRowY - 14 });
    ASSERT_TRUE (waitUntil ([&] { return archivedTimes() == juce::StringArray (allThree[2], allThree[1], allThree[0]); }, 5000))
        << archive().loadFileAsString();
    EXPECT_TRUE (archive().loadFileAsString().contains ("selectedRow=\"2\"")) << "the selection moved with the row";
    X11TestTools::movePointerTo ({ 1279, 1023 });

    X11TestTools::pressKey ("Delete");
    ASSERT_TRUE (waitUntil ([&] { return archivedTimes() == juce::StringArray (allThree[2], allThree[1]); }, 5000))
        << archive().loadFileAsString();
    EXPECT_FALSE (archive().loadFileAsString().contains ("selectedRow")) << "nothing else became selected";

    // Delete again with nothing selected removes nothing.
    X11TestTools::pressKey ("Delete");
    juce::Thread::sleep (300);
    EXPECT_EQ (archivedTimes(), juce::StringArray (allThree[2], allThree[1]));

    X11TestTools::pressKey ("ctrl+z");
    ASSERT_TRUE (waitUntil ([&] { return archivedTimes() == juce::StringArray (allThree[2], allThree[1], allThree[0]); }, 5000))
        << archive().loadFileAsString();
    EXPECT_TRUE (archivedTimes().contains (newest));
    EXPECT_TRUE (archive().loadFileAsString().contains ("selectedRow=\"2\"")) << "the measurement brought back is selected again";
    const auto undone = screenshot (window, "log-delete-undone");

    ASSERT_TRUE (closeApplication (window)) << debugLog().loadFileAsString();
    EXPECT_TRUE (noteInArchive()) << archive().loadFileAsString();
    std::cout << "after delete and undo: " << undone.getFullPathName() << std::endl;

    std::cout << "undisturbed measurements: " << undisturbed << " of 3, alerts dismissed: " << alertsDismissed
              << ", clicks on Measure RTL: " << measureClicks << ", on the Log tab: " << tabClicks
              << "\nscreenshots: " << three.getFullPathName() << ", " << afterRestart.getFullPathName() << std::endl;
}
} // namespace
