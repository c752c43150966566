#include <gtest/gtest.h>

#include "AppOnJackServer.h"
#include "ScopedTmpfs.h"
#include "TestApplication.h"
#include "X11TestTools.h"
#include "results/archive/ResultArchiveFormat.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

// As a user would: the real application on a virtual display, started over archives that a
// damaged disk, a crash or another program could leave, and on a configuration folder that
// stops taking writes. Each time the window must come up, the Log page must open and show what
// could be kept, and the app must close cleanly.
namespace
{
using X11TestTools::waitUntil;

const juce::String mainWindowTitle ("Quorvane");
const juce::String alertTitle ("File not saved");
const juce::String deviceStartLine ("Audio Device about to start or restart");
const juce::String archiveName ("Log table data archive.xml");

// The window at zoom 1.0: a 112-pixel header, then the tab component with its one-pixel outline
// and its 30-pixel tab bar at the bottom. The pages start at (1, 113). The "Log" tab is the
// second button of the tab bar; its centre, measured from the window's bottom edge.
constexpr int pageX = 1;
constexpr int pageY = 112 + 1;
constexpr int logTabX = 91;
constexpr int logTabFromBottom = 15;

// The log table sits at (8, 8) of the page inside a one-pixel outline, under its 28-pixel
// header; its rows are 18 pixels high.
constexpr int tableInnerX = pageX + 8 + 1;
constexpr int headerMiddleY = pageY + 8 + 1 + 14;
constexpr int firstRowY = pageY + 8 + 1 + 28;
constexpr int rowHeight = 18;

const juce::Colour evenRow (0xffffffff);
const juce::Colour oddRow (0xffe7e7e7);
const juce::Colour emptyTable (0xffd3d3d3);

/** The colour that most pixels of a row's middle line have, over the table's first 400 pixels:
    a row's background (text covers only a few), or the table's empty part. */
juce::Colour rowColour (const juce::Image& image, int row)
{
    std::map<juce::uint32, int> counts;
    const auto y = firstRowY + row * rowHeight + rowHeight / 2;
    for (int x = tableInnerX + 2; x < juce::jmin (image.getWidth() - 30, tableInnerX + 400); ++x)
        ++counts[image.getPixelAt (x, y).getARGB()];

    std::pair<juce::uint32, int> most { 0, 0 };
    for (auto& c : counts)
        if (c.second > most.second)
            most = c;
    return juce::Colour (most.first);
}

/** A picture of the table shows that many rows from the top, and then the table's empty part
    (when `rows` is below the number that fits). */
bool showsRows (const juce::Image& image, int rows, int rowsChecked)
{
    if (! image.isValid())
        return false;

    for (int i = 0; i < rowsChecked; ++i)
        if (rowColour (image, i) != (i >= rows ? emptyTable : (i % 2 == 0 ? evenRow : oddRow)))
            return false;
    return true;
}

/** An archive as the application writes it, with that header layout and that many rows
    numbered by latency. */
std::string archiveWithRows (const juce::String& headerState, int count)
{
    auto text = ResultArchiveFormat::documentStart (headerState, count > 0);

    for (int i = 0; i < count; ++i)
    {
        RtlResult r;
        r.dateTime = juce::Time ((juce::int64) 1'600'000'000'000 + (juce::int64) 60'000 * i);
        r.deviceTypeName = "JACK";
        r.deviceName = "Loop-back " + juce::String (i);
        r.measurementType = static_cast<int> (MeasurementType::correlation);
        r.sampleRateHz = 48000.0;
        r.bufferSizeSamples = 256;
        r.latencySamples = 256 + i;
        r.validMeasurement = true;
        r.numInputs = r.numOutputs = 2;
        text += ResultArchiveFormat::newLine + ResultArchiveFormat::rowText (r);
    }

    return text + ResultArchiveFormat::documentEnd (count > 0);
}

std::string layoutWithDateWidth (const char* width)
{
    return std::string ("<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"><COLUMN id=\"1\" visible=\"1\" width=\"") + width
         + "\"/><COLUMN id=\"2\" visible=\"1\" width=\"60\"/></TABLELAYOUT>";
}

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** The number of ROW elements of the archive, or -1 when it is no archive. */
int rowsInArchive (const juce::File& archive)
{
    const auto document = juce::parseXML (archive);
    const auto* rows = document != nullptr ? document->getChildByName ("ROWS") : nullptr;
    return rows != nullptr ? rows->getNumChildElements() : -1;
}

class FileFaultsFromWindow : public AppOnJackServer
{
protected:
    juce::File configFolder() const { return home.getConfigFolder(); }
    juce::File archive() const { return configFolder().getChildFile (archiveName); }
    juce::File debugLog() const { return configFolder().getChildFile ("Quorvane application log.txt"); }

    juce::Array<juce::File> keptAside() const
    {
        return configFolder().findChildFiles (juce::File::findFilesAndDirectories, false,
                                              "Log table data archive.unreadable-*", juce::File::FollowSymlinks::no);
    }

    int countDebugLogLines (const juce::String& fragment) const
    {
        int count = 0;
        for (auto& line : juce::StringArray::fromLines (debugLog().loadFileAsString()))
            if (line.contains (fragment))
                ++count;
        return count;
    }

    /** Starts the application on the test run's JACK server. A window of it must appear within
        `windowTimeMs`; the window that stays is the one there once the device has opened (the
        first one is made again when the native title bar is set). Returns that window, or 0. */
    unsigned long startApplication (int windowTimeMs, juce::String& failure)
    {
        const auto devicesOpenedBefore = countDebugLogLines (deviceStartLine);

        app = makeApp();

        if (! app->start())
        {
            failure = "the application did not start";
            return 0;
        }

        if (! waitUntil ([&] { return ! X11TestTools::findWindowsNamed (mainWindowTitle, app->getProcessId()).empty(); }, windowTimeMs))
        {
            failure = "no window within " + juce::String (windowTimeMs) + " ms";
            return 0;
        }

        waitUntil ([&] { return ! app->isRunning() || countDebugLogLines (deviceStartLine) > devicesOpenedBefore; }, 30000);

        if (app->isRunning())
            for (auto window : X11TestTools::findWindowsNamed (mainWindowTitle, app->getProcessId()))
                if (X11TestTools::getWindowBounds (window).getWidth() >= 840)
                    return window;

        failure = app->isRunning() ? "the main window went away" : "the application ended";
        return 0;
    }

    bool closeApplication (unsigned long window)
    {
        return app->closeWindowAndWait (window, 20000) && app->getExitCode() == 0;
    }

    /** Clicks the Log tab until the table shows that many rows (of the first rowsChecked); a
        window that has only just appeared may miss the click. The last picture is kept. */
    bool openLogPage (unsigned long window, int rows, int rowsChecked, const juce::String& name)
    {
        juce::Image image;
        bool shown = false;

        for (int attempt = 0; attempt < 3 && ! shown; ++attempt)
        {
            const auto height = X11TestTools::getWindowBounds (window).getHeight();
            X11TestTools::clickAt (window, { logTabX, height - logTabFromBottom });
            X11TestTools::movePointerTo ({ 1279, 1023 });
            shown = waitUntil ([&] { image = X11TestTools::grabWindow (window); return showsRows (image, rows, rowsChecked); }, 3000);
        }

        keepPicture (image, name);
        return shown;
    }

    void keepPicture (const juce::Image& image, const juce::String& name)
    {
        const auto picture = shots.getChildFile (name + ".png");
        picture.deleteFile();
        juce::FileOutputStream out (picture);
        if (out.openedOk() && image.isValid())
            juce::PNGImageFormat().writeImageToStream (image, out);
        std::cout << "the Log page: " << picture.getFullPathName() << std::endl;
    }

    std::vector<unsigned long> alerts() const
    {
        return app != nullptr ? X11TestTools::findWindowsNamed (alertTitle, app->getProcessId()) : std::vector<unsigned long>();
    }

    /** Waits until that many write-failure alerts are up and presses their buttons. */
    bool dismissAlerts (size_t count)
    {
        if (! waitUntil ([&] { return alerts().size() >= count; }, 10000))
            return false;

        if (alerts().size() != count)
            return false;

        // Each alert is modal: only the one on top takes the click, so press one at a time,
        // trying each until one goes away. Alerts that came up at start may lie under the main
        // window, which is made again once the device is open: raise each first, as a user
        // would bring it to the front.
        for (int attempt = 0; attempt < 10 && ! alerts().empty(); ++attempt)
        {
            for (auto alert : alerts())
            {
                const auto before = alerts().size();
                X11TestTools::runProgram ({ "xdotool", "windowraise", juce::String ((juce::int64) alert) });
                X11TestTools::pressAlertButton (alert);
                if (waitUntil ([&] { return alerts().size() < before; }, 1500))
                    break;
            }
        }
        return alerts().empty();
    }

    std::unique_ptr<AppProcess> app;
};
} // namespace

TEST_F (FileFaultsFromWindow, HostileArchivesNeitherHangNorCrashAndWholeRowsAreKept)
{
    const auto path = archive().getFullPathName().toStdString();

    const auto truncated = [] {
        // 100 rows, cut in the middle of the 61st.
        const auto whole = archiveWithRows ("<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"/>", 100);
        auto rowStart = whole.find ("<ROW ");
        for (int i = 0; i < 60; ++i)
            rowStart = whole.find ("<ROW ", rowStart + 1);
        return whole.substr (0, rowStart + 200);
    }();

    const auto nested = [] {
        std::string s;
        for (int i = 0; i < 100'000; ++i)
            s += "<a>";
        for (int i = 0; i < 100'000; ++i)
            s += "</a>";
        return s;
    }();

    enum class Kept
    {
        regularFile,
        linkToDevZero,
        fifo,
        nothing
    };

    const struct Case
    {
        const char* name;
        std::string bytes;      // what the archive holds, for a regular file
        Kept kept;              // what must be kept aside
        int rowsShown;          // rows that the table shows
        int rowsInArchiveAfter; // ROW elements of the archive after the run (-1: not checked)
    } cases[] = {
        { "processing instruction followed by text", "<a><?x?>b</a>", Kept::regularFile, 0, -1 },
        { "100,000 levels of nesting", nested, Kept::regularFile, 0, -1 },
        { "column width 2147483647", archiveWithRows (layoutWithDateWidth ("2147483647"), 3), Kept::nothing, 3, 3 },
        { "column width -1", archiveWithRows (layoutWithDateWidth ("-1"), 3), Kept::nothing, 3, 3 },
        { "symbolic link to /dev/zero", {}, Kept::linkToDevZero, 0, -1 },
        { "FIFO", {}, Kept::fifo, 0, -1 },
        { "100 rows cut in row 61", truncated, Kept::regularFile, 60, 60 },
    };

    int caseNumber = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ++caseNumber;

        // A fresh configuration folder with the hostile archive in it.
        configFolder().deleteRecursively();
        ASSERT_TRUE (configFolder().createDirectory());

        if (c.kept == Kept::linkToDevZero)
            ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0);
        else if (c.kept == Kept::fifo)
            ASSERT_EQ (::mkfifo (path.c_str(), 0644), 0);
        else
            ASSERT_TRUE (archive().replaceWithData (c.bytes.data(), c.bytes.size()));

        struct stat before
        {
        };
        ASSERT_EQ (::lstat (path.c_str(), &before), 0);

        juce::String failure;
        const auto window = startApplication (5000, failure);
        if (window == 0 && app != nullptr)
            app->kill();
        ASSERT_NE (window, 0ul) << failure << "\n"
                                << debugLog().loadFileAsString();

        // The Log page: the rows that could be kept (ten checked from the top), or an empty table.
        const auto rowsChecked = juce::jmin (10, c.rowsShown + 1);
        EXPECT_TRUE (openLogPage (window, c.rowsShown, rowsChecked, "hostile-archive-" + juce::String (caseNumber)))
            << debugLog().loadFileAsString();

        ASSERT_TRUE (closeApplication (window)) << debugLog().loadFileAsString();
        EXPECT_TRUE (debugLog().loadFileAsString().contains ("Shutting down app"));

        // What was there is kept aside as it was: the same bytes, the link as the link, the FIFO
        // as the FIFO (never opened: that would block).
        const auto kept = keptAside();
        if (c.kept == Kept::nothing)
        {
            EXPECT_TRUE (kept.isEmpty());
        }
        else
        {
            ASSERT_EQ (kept.size(), 1) << debugLog().loadFileAsString();
            const auto keptPath = kept[0].getFullPathName().toStdString();
            struct stat after
            {
            };
            ASSERT_EQ (::lstat (keptPath.c_str(), &after), 0);
            EXPECT_EQ (after.st_ino, before.st_ino);

            if (c.kept == Kept::regularFile)
            {
                EXPECT_TRUE (S_ISREG (after.st_mode));
                EXPECT_TRUE (bytesOf (kept[0]) == c.bytes);
            }
            else if (c.kept == Kept::linkToDevZero)
            {
                char target[64] = {};
                EXPECT_TRUE (S_ISLNK (after.st_mode));
                EXPECT_EQ (::readlink (keptPath.c_str(), target, sizeof (target) - 1), 9);
                EXPECT_STREQ (target, "/dev/zero");
            }
            else
            {
                EXPECT_TRUE (S_ISFIFO (after.st_mode));
            }
        }

        // The archive in its place holds the rows that were kept.
        if (c.rowsInArchiveAfter >= 0)
        {
            struct stat now
            {
            };
            ASSERT_EQ (::lstat (path.c_str(), &now), 0);
            EXPECT_TRUE (S_ISREG (now.st_mode));
            EXPECT_EQ (rowsInArchive (archive()), c.rowsInArchiveAfter) << bytesOf (archive()).substr (0, 2000);
        }
    }
}

TEST_F (FileFaultsFromWindow, AReadOnlyFolderIsSaidOncePerFileAndTheRowsAreSavedWhenItIsWritableAgain)
{
    // The configuration folder is a small disk of its own that can be made read-only (which
    // holds for root too); the debug log, which the user reads to learn more, lives elsewhere.
    ScopedTmpfs disk (4 * 1024 * 1024);
    ASSERT_TRUE (disk.isMounted()) << "mounting a tmpfs needs root";
    ASSERT_TRUE (configFolder().getParentDirectory().createDirectory());
    ASSERT_TRUE (disk.getFolder().createSymbolicLink (configFolder(), true));

    const auto logElsewhere = home.getHome().getChildFile ("application log.txt");
    ASSERT_TRUE (logElsewhere.create());
    ASSERT_TRUE (logElsewhere.createSymbolicLink (debugLog(), true));

    const auto three = archiveWithRows ("<TABLELAYOUT sortedCol=\"1\" sortForwards=\"0\"/>", 3);
    ASSERT_TRUE (archive().replaceWithData (three.data(), three.size()));
    ASSERT_TRUE (disk.setReadOnly (true));

    // At start neither the results file (its banner) nor the archive (the layout it restores)
    // can be written: one alert for each, and a debug-log line for each naming the file and why.
    juce::String failure;
    const auto window = startApplication (5000, failure);
    if (window == 0 && app != nullptr)
        app->kill();
    ASSERT_NE (window, 0ul) << failure << "\n"
                            << logElsewhere.loadFileAsString();
    ASSERT_TRUE (dismissAlerts (2)) << alerts().size() << " alerts\n"
                                    << logElsewhere.loadFileAsString();

    const auto resultsFile = configFolder().getChildFile ("Quorvane measurements log.txt").getFullPathName();
    EXPECT_EQ (countDebugLogLines ("Results file could not be written: \"" + resultsFile + "\" (cannot open the file: Read-only file system)"), 1)
        << logElsewhere.loadFileAsString();
    EXPECT_EQ (countDebugLogLines ("Log table archive could not be saved to \"" + archive().getFullPathName() + "\" (Read-only file system)"), 1)
        << logElsewhere.loadFileAsString();

    // The rows are all in the table.
    ASSERT_TRUE (openLogPage (window, 3, 4, "read-only-folder"));

    // Sorting by a column changes the stored layout, so each click tries to save again; the
    // same files' failures are not said again, and the rows stay.
    const juce::Point<int> dateHeader { tableInnerX + 30, headerMiddleY };
    for (int click = 0; click < 2; ++click)
    {
        X11TestTools::clickAt (window, dateHeader);
        X11TestTools::movePointerTo ({ 1279, 1023 });
        EXPECT_FALSE (waitUntil ([&] { return ! alerts().empty(); }, 1500));
    }
    EXPECT_TRUE (waitUntil ([&] { return showsRows (X11TestTools::grabWindow (window), 3, 4); }, 3000));
    EXPECT_EQ (bytesOf (archive()), three);
    EXPECT_EQ (countDebugLogLines ("Log table archive could not be saved"), 1);

    // Writable again: the next change saves every row (and the layout it made).
    ASSERT_TRUE (disk.setReadOnly (false));
    X11TestTools::clickAt (window, dateHeader);
    X11TestTools::movePointerTo ({ 1279, 1023 });
    ASSERT_TRUE (waitUntil ([&] { return bytesOf (archive()) != three; }, 5000));
    EXPECT_EQ (rowsInArchive (archive()), 3);
    EXPECT_EQ (countDebugLogLines ("Log table archive saved again"), 1) << logElsewhere.loadFileAsString();
    EXPECT_TRUE (alerts().empty());

    ASSERT_TRUE (closeApplication (window)) << logElsewhere.loadFileAsString();
    EXPECT_EQ (rowsInArchive (archive()), 3);
}
