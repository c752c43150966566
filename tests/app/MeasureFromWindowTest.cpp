#include <gtest/gtest.h>

#include "LoopbackWindowTest.h"
#include "ResultTestTools.h"
#include "X11TestTools.h"
#include "results/record/ResultAlert.h"
#include "results/record/SeriesStatistics.h"

// As a user would: the real application on a virtual display, on a private JACK server with
// the virtual loop-back cable of scripts/loopback, clicked with xdotool.
namespace
{
const juce::String undetectedTitle ("Couldn't reliably detect test signal");

using X11TestTools::waitUntil;

int run (const juce::String& command)
{
    return std::system (command.toRawUTF8());
}

void screenshot (const juce::File& file)
{
    X11TestTools::takeScreenshot (file);
}

class MeasureFromWindow : public LoopbackWindowTest
{
protected:
    /** The row of series lengths sits under the device settings, whose height depends on the
        device: finds the chosen length ("1", in the buttons' blue "on" shades) right of
        "Series:". False when it never showed.

        The page is ready only once the device settings show (their white boxes at the top of
        the right-hand column). Before that the page still initialises: the row already shows,
        higher up, under the page's transparent cover, which takes every click, and it moves
        down under the settings once they arrive. On a busy machine that comes well after the
        window and the application's ports, so a click on the row found earlier missed it, and
        "Measure RTL" was clicked on a page that ignored it. */
    bool findSeriesRow()
    {
        const auto devicePanelShows = [&] {
            const auto image = X11TestTools::grabWindow (window);
            for (int y = pageTop + 8; y < pageTop + 40; ++y)
                for (int x = pageLeft + 320; x < image.getWidth() - 20; x += 2)
                    if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                        return true;
            return false;
        };

        if (! waitUntil (devicePanelShows, 30000))
            return false;

        return waitUntil ([&] {
            const auto image = X11TestTools::grabWindow (window);
            for (int y = pageTop + 150; y < pageTop + 456 && seriesRowCentreY < 0; ++y)
                if (const auto p = image.getPixelAt (firstLengthButtonX, y);
                    p.getBlue() > 200 && p.getRed() < 120 && p.getGreen() < 120)
                    seriesRowCentreY = y + 10;
            return seriesRowCentreY > 0;
        },
                          10000);
    }

    /** The centre of the index-th length button (1, 3, 5, 10, 20), once the row is found. */
    juce::Point<int> lengthButton (int index) const { return { firstLengthButtonX + 32 * index, seriesRowCentreY }; }

    /** The series' results as they are stored: the last `count` rows of the archive and its
        journal. */
    std::vector<RtlResult> lastArchivedRows (int count) const
    {
        auto rows = readStoredResults (archive());
        rows.erase (rows.begin(), rows.end() - std::min ((int) rows.size(), count));
        return rows;
    }

    /** Dismisses the summary alert of a series that has ended, when its results call for one
        (one of them needed an alert of its own: an xrun on a busy machine). The page writes the
        series' line to the log and opens the alert in one go, but the alert's window reaches the
        display later; until it is dismissed it is modal and the window takes no click. */
    void dismissSeriesSummary (const juce::String& titleStart, const std::vector<RtlResult>& results)
    {
        const auto due = std::any_of (results.begin(), results.end(), [] (const RtlResult& r) { return ResultAlert::forResult (r).has_value(); });

        if (! due)
        {
            EXPECT_TRUE (X11TestTools::findWindowsTitledFrom ("Series").empty()) << "no summary without an alert to collect";
            return;
        }

        ASSERT_TRUE (waitUntil ([&] { return ! X11TestTools::findWindowsTitledFrom (titleStart).empty(); }, 10000)) << "the summary never showed";
        EXPECT_EQ (X11TestTools::findWindowsTitledFrom ("Series").size(), 1u) << "one summary, never one alert per result";

        // A press that reaches the alert before it takes input is lost: press until it is gone.
        ASSERT_TRUE (waitUntil ([&] {
            const auto alerts = X11TestTools::findWindowsTitledFrom (titleStart);
            for (auto alert : alerts)
                X11TestTools::pressAlertButton (alert);
            return alerts.empty() || waitUntil ([&] { return X11TestTools::findWindowsTitledFrom (titleStart).empty(); }, 1000);
        },
                                10000))
            << "the summary could not be dismissed";
    }

    juce::File archive() const { return home.getConfigFolder().getChildFile ("Log table data archive.xml"); }

    /** The text of the first "RTL Measurement: " line that starts with `start`; empty when none. */
    juce::String seriesLine (const juce::String& start) const
    {
        for (auto& line : logLines())
            if (line.contains ("RTL Measurement: " + start))
                return line.fromFirstOccurrenceOf ("RTL Measurement: ", false, false);
        return {};
    }

    static constexpr int firstLengthButtonX = pageLeft + 320 + 52 + 16;
    int seriesRowCentreY = -1;
};

TEST_F (MeasureFromWindow, loopbackCableGivesOneJackPeriodAndPullingItOutRaisesTheAlert)
{
    ASSERT_TRUE (openApp());
    const auto server = app->getServerName();
    ASSERT_TRUE (server.isNotEmpty());

    // The cable is in: the panel reads one JACK period, 256 samples at 48 kHz (5.333 ms).
    ASSERT_TRUE (measure()) << logFile().loadFileAsString();
    EXPECT_EQ (lastVerdict(), "RTL Measurement: Ch = 0, measured RTL = 256") << logFile().loadFileAsString();
    EXPECT_EQ (countLines ("correlation failed"), 0);
    EXPECT_TRUE (logFile().loadFileAsString().contains ("Audio Device about to start or restart"));

    // The result is on screen, and no alert came with it.
    juce::Thread::sleep (300);
    const auto valid = shots.getChildFile ("main-valid-measurement.png");
    screenshot (valid);
    EXPECT_TRUE (X11TestTools::findWindowsNamed (undetectedTitle).empty());
    std::cout << "screenshot of the valid measurement: " << valid.getFullPathName() << std::endl;

    // The dummy driver reports 1024 samples for a 256-sample loop: the result is suspect, and the
    // panel says so in yellow text under the figures (the result panel at (16, 8) on the page,
    // its mark at (108, 128, 114, 24) in the panel), not only in a tooltip.
    {
        const auto image = X11TestTools::grabWindow (window);
        const juce::Rectangle<int> mark (pageLeft + 16 + 108, pageTop + 8 + 128, 114, 24);
        int yellow = 0;
        for (int y = mark.getY(); y < mark.getBottom(); ++y)
            for (int x = mark.getX(); x < mark.getRight(); ++x)
                if (const auto p = image.getPixelAt (x, y); p.getRed() > 180 && p.getGreen() > 180 && p.getBlue() < 90)
                    ++yellow;
        EXPECT_GT (yellow, 60) << "the suspect mark's yellow text";
    }

    // Pull the cable out; the app's connections to the system ports stay, so its channels stay active.
    ASSERT_EQ (run ("JACK_DEFAULT_SERVER=" + server + " jack_disconnect Quorvane:out_1 Quorvane:in_1"), 0);
    juce::ChildProcess lsp;
    ASSERT_TRUE (lsp.start (juce::StringArray { "env", "JACK_DEFAULT_SERVER=" + server, "jack_lsp", "-c" }));
    const auto connections = lsp.readAllProcessOutput();
    EXPECT_TRUE (connections.contains ("Quorvane:out_1\n   system:playback_1")) << connections;
    EXPECT_FALSE (connections.contains ("Quorvane:out_1\n   system:playback_1\n   Quorvane:in_1")) << connections;

    ASSERT_TRUE (measure()) << logFile().loadFileAsString() << app->getOutput();
    EXPECT_EQ (lastVerdict(), "RTL Measurement: Ch = 0, correlation failed - no RTL measurement") << logFile().loadFileAsString();
    const auto alerts = X11TestTools::waitForWindowsNamed (undetectedTitle, 1, 10000);
    EXPECT_EQ (alerts.size(), 1u);

    const auto invalid = shots.getChildFile ("main-no-signal-alert.png");
    screenshot (invalid);
    std::cout << "screenshot of the alert: " << invalid.getFullPathName() << std::endl;

    // Closing the window quits the app in order, and the script stops its server.
    closeApp();
    EXPECT_TRUE (logFile().loadFileAsString().contains ("Shutting down app"));
    std::cout << "measurements repeated after an xrun: " << xrunsSeen << std::endl;
}

// The keyboard and the progress of a long measurement, as a user sees them: a click on the
// page and Space start an extended measurement, whose overlay fills a bar over the buttons.
TEST_F (MeasureFromWindow, spaceStartsAMeasurementWhoseProgressShows)
{
    ASSERT_TRUE (openApp());

    // "Ext" makes the measurement last about five seconds: long enough to see its progress.
    X11TestTools::clickAt (window, { pageLeft + 258 + 30, pageTop + 352 + 16 });
    const juce::Rectangle<int> barArea (pageLeft + 16, pageTop + 352, 302, 32);
    const juce::Colour barFill (0xff3a8ee6);

    const auto barColumns = [&] {
        const auto image = X11TestTools::grabWindow (window);
        int columns = 0;
        for (int x = barArea.getX(); x < barArea.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, barArea.getCentreY() - 8);
            if (std::abs (pixel.getRed() - barFill.getRed()) < 24 && std::abs (pixel.getGreen() - barFill.getGreen()) < 24
                && std::abs (pixel.getBlue() - barFill.getBlue()) < 24)
                ++columns;
        }
        return columns;
    };

    bool measured = false;
    int fullestBar = 0;
    const auto progressShot = shots.getChildFile ("main-measurement-progress.png");
    progressShot.deleteFile();
    for (int attempt = 0; attempt < 6 && ! measured; ++attempt)
    {
        const auto before = countLines ("correlation chart:");

        // A click on the result panel gives the page the keyboard; Space starts the measurement.
        X11TestTools::clickAt (window, { pageLeft + 16 + 144, pageTop + 30 });
        X11TestTools::pressKey ("space");

        waitUntil ([&] {
            const auto columns = barColumns();
            if (columns > 60 && columns < 240 && ! progressShot.existsAsFile())
                X11TestTools::takeWindowScreenshot (window, progressShot);
            fullestBar = std::max (fullestBar, columns);
            return countLines ("correlation chart:") > before;
        },
                   15000);
        if (countLines ("correlation chart:") == before)
            continue;

        // Five seconds of capture on a virtual machine whose host is busy rarely pass without an
        // xrun of the dummy driver: the result is then not valid, but its figure is still found,
        // and the progress is what this test watches.
        measured = true;
        if (const auto xrunAlerts = X11TestTools::waitForWindowsNamed (xrunTitle, 1, 1000); ! xrunAlerts.empty())
        {
            ++xrunsSeen;
            X11TestTools::pressAlertButton (xrunAlerts.front());
            X11TestTools::waitForWindowsNamed (xrunTitle, 0, 2000);
        }
    }

    ASSERT_TRUE (measured) << logFile().loadFileAsString();
    EXPECT_EQ (lastVerdict(), "RTL Measurement: Ch = 0, measured RTL = 256") << logFile().loadFileAsString();

    // The bar was seen part-way: filled over some columns but not all while it ran.
    std::cout << "widest progress bar seen: " << fullestBar << " of " << barArea.getWidth() << " columns" << std::endl;
    EXPECT_GT (fullestBar, 20);

    // Once the result is in, the bar is gone and the button is back.
    ASSERT_TRUE (waitUntil ([&] { return barColumns() == 0; }, 3000));

    closeApp();
}

// Zooming with the keys as a user would on a 1280 x 1024 screen: the window grows only while
// it still fits the screen, and Ctrl + '0' gives back the size it had before.
TEST_F (MeasureFromWindow, ctrlPlusZoomKeepsTheWindowOnTheScreenAndCtrlZeroRestoresItsSize)
{
    ASSERT_TRUE (openApp());

    const juce::Rectangle<int> screen (0, 0, 1280, 1024);
    const auto before = X11TestTools::getWindowBounds (window);
    ASSERT_TRUE (screen.contains (before)) << before.toString();

    // A click on the header gives the window the keyboard (a single click there does nothing).
    X11TestTools::clickAt (window, { 400, 90 });

    auto bounds = before;
    for (int press = 0; press < 12; ++press)
    {
        X11TestTools::pressKey ("ctrl+plus");
        waitUntil ([&] { return X11TestTools::getWindowBounds (window) != bounds; }, 1500);
        bounds = X11TestTools::getWindowBounds (window);
        EXPECT_TRUE (screen.contains (bounds)) << "after " << press + 1 << " presses: " << bounds.toString();
    }

    std::cout << "window at 100 %: " << before.toString() << ", zoomed in as far as it goes: " << bounds.toString() << std::endl;
    EXPECT_GT (bounds.getWidth(), before.getWidth());
    const auto zoomed = shots.getChildFile ("main-zoomed-in.png");
    X11TestTools::takeScreenshot (zoomed);
    std::cout << "screenshot of the zoomed window: " << zoomed.getFullPathName() << std::endl;

    X11TestTools::pressKey ("ctrl+0");
    ASSERT_TRUE (waitUntil ([&] { return X11TestTools::getWindowBounds (window).getWidth() == before.getWidth(); }, 3000))
        << X11TestTools::getWindowBounds (window).toString();
    EXPECT_EQ (X11TestTools::getWindowBounds (window).getHeight(), before.getHeight());

    closeApp();
}
// A series as a user runs one: the length chosen with a click, five measurements from one click
// on "Measure RTL", five rows in the archive and the spread of exactly those rows on the page;
// then a series of twenty that Escape ends after the measurement under way.
TEST_F (MeasureFromWindow, aSeriesOfFiveGivesFiveRowsAndTheirSpreadAndEscapeStopsALongerOne)
{
    ASSERT_TRUE (openApp());

    ASSERT_TRUE (findSeriesRow());

    const auto archivedRows = [&] { return (int) readStoredResults (archive()).size(); };

    X11TestTools::clickAt (window, lengthButton (2)); // 5
    const auto rowsBefore = archivedRows();
    clickMeasure();

    ASSERT_TRUE (waitUntil ([&] { return seriesLine ("Series of 5").isNotEmpty(); }, 60000)) << logFile().loadFileAsString();
    EXPECT_EQ (countLines ("correlation chart:"), 5);
    ASSERT_EQ (archivedRows(), rowsBefore + 5) << "every result is stored before the series ends";

    // The page's figures are those of the five archived rows.
    const auto stored = lastArchivedRows (5);
    const auto expected = SeriesStatistics::of (stored);
    EXPECT_EQ (seriesLine ("Series of 5"),
               "Series of 5: " + expected.countText()
                   + (expected.numValid > 0 ? "; " + expected.samplesText() + "; " + expected.millisecondsText() : juce::String()));
    // A result that saw an xrun is not valid; every other one reads one JACK period. On a virtual
    // machine the dummy driver's periods come late now and then (seen: twice a second, idle, when
    // the host was busy), so how many of the five stay clean is not the page's to say.
    int clean = 0;
    for (auto& result : stored)
    {
        EXPECT_EQ (result.validMeasurement, ! result.xRunOccurred) << result.latencySamples;
        if (! result.xRunOccurred)
        {
            ++clean;
            EXPECT_EQ (result.latencySamples, 256);
        }
    }
    EXPECT_EQ (expected.numValid, clean);
    std::cout << "clean results in the series of five: " << clean << std::endl;

    // Collected alerts (xruns on a busy machine) come as one summary, never one per result.
    EXPECT_TRUE (X11TestTools::findWindowsNamed (xrunTitle).empty());
    dismissSeriesSummary ("Series of 5", stored);
    X11TestTools::movePointerTo ({ 5, 5 });
    juce::Thread::sleep (300);
    const auto shot = shots.getChildFile ("main-series-of-five.png");
    X11TestTools::takeWindowScreenshot (window, shot);
    std::cout << "screenshot of the series: " << shot.getFullPathName() << std::endl;

    // Twenty, stopped with Escape once the first result is in.
    X11TestTools::clickAt (window, lengthButton (4));
    const auto chartsBefore = countLines ("correlation chart:");
    clickMeasure();
    ASSERT_TRUE (waitUntil ([&] { return countLines ("correlation chart:") > chartsBefore; }, 10000));
    X11TestTools::pressKey ("Escape");
    ASSERT_TRUE (waitUntil ([&] { return seriesLine ("Series stopped after").isNotEmpty(); }, 20000)) << logFile().loadFileAsString();
    const auto measuredInStoppedSeries = countLines ("correlation chart:") - chartsBefore;
    EXPECT_GE (measuredInStoppedSeries, 1);
    EXPECT_LE (measuredInStoppedSeries, 3) << "Escape ends the series after the measurement under way";
    EXPECT_TRUE (seriesLine ("Series stopped after").startsWith ("Series stopped after " + juce::String (measuredInStoppedSeries) + " of 20: "));
    dismissSeriesSummary ("Series", lastArchivedRows (measuredInStoppedSeries));

    closeApp();
}

// The server dies in the middle of a series of twenty, as it does for an unlucky user: the series
// ends at once with one alert that names the fault and where it struck, the log says the device
// ended it, and nothing hangs.
TEST_F (MeasureFromWindow, aKilledServerEndsASeriesWithOneAlert)
{
    ASSERT_TRUE (openApp());
    ASSERT_TRUE (findSeriesRow());

    X11TestTools::clickAt (window, lengthButton (4)); // 20
    clickMeasure();
    ASSERT_TRUE (waitUntil ([&] { return countLines ("correlation chart:") >= 2; }, 20000)) << logFile().loadFileAsString();
    ASSERT_TRUE (app->killServer());

    ASSERT_TRUE (waitUntil ([&] { return seriesLine ("Series ended by the device after").isNotEmpty(); }, 15000))
        << logFile().loadFileAsString();
    const auto done = countLines ("correlation chart:") + 1; // the measurement the fault ended has no analysis
    EXPECT_TRUE (seriesLine ("Series ended by the device after").startsWith ("Series ended by the device after " + juce::String (done) + " of 20: "))
        << seriesLine ("Series ended by the device after");

    const auto summaryTitle = "Series ended after measurement " + juce::String (done) + " of 20: Device was stopped during test";
    const auto alerts = X11TestTools::waitForWindowsNamed (summaryTitle, 1, 5000);
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (X11TestTools::findWindowsTitledFrom ("Series").size(), 1u) << "one alert for the series";
    EXPECT_TRUE (X11TestTools::findWindowsNamed ("Device was stopped during test").empty()) << "the result's own alert goes in the summary";

    X11TestTools::movePointerTo ({ 5, 5 });
    juce::Thread::sleep (300);
    const auto shot = shots.getChildFile ("main-series-ended-by-server-death.png");
    X11TestTools::takeScreenshot (shot);
    std::cout << "screenshot of the series' end: " << shot.getFullPathName() << std::endl;
    X11TestTools::pressAlertButton (alerts.front());

    // Back under the same name (the killed server's slot in JACK's registry is reclaimed).
    ASSERT_TRUE (app->restartServer());
    closeApp();
}
} // namespace
