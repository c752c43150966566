#include "LoopbackWindowTest.h"

#include "X11TestTools.h"

const juce::String LoopbackWindowTest::mainWindowTitle ("Quorvane");
const juce::String LoopbackWindowTest::xrunTitle ("Buffer under/overrun detected");

void LoopbackWindowTest::SetUp()
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";

    X11TestTools::internWindowManagerAtoms();

    shots = juce::File (QUORVANE_APP_PATH).getParentDirectory().getChildFile ("screenshots");
    shots.createDirectory();
}

bool LoopbackWindowTest::openApp()
{
    // Now and then, on a loaded machine, a start shows its window but its JACK device never
    // opens (seen before and after the device moved to the message thread; not understood yet):
    // the application's threads go to the output, and it is started once more.
    for (int start = 1;; ++start)
    {
        app = LoopbackRun::startUntilWindowShows (home.getHome(), home.getHome().getChildFile ("loopback.txt"),
                                                  mainWindowTitle, window);
        if (window == 0)
        {
            ADD_FAILURE() << "the window never stayed: " << app->getOutput();
            return false;
        }

        if (app->waitForCablePatches (1))
            return true;

        const auto stacks = threadsOfTheApplication();
        if (start == 2)
        {
            ADD_FAILURE() << "the cable was never patched: " << app->getOutput() << "\nthe application's log:\n"
                          << logFile().loadFileAsString() << "\nits threads:\n"
                          << stacks;
            return false;
        }

        std::cout << "the cable was never patched; the application's log:\n"
                  << logFile().loadFileAsString() << "\nits threads:\n"
                  << stacks << "\nstarting it again" << std::endl;
        app.reset();
        window = 0;
    }
}

juce::String LoopbackWindowTest::threadsOfTheApplication()
{
    juce::ChildProcess pgrep;
    if (! pgrep.start (juce::StringArray { "pgrep", "-f", "-n", "^" + juce::String (QUORVANE_APP_PATH) }))
        return {};

    const auto pid = pgrep.readAllProcessOutput().trim();
    juce::ChildProcess gdb;
    if (pid.isEmpty() || ! gdb.start (juce::StringArray { "gdb", "-p", pid, "-batch", "-ex", "thread apply all bt 25" }))
        return {};

    return gdb.readAllProcessOutput();
}

void LoopbackWindowTest::closeApp()
{
    // An event that reaches the framework during one of its own round trips to the X server
    // waits for the next one: the pointer passing over the window brings it.
    ASSERT_TRUE (X11TestTools::sendCloseRequest (window));
    if (! app->waitForExit (2000))
        X11TestTools::passPointerOver (window);
    EXPECT_TRUE (app->waitForExit (20000)) << app->getOutput();
}

juce::File LoopbackWindowTest::logFile() const
{
    return home.getConfigFolder().getChildFile ("Quorvane application log.txt");
}

juce::StringArray LoopbackWindowTest::logLines() const
{
    juce::StringArray lines;
    lines.addLines (logFile().loadFileAsString());
    return lines;
}

int LoopbackWindowTest::countLines (const juce::String& fragment) const
{
    int count = 0;
    for (auto& line : logLines())
        if (line.contains (fragment))
            ++count;
    return count;
}

juce::String LoopbackWindowTest::lastVerdict() const
{
    const auto lines = logLines();
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].contains ("measured RTL =") || lines[i].contains ("correlation failed"))
            return lines[i];
    return {};
}

void LoopbackWindowTest::clickMeasure() const
{
    X11TestTools::clickAt (window, { measureButtonX, measureButtonY });
}

bool LoopbackWindowTest::measure()
{
    // A result that saw an xrun is measured again: on a virtual machine whose host is busy the
    // dummy driver's periods come late up to twice a second, and one result in four is clean.
    for (int attempt = 0; attempt < 24; ++attempt)
    {
        const auto before = countLines ("correlation chart:");
        clickMeasure();

        if (! X11TestTools::waitUntil ([&] { return countLines ("correlation chart:") > before; }, 4000))
            continue;

        const auto xrunAlerts = X11TestTools::waitForWindowsNamed (xrunTitle, 1, 1000);
        if (xrunAlerts.empty())
            return true;

        ++xrunsSeen;
        X11TestTools::pressAlertButton (xrunAlerts.front());
        X11TestTools::waitForWindowsNamed (xrunTitle, 0, 2000);
    }
    return false;
}
