#include <gtest/gtest.h>

#include "LoopbackWindowTest.h"
#include "ResultTestTools.h"
#include "X11TestTools.h"

#include "gui/MonitorPlot.h"

// As a user would: the real application on a virtual display, on a private JACK server with the
// virtual loop-back cable, the monitor opened, set to once a second, started and stopped with
// xdotool, its plot read back from the window's pixels and its runs from the archive.
namespace
{
using X11TestTools::waitUntil;

bool isColour (juce::Colour pixel, juce::uint32 expected, int tolerance)
{
    const juce::Colour e (expected);
    return std::abs (pixel.getRed() - e.getRed()) <= tolerance && std::abs (pixel.getGreen() - e.getGreen()) <= tolerance
        && std::abs (pixel.getBlue() - e.getBlue()) <= tolerance;
}

class MonitorFromWindow : public LoopbackWindowTest
{
protected:
    /** The device settings' white boxes at the top of the right-hand column. */
    bool devicePanelShows() const
    {
        const auto image = X11TestTools::grabWindow (window);
        for (int y = pageTop + 8; y < pageTop + 40; ++y)
            for (int x = pageLeft + 320; x < image.getWidth() - 20; x += 2)
                if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                    return true;
        return false;
    }

    /** The series row's centre line, from the chosen length button's blue. */
    int findSeriesRow() const
    {
        int row = -1;
        waitUntil ([&] {
            const auto image = X11TestTools::grabWindow (window);
            for (int y = pageTop + 150; y < pageTop + 456 && row < 0; ++y)
                if (const auto p = image.getPixelAt (pageLeft + 320 + 52 + 16, y); p.getBlue() > 200 && p.getRed() < 120 && p.getGreen() < 120)
                    row = y + 10;
            return row > 0;
        },
                   10000);
        return row;
    }

    /** The monitor's plot background high in the right-hand column, where the settings were. */
    bool monitorShows() const
    {
        const auto image = X11TestTools::grabWindow (window);
        return isColour (image.getPixelAt (pageLeft + 330, pageTop + 120), MonitorPlot::backgroundColour, 2)
            && isColour (image.getPixelAt (pageLeft + 330, pageTop + 300), MonitorPlot::backgroundColour, 2);
    }

    juce::File archive() const { return home.getConfigFolder().getChildFile ("Log table data archive.xml"); }
    int archivedRows() const { return (int) readStoredResults (archive()).size(); }
};
} // namespace

TEST_F (MonitorFromWindow, OnceASecondTheRunsArriveInThePlotAndInTheLogUntilStopped)
{
    ASSERT_TRUE (openApp());
    ASSERT_TRUE (waitUntil ([&] { return devicePanelShows(); }, 30000));
    const auto rowY = findSeriesRow();
    ASSERT_GT (rowY, 0);

    const auto pageWidth = X11TestTools::grabWindow (window).getWidth() - 2 * pageLeft;
    const auto columnWidth = pageWidth - 340;

    // "Monitor" at the right end of the series row: the monitor takes the settings' place.
    // A click that reaches the window while the framework is busy with its own round trip to the
    // X server can be lost on a loaded machine (the loop-back tests click "Measure RTL" again for
    // the same reason); showing the monitor twice is harmless.
    ASSERT_FALSE (monitorShows());
    bool shown = false;
    for (int click = 1; click <= 3 && ! shown; ++click)
    {
        X11TestTools::clickAt (window, { pageLeft + 320 + columnWidth - 36, rowY });
        shown = waitUntil ([&] { return monitorShows(); }, 5000);
    }
    if (! shown)
    {
        X11TestTools::takeWindowScreenshot (window, shots.getChildFile ("main-monitor-not-shown.png"));
        FAIL() << "the monitor did not replace the settings";
    }

    // Every: the first choice, 1 s, from the box's menu.
    const juce::Point<int> intervalBox { pageLeft + 320 + 44 + 35, pageTop + 8 + 12 };
    X11TestTools::clickAt (window, intervalBox);
    juce::Thread::sleep (600);
    X11TestTools::clickAt (window, intervalBox.translated (0, 26));
    juce::Thread::sleep (400);

    const auto before = archivedRows();
    const auto measuredBefore = countLines ("measured RTL");
    X11TestTools::clickAt (window, { pageLeft + 320 + columnWidth / 2, pageTop + 8 + 28 + 12 }); // "Start monitor"

    // Four runs within a generous time: once a second, not every ten.
    ASSERT_TRUE (waitUntil ([&] { return countLines ("measured RTL") >= measuredBefore + 4; }, 25000))
        << countLines ("measured RTL") - measuredBefore << " runs";

    // "Stop series" over the buttons on the left.
    X11TestTools::clickAt (window, { pageLeft + 16 + 144, pageTop + 396 + 12 });
    ASSERT_TRUE (waitUntil ([&] { return countLines ("Monitor stopped every 1.0 s") >= 1; }, 15000))
        << logLines().joinIntoString ("\n");

    // A run disturbed by an xrun (a busy machine) brings the summary's alert at the end, as a
    // series does: dismissed as a user would (Escape on the page itself stops nothing now).
    juce::Thread::sleep (800);
    X11TestTools::pressKey ("Escape");
    X11TestTools::movePointerTo ({ 1200, 1000 });
    juce::Thread::sleep (500);
    const auto file = shots.getChildFile ("main-monitor-plot.png");
    X11TestTools::takeWindowScreenshot (window, file);
    std::cout << "screenshot: " << file.getFullPathName() << std::endl;

    // Every run is in the archive. The plot in the right-hand column: a dot on the line for
    // every valid run, a cross or a triangle for the others (xruns on a busy machine).
    const auto runs = countLines ("measured RTL") - measuredBefore;
    ASSERT_TRUE (waitUntil ([&] { return archivedRows() >= before + runs; }, 10000));
    int valid = 0, invalid = 0;
    const auto rows = readStoredResults (archive());
    for (size_t i = (size_t) before; i < rows.size(); ++i)
        (rows[i].validMeasurement ? valid : invalid) += 1;

    const auto image = X11TestTools::grabWindow (window);
    int line = 0, marks = 0, background = 0;
    for (int y = pageTop + 70; y < pageTop + 400; ++y)
        for (int x = pageLeft + 330; x < pageLeft + 320 + columnWidth - 4; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            line += isColour (p, MonitorPlot::lineColour, 24) ? 1 : 0;
            marks += isColour (p, MonitorPlot::invalidColour, 24) || isColour (p, MonitorPlot::xrunColour, 24) ? 1 : 0;
            background += isColour (p, MonitorPlot::backgroundColour, 2) ? 1 : 0;
        }
    std::cout << valid << " valid and " << invalid << " invalid runs" << std::endl;
    EXPECT_EQ (line >= 4, valid > 0) << line;
    EXPECT_EQ (marks >= 8, invalid > 0) << marks;
    EXPECT_GT (background, 50000);

    // The summary line the session wrote: a steady cable, no jump.
    juce::String summary;
    for (auto& l : logLines())
        if (l.contains ("Monitor stopped every 1.0 s"))
            summary = l;
    EXPECT_TRUE (summary.contains ("; 0 jumps")) << summary;

    closeApp();
}
