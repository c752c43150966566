#include <gtest/gtest.h>

#include "LoopbackRun.h"
#include "TestApplication.h"
#include "X11TestTools.h"

// As a user meets it: the audio server dies under the real application, once during an
// extended measurement and once before "Measure RTL" is clicked. Each time the measurement
// ends with the stopped-device alert and the window stays usable; once the server is back,
// "Reset audio device" reopens the device and the next measurement is valid, also when it was
// clicked before the server was back.
namespace
{
using X11TestTools::waitUntil;

const juce::String mainWindowTitle ("Quorvane");
const juce::String stoppedTitle ("Device was stopped during test");
const juce::String xrunTitle ("Buffer under/overrun detected");

// Centres of the main page's controls in the window at zoom 1.0: the page sits 113 pixels
// below the window's top edge and one pixel in.
juce::Point<int> onPage (int x, int y, int w, int h) { return { 1 + x + w / 2, 113 + y + h / 2 }; }
const auto measureButton = onPage (16, 352, 234, 32);
const auto extendedToggle = onPage (258, 352, 60, 32);
const auto resetButton = onPage (16, 432, 144, 24);

class ServerDeathFromWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display";

        X11TestTools::internWindowManagerAtoms();
    }

    juce::String log() const { return home.getConfigFolder().getChildFile ("Quorvane application log.txt").loadFileAsString(); }

    int count (const juce::String& fragment) const
    {
        juce::StringArray lines;
        lines.addLines (log());
        int n = 0;
        for (auto& line : lines)
            n += line.contains (fragment) ? 1 : 0;
        return n;
    }

    /** Clicks "Measure RTL" until one more analysis is logged; a run disturbed by an xrun on the
        non-real-time dummy driver is dismissed and repeated. Returns the "measured RTL" line or
        the failure line. */
    juce::String measureValid (unsigned long window)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            const auto before = count ("correlation chart:");
            X11TestTools::clickAt (window, measureButton);
            if (! waitUntil ([&] { return count ("correlation chart:") > before; }, 15000))
                continue;

            const auto xruns = X11TestTools::waitForWindowsNamed (xrunTitle, 1, 1000);
            if (xruns.empty())
            {
                juce::StringArray lines;
                lines.addLines (log());
                for (int i = lines.size(); --i >= 0;)
                    if (lines[i].contains ("measured RTL =") || lines[i].contains ("correlation failed"))
                        return lines[i];
            }

            X11TestTools::pressAlertButton (xruns.front());
            X11TestTools::waitForWindowsNamed (xrunTitle, 0, 2000);
        }
        return {};
    }

    /** Waits for the stopped-device alert, returns how long it took from `since`, and dismisses
        it (pressing again while a busy machine has not yet taken the press); -1 when no alert
        came, -2 when it would not go. */
    double waitForStoppedAlert (double since, int timeoutMs)
    {
        const auto shown = waitUntil ([] { return ! X11TestTools::findWindowsNamed (stoppedTitle).empty(); }, timeoutMs);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - since) / 1000.0;
        if (! shown)
            return -1.0;

        for (int press = 0; press < 5; ++press)
        {
            const auto alerts = X11TestTools::findWindowsNamed (stoppedTitle);
            if (alerts.empty())
                return seconds;

            X11TestTools::pressAlertButton (alerts.front());
            if (X11TestTools::waitForWindowsNamed (stoppedTitle, 0, 3000).empty())
                return seconds;
        }
        return -2.0;
    }

    TemporaryHome home;
};

TEST_F (ServerDeathFromWindow, aKilledServerEndsTheMeasurementAndResetBringsTheDeviceBack)
{
    unsigned long window = 0;
    auto run = LoopbackRun::startUntilWindowShows (home.getHome(), home.getHome().getChildFile ("loopback.txt"),
                                                   mainWindowTitle, window);
    ASSERT_NE (window, 0ul) << run->getOutput();
    ASSERT_TRUE (run->waitForCablePatches (1)) << run->getOutput();
    ASSERT_EQ (measureValid (window), "RTL Measurement: Ch = 0, measured RTL = 256") << log();

    // 1. The server dies a second into an extended measurement (five seconds of capture).
    X11TestTools::clickAt (window, extendedToggle);
    const auto analysesBefore = count ("correlation chart:");
    X11TestTools::clickAt (window, measureButton);
    const auto clickedMs = juce::Time::getMillisecondCounterHiRes();
    juce::Thread::sleep (1000);
    ASSERT_TRUE (run->killServer());

    const auto firstAlert = waitForStoppedAlert (clickedMs, 5000 + 3000 + 4000);
    std::cout << "server killed during an extended measurement: alert after " << firstAlert << " s" << std::endl;
    EXPECT_GT (firstAlert, 0.0) << log();
    EXPECT_LE (firstAlert, 5.0 + 3.0);
    EXPECT_EQ (count ("correlation chart:"), analysesBefore);

    // 2. The server is still dead when "Measure RTL" is clicked. When the device manager still
    // holds the dead device, the measurement that no audio reaches ends by itself with the alert;
    // when it has already let the device go, the page has disabled "Measure RTL" (its tooltip
    // says why) and the click starts nothing. Either way nothing hangs.
    const auto stallsBefore = count ("No audio arrived from the device");
    X11TestTools::clickAt (window, measureButton);
    const auto secondClickMs = juce::Time::getMillisecondCounterHiRes();
    const auto secondAlert = waitForStoppedAlert (secondClickMs, 5000 + 3000 + 4000);

    if (secondAlert == -1.0 && count ("No audio arrived from the device") == stallsBefore)
    {
        std::cout << "the dead device was already gone: Measure RTL was disabled and the click started nothing" << std::endl;
    }
    else
    {
        std::cout << "measurement started on the dead server: alert after " << secondAlert << " s" << std::endl;
        EXPECT_GT (secondAlert, 0.0) << log();
        EXPECT_LE (secondAlert, 5.0 + 3.0);
        EXPECT_EQ (count ("No audio arrived from the device"), stallsBefore + 1) << log();
    }

    // 3. The server comes back; "Reset audio device" reopens the device, the cable is patched
    // again when its ports reappear, and the next measurement is valid.
    ASSERT_TRUE (run->restartServer());
    X11TestTools::clickAt (window, resetButton);
    ASSERT_TRUE (run->waitForCablePatches (2)) << run->getOutput() << log();
    X11TestTools::clickAt (window, extendedToggle);
    EXPECT_EQ (measureValid (window), "RTL Measurement: Ch = 0, measured RTL = 256") << log();
    EXPECT_TRUE (log().contains ("Audio device reset: reopened JACK")) << log();

    ASSERT_TRUE (X11TestTools::sendCloseRequest (window));
    if (! run->waitForExit (2000))
        X11TestTools::passPointerOver (window);
    EXPECT_TRUE (run->waitForExit (20000)) << run->getOutput();
    EXPECT_TRUE (log().contains ("Shutting down app"));
}
TEST_F (ServerDeathFromWindow, resetClickedBeforeTheServerIsBackWaitsForItsDevice)
{
    unsigned long window = 0;
    auto run = LoopbackRun::startUntilWindowShows (home.getHome(), home.getHome().getChildFile ("loopback.txt"),
                                                   mainWindowTitle, window);
    ASSERT_NE (window, 0ul) << run->getOutput();
    ASSERT_TRUE (run->waitForCablePatches (1)) << run->getOutput();
    ASSERT_EQ (measureValid (window), "RTL Measurement: Ch = 0, measured RTL = 256") << log();

    // The server dies; the user clicks "Reset audio device" at once, and the server is back a
    // moment later: the reset waits for the user's device rather than opening another one.
    ASSERT_TRUE (run->killServer());
    X11TestTools::clickAt (window, resetButton);
    juce::Thread::sleep (500);
    ASSERT_TRUE (run->restartServer());

    const juce::String reopened ("Audio device reset: reopened JACK \"system\" (it was there after ");
    ASSERT_TRUE (waitUntil ([&] { return log().contains (reopened); }, 20000)) << log();
    ASSERT_TRUE (run->waitForCablePatches (2)) << run->getOutput() << log();
    std::cout << log().fromFirstOccurrenceOf (reopened, true, false).upToFirstOccurrenceOf ("\n", false, false) << std::endl;
    EXPECT_FALSE (log().contains ("in its place")) << log();
    EXPECT_TRUE (X11TestTools::findWindowsNamed ("Audio device reset").empty());
    EXPECT_EQ (measureValid (window), "RTL Measurement: Ch = 0, measured RTL = 256") << log();

    ASSERT_TRUE (X11TestTools::sendCloseRequest (window));
    if (! run->waitForExit (2000))
        X11TestTools::passPointerOver (window);
    EXPECT_TRUE (run->waitForExit (20000)) << run->getOutput();
}
} // namespace
