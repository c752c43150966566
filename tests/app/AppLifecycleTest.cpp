/*
 * Runs the real application as its own process under X11 with a temporary HOME, and checks what it
 * leaves behind: the log's opening and closing lines, the stored window geometry, a single
 * instance, a long log cut at start, and a settings file set aside when it cannot be parsed.
 * RunningApp wraps AppProcess, and startAndWaitForWindow must succeed before closeAndWait is
 * called. Each test gets a fresh TemporaryHome from the fixture, so the log and settings files
 * exist only if the test writes them first.
 */
#include "TestApplication.h"
#include "X11TestTools.h"

#include <gtest/gtest.h>

namespace
{
juce::File logFileIn (const juce::File& home)
{
    return home.getChildFile (".config/Quorvane/Quorvane application log.txt");
}

// Polls every 50 ms, reloading the whole file each time, until the text appears. It returns false
// once the millisecond counter passes the deadline, so even a timeout of 0 checks the file at
// least once.
bool waitForText (const juce::File& file, const juce::String& text, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! file.loadFileAsString().contains (text))
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (50);
    }
    return true;
}

// Blank lines are dropped, so the indexes the tests use count only lines with text. A missing file
// loads as an empty string and gives an empty array.
juce::StringArray nonEmptyLines (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

/** Starts the real application in its own HOME, waits for its window, and closes it the way a
    window manager's close button does. */
class RunningApp
{
public:
    explicit RunningApp (const juce::File& homeFolder) : process (homeFolder) {}

    bool startAndWaitForWindow()
    {
        // Succeeds only when exactly one window of that name appears within 15 seconds.
        return process.start() && X11TestTools::waitForWindowsNamed ("Quorvane", 1, 15000).size() == 1;
    }

    bool closeAndWait()
    {
        // Closes each window found; with a zero timeout, the exit must already have happened by
        // the time every window is closed.
        for (auto window : X11TestTools::findWindowsNamed ("Quorvane"))
            process.closeWindowAndWait (window, 15000);
        return process.waitForExit (0);
    }

    AppProcess process;
};
} // namespace

class AppLifecycle : public testing::Test
{
protected:
    TemporaryHome home;
};

TEST_F (AppLifecycle, WritesTheLogHeaderAndEndsTheLogOnClose)
{
    RunningApp app (home.getHome());
    ASSERT_TRUE (app.startAndWaitForWindow());

    const auto log = logFileIn (home.getHome());
    // The version line shows the header has been written, so waiting for it keeps the test from
    // closing the app before the log exists.
    ASSERT_TRUE (waitForText (log, "Quorvane 1.0.7", 5000));

    ASSERT_TRUE (app.closeAndWait());
    EXPECT_EQ (app.process.getExitCode(), 0);

    const auto lines = nonEmptyLines (log);
    ASSERT_GE (lines.size(), 5);
    // The log must open with a rule of 58 asterisks, the name and version, and the start time, and
    // end with the shutdown line and the same rule.
    EXPECT_EQ (lines[0], juce::String::repeatedString ("*", 58));
    EXPECT_EQ (lines[1], "Quorvane 1.0.7");
    EXPECT_TRUE (lines[2].startsWith ("Log started: ")) << lines[2];
    EXPECT_EQ (lines[lines.size() - 2], "Shutting down app");
    EXPECT_EQ (lines[lines.size() - 1], juce::String::repeatedString ("*", 58));

    // The window stored its geometry on the way out.
    const auto settings = home.getConfigFolder().getChildFile ("Quorvane.settings");
    EXPECT_TRUE (settings.loadFileAsString().contains ("WindowWidth")) << settings.getFullPathName();
}

TEST_F (AppLifecycle, ASecondStartOpensNoSecondWindow)
{
    RunningApp first (home.getHome());
    ASSERT_TRUE (first.startAndWaitForWindow());

    // A second process on the same HOME must exit by itself within 10 seconds, leaving one window
    // and the first process still running.
    AppProcess second (home.getHome());
    ASSERT_TRUE (second.start());
    EXPECT_TRUE (second.waitForExit (10000));
    EXPECT_EQ (X11TestTools::findWindowsNamed ("Quorvane").size(), 1u);
    EXPECT_TRUE (first.process.isRunning());

    EXPECT_TRUE (first.closeAndWait());
}

TEST_F (AppLifecycle, ALongDebugLogIsCutToItsLastTenMegabytesAtStartWhereItsLinkLeads)
{
    // The user keeps the log elsewhere and links it into the application's folder.
    const auto link = logFileIn (home.getHome());
    const auto log = home.getHome().getChildFile ("logs/application log.txt");
    ASSERT_TRUE (link.getParentDirectory().createDirectory());
    ASSERT_TRUE (log.getParentDirectory().createDirectory());
    // The real log lives under logs/, and the application's folder holds only a link to it.
    ASSERT_TRUE (log.createSymbolicLink (link, true));

    // 12 MB of numbered lines: what survives must be the end of the old log.
    {
        juce::FileOutputStream out (log);
        ASSERT_TRUE (out.openedOk());
        // Each line is about 60 bytes, and writing stops once the file passes 12,000,000 bytes, so
        // the first line is numbered 00000000.
        for (int i = 0; out.getPosition() < 12 * 1000 * 1000; ++i)
            out << "old line " << juce::String (i).paddedLeft ('0', 8) << " ......................................\n";
    }
    const auto lastOldLine = nonEmptyLines (log).strings.getLast();

    RunningApp app (home.getHome());
    ASSERT_TRUE (app.startAndWaitForWindow());
    ASSERT_TRUE (app.closeAndWait());

    const auto text = log.loadFileAsString();
    // The cut log must lie between 10,000,000 bytes and 10 MiB plus 64 KiB (10,551,296 bytes),
    // which leaves room for the new run's lines. The first old line must be gone and the last one
    // kept, and the link must still be a link, so the cut happened at its target.
    EXPECT_LE (log.getSize(), 10 * 1024 * 1024 + 64 * 1024);
    EXPECT_GT (log.getSize(), 10 * 1000 * 1000);
    EXPECT_TRUE (text.contains (lastOldLine));
    EXPECT_FALSE (text.contains ("old line 00000000 "));
    EXPECT_TRUE (text.contains ("Shutting down app"));
    EXPECT_TRUE (link.isSymbolicLink());
}

TEST_F (AppLifecycle, AShortDebugLogKeepsGrowing)
{
    const auto log = logFileIn (home.getHome());
    ASSERT_TRUE (log.getParentDirectory().createDirectory());
    // A log far under the limit is appended to, so the earlier line stays first.
    ASSERT_TRUE (log.replaceWithText ("an earlier run\n"));

    RunningApp app (home.getHome());
    ASSERT_TRUE (app.startAndWaitForWindow());
    ASSERT_TRUE (app.closeAndWait());

    const auto lines = nonEmptyLines (log);
    EXPECT_EQ (lines[0], "an earlier run");
    EXPECT_TRUE (lines.contains ("Quorvane 1.0.7"));
}

TEST_F (AppLifecycle, AHostileSettingsFileIsSetAsideAndTheAppStartsOnItsDefaults)
{
    // Thirty thousand nested elements: the framework's recursive parser overflows its stack on them.
    const auto settings = home.getConfigFolder().getChildFile ("Quorvane.settings");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    std::string hostile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"Application\">";
    for (int i = 0; i < 30'000; ++i)
        hostile += "<a>";
    ASSERT_TRUE (settings.replaceWithData (hostile.data(), hostile.size()));

    RunningApp app (home.getHome());
    ASSERT_TRUE (app.startAndWaitForWindow()) << app.process.getExitCode();
    ASSERT_TRUE (app.closeAndWait());
    EXPECT_EQ (app.process.getExitCode(), 0);

    // Kept as it was, beside a new settings file of the defaults the window stored.
    const auto kept = home.getConfigFolder().findChildFiles (juce::File::findFiles, false, "Quorvane.unreadable-*.settings");
    // Exactly one moved-aside file must exist, the same size as the hostile one, and the new
    // settings file must hold the width the window stored on close.
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].getSize(), (juce::int64) hostile.size());
    EXPECT_TRUE (settings.loadFileAsString().contains ("WindowWidth=\"840\"")) << settings.loadFileAsString();

    const auto log = logFileIn (home.getHome()).loadFileAsString();
    // The log must report the failure and name the path the file was moved to.
    EXPECT_TRUE (log.contains ("Settings file could not be read (")) << log;
    EXPECT_TRUE (log.contains (kept[0].getFullPathName())) << log;
}
