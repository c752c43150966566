#include <gtest/gtest.h>

#include "LoopbackWindowTest.h"
#include "X11TestTools.h"

#include "gui/CorrelationPlot.h"
#include "measurement/CaptureAnalyser.h"
#include "measurement/TestPattern.h"

// As a user would: the real application on a virtual display, on a private JACK server with the
// virtual loop-back cable, a measurement clicked with xdotool, and the correlation plot under the
// device settings read back from the window's pixels.
namespace
{
const juce::String undetectedTitle ("Couldn't reliably detect test signal");

// On the page, the plot's column starts at x = 320, its foot at 456.
constexpr int plotLeft = 320;
constexpr int plotFoot = 456;

/** A figure the engine wrote to the log, from the last line holding "name = ". */
int lastLoggedFigure (const juce::StringArray& lines, const juce::String& name)
{
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].contains (name + " = "))
            return lines[i].fromFirstOccurrenceOf (name + " = ", false, false).getIntValue();
    return -1;
}

bool isColour (juce::Colour pixel, juce::uint32 expected, int tolerance)
{
    const juce::Colour e (expected);
    return std::abs (pixel.getRed() - e.getRed()) <= tolerance && std::abs (pixel.getGreen() - e.getGreen()) <= tolerance
        && std::abs (pixel.getBlue() - e.getBlue()) <= tolerance;
}

class CorrelationPlotFromWindow : public LoopbackWindowTest
{
protected:
    /** The plot's bounds in the window: its column is fixed, its top is where its background
        starts above its foot (read down its left edge, clear of the labels and the corners). */
    static juce::Rectangle<int> findPlot (const juce::Image& image)
    {
        const auto x = pageLeft + plotLeft + 1;
        auto top = pageTop + plotFoot - 10;
        while (top > pageTop && isColour (image.getPixelAt (x, top - 1), CorrelationPlot::backgroundColour, 2))
            --top;

        // The corner's rounding leaves the edge column a few pixels short of the top.
        top -= 3;
        const auto width = image.getWidth() - 2 * pageLeft - 340;
        return { pageLeft + plotLeft, top, width, pageTop + plotFoot - top };
    }

    /** The columns of the plot where a white run at least 15 pixels tall stands: the peak marker
        (the text is shorter). */
    static std::vector<int> markerColumns (const juce::Image& image, juce::Rectangle<int> plot)
    {
        std::vector<int> columns;
        for (int x = plot.getX(); x < plot.getRight(); ++x)
        {
            int run = 0, longest = 0;
            for (int y = plot.getY(); y < plot.getBottom(); ++y)
            {
                run = isColour (image.getPixelAt (x, y), CorrelationPlot::peakColour, 24) ? run + 1 : 0;
                longest = std::max (longest, run);
            }
            if (longest >= 15)
                columns.push_back (x);
        }
        return columns;
    }

    /** The row of the line: the one with most of the line's colour. */
    static int lineRow (const juce::Image& image, juce::Rectangle<int> plot)
    {
        int best = -1, bestCount = 0;
        for (int y = plot.getY(); y < plot.getBottom(); ++y)
        {
            int count = 0;
            for (int x = plot.getX(); x < plot.getRight(); ++x)
                count += isColour (image.getPixelAt (x, y), CorrelationPlot::lineColour, 24) ? 1 : 0;
            if (count > bestCount)
            {
                best = y;
                bestCount = count;
            }
        }
        return bestCount > plot.getWidth() / 2 ? best : -1;
    }

    juce::File saveWindow (const juce::String& name) const
    {
        const auto file = shots.getChildFile (name);
        X11TestTools::takeWindowScreenshot (window, file);
        std::cout << "screenshot: " << file.getFullPathName() << std::endl;
        return file;
    }
};
} // namespace

TEST_F (CorrelationPlotFromWindow, ThePeakMarkerStandsAtTheMeasuredLatencyAndWithoutTheCableNothingRisesAboveTheLine)
{
    ASSERT_TRUE (openApp());

    ASSERT_TRUE (measure());
    const auto lines = logLines();
    const auto measured = lastLoggedFigure (lines, "measured RTL");
    const auto reported = lastLoggedFigure (lines, "reported RTL");
    ASSERT_GT (measured, 0) << lines.joinIntoString ("\n");
    ASSERT_GT (reported, 0);

    X11TestTools::movePointerTo ({ 1200, 1000 });
    juce::Thread::sleep (300);
    saveWindow ("main-correlation-plot-valid.png");
    auto image = X11TestTools::grabWindow (window);
    auto plot = findPlot (image);
    ASSERT_GE (plot.getHeight(), 60) << plot.toString();

    // Where the page draws the measured delay: the window runs from one sample before the
    // pulse block to five reported round trips past it (at 48 kHz, normal length).
    const auto patternLength = TestPattern::lengthFor (48000.0, false);
    const auto offset = TestPattern::offsetFor (patternLength);
    CorrelationTrace window48k;
    window48k.windowStartDelay = -1;
    window48k.windowEndDelay = std::min (patternLength, offset + CaptureAnalyser::searchWindowFactor * reported + TestPattern::pulseBlockLength) - offset;
    const auto area = CorrelationPlot::curveAreaFor (plot.toFloat());
    const auto expectedX = CorrelationPlot::xForDelay (measured, window48k, area);

    const auto columns = markerColumns (image, plot);
    ASSERT_FALSE (columns.empty()) << "no peak marker in " << plot.toString();
    EXPECT_LE (columns.size(), 3u);
    for (auto x : columns)
        EXPECT_NEAR ((float) x + 0.5f, expectedX, 2.0f) << "measured " << measured << ", reported " << reported;

    // Pull the cable out: the capture is silent, the result invalid, and nothing of the curve
    // rises above the line.
    const auto server = app->getServerName();
    ASSERT_EQ (X11TestTools::runProgram ({ "env", "JACK_DEFAULT_SERVER=" + server, "jack_disconnect", "Quorvane:out_1", "Quorvane:in_1" }), 0);
    ASSERT_TRUE (measure());
    const auto alerts = X11TestTools::waitForWindowsNamed (undetectedTitle, 1, 10000);
    ASSERT_EQ (alerts.size(), 1u);
    X11TestTools::pressAlertButton (alerts.front());
    X11TestTools::waitForWindowsNamed (undetectedTitle, 0, 5000);
    X11TestTools::movePointerTo ({ 1200, 1000 });
    juce::Thread::sleep (300);

    saveWindow ("main-correlation-plot-unpatched.png");
    image = X11TestTools::grabWindow (window);
    plot = findPlot (image);
    const auto line = lineRow (image, plot);
    ASSERT_GT (line, plot.getY()) << plot.toString();
    EXPECT_TRUE (markerColumns (image, plot).empty());

    int curveAbove = 0;
    for (int y = plot.getY(); y < line - 1; ++y)
        for (int x = plot.getX() + 36; x < plot.getRight() - 2; ++x)
            curveAbove += isColour (image.getPixelAt (x, y), CorrelationPlot::curveColour, 40) ? 1 : 0;
    EXPECT_EQ (curveAbove, 0);

    // And something of the curve is drawn: along the foot of the curve area.
    int curveAtFoot = 0;
    for (int x = (int) area.getX() + 2; x < (int) area.getRight() - 2; ++x)
        for (int y = (int) area.getBottom() - 3; y <= (int) area.getBottom(); ++y)
            curveAtFoot += isColour (image.getPixelAt (x, y), CorrelationPlot::curveColour, 60) ? 1 : 0;
    EXPECT_GT (curveAtFoot, (int) area.getWidth() / 2);

    closeApp();
}
