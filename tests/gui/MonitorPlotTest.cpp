// The monitor's plot drawn into an image: its labels and texts from the component, its marks
// read back from the pixels where the figures put them.
#include <gtest/gtest.h>

#include "gui/MonitorPlot.h"

namespace
{
/** A minute of runs once a second at 48 kHz: 20 ppm of drift, a jump of 0.8 samples at 31 s,
    run 11 invalid, run 21 with an xrun. */
MonitorAnalysis minuteOfRuns()
{
    MonitorAnalysis analysis;
    for (int i = 0; i < 60; ++i)
    {
        MonitorAnalysis::Point p;
        p.seconds = i;
        p.latencySamples = 1000.25 + 20.0e-6 * 48000.0 * i + (i >= 31 ? 0.8 : 0.0);
        p.uncertaintySamples = 0.3;
        p.valid = i != 10;
        p.xrun = i == 20;
        p.sampleRateHz = 48000.0;
        analysis.add (p);
    }
    return analysis;
}

int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour, int tolerance = 30)
{
    const juce::Colour c (colour);
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            n += std::abs (p.getRed() - c.getRed()) <= tolerance && std::abs (p.getGreen() - c.getGreen()) <= tolerance
                      && std::abs (p.getBlue() - c.getBlue()) <= tolerance
                   ? 1
                   : 0;
        }
    return n;
}
} // namespace

TEST (MonitorPlot, ShowsTheRunsTheirBandTheMarksAndTheJumpsLabelledWithTheFiguresUnder)
{
    MonitorPlot plot;
    plot.setSize (460, 300);

    // Before the first run: the hint and empty figures.
    EXPECT_EQ (plot.getSpreadText(), "Spread: no valid run yet");
    EXPECT_EQ (plot.getDriftText(), "Drift: unknown");
    EXPECT_EQ (plot.getJumpsText(), "Jumps: 0");

    plot.setMonitor (minuteOfRuns());
    EXPECT_EQ (plot.getJumpLabels(), juce::StringArray ({ "+0.80 samples at 31.0 s" }));
    EXPECT_EQ (plot.getJumpsText(), "Jumps: 1");
    EXPECT_TRUE (plot.getDriftText().startsWith ("Drift: 20.0")) << plot.getDriftText();
    EXPECT_TRUE (plot.getSpreadText().startsWith ("Spread: min 1000.25, max 1057.69, mean ")) << plot.getSpreadText();
    EXPECT_EQ (plot.getRunsText(), "60 runs, 59 valid");
    EXPECT_EQ (plot.getNumInvalidMarks(), 1);
    EXPECT_EQ (plot.getNumXrunMarks(), 1);

    const auto image = plot.createComponentSnapshot (plot.getLocalBounds(), true, 1.0f);
    if (const auto* folder = std::getenv ("QUORVANE_SCREENSHOT_DIR"))
    {
        juce::File file (juce::File (folder).getChildFile ("monitor-plot.png"));
        juce::FileOutputStream stream (file);
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    const auto area = MonitorPlot::plotAreaFor (plot.getLocalBounds().toFloat());

    // The invalid run's cross on the foot, the xrun's triangle on the top, the jump's dashed line.
    const auto xInvalid = juce::roundToInt (plot.xForSeconds (10.0, area));
    EXPECT_GT (countNear (image, { xInvalid - 5, juce::roundToInt (area.getBottom()) - 12, 11, 11 }, MonitorPlot::invalidColour), 8);
    const auto xXrun = juce::roundToInt (plot.xForSeconds (20.0, area));
    EXPECT_GT (countNear (image, { xXrun - 5, juce::roundToInt (area.getY()), 11, 9 }, MonitorPlot::xrunColour), 8);
    const auto xJump = juce::roundToInt (plot.xForSeconds (31.0, area));
    EXPECT_GT (countNear (image, { xJump - 1, juce::roundToInt (area.getCentreY()) - 30, 3, 60 }, MonitorPlot::jumpColour, 60), 15);

    // The line passes through a run's latency; the band is around it.
    const auto x40 = juce::roundToInt (plot.xForSeconds (40.0, area));
    const auto y40 = juce::roundToInt (plot.yForLatency (1000.25 + 0.96 * 40 + 0.8, area));
    EXPECT_GT (countNear (image, { x40 - 2, y40 - 2, 5, 5 }, MonitorPlot::lineColour, 40), 3);

    // Nothing of the curve outside the plot area's columns.
    EXPECT_EQ (countNear (image, { 0, 0, juce::roundToInt (area.getX()) - 2, juce::roundToInt (area.getBottom()) }, MonitorPlot::lineColour, 10), 0);
}
