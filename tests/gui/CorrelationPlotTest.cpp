// The correlation plot drawn into an image, its marks read back from the pixels.
#include <gtest/gtest.h>

#include "gui/CorrelationPlot.h"
#include "gui/QuorvaneLookAndFeel.h"

#include <cmath>

namespace
{
/** A window of delays -1 ... 2759 (a reported round trip of 512 at 48 kHz), noise at 0.1 with
    the given peaks (delay, height), four delays per value. */
std::shared_ptr<CorrelationTrace> makeTrace (std::initializer_list<std::pair<int, float>> peaks, bool valid)
{
    auto t = std::make_shared<CorrelationTrace>();
    t->windowStartDelay = -1;
    t->windowEndDelay = 2760;
    t->samplesPerValue = 4;
    t->reportedRtl = 512;
    t->valid = valid;
    // Ceiling division over the 2761 delays from -1 to 2759: (2760 + 1 + 3) / 4 = 691 values.
    t->values.assign ((size_t) ((t->windowEndDelay - t->windowStartDelay + 3) / 4), 0.0f);

    // The fixed seed gives the same noise on every run. It lies between 0.05 and 0.10, well below
    // the 0.2 used as the noise ceiling below.
    juce::Random random (7);
    for (auto& v : t->values)
        v = 0.05f + 0.05f * random.nextFloat();

    for (auto [delay, height] : peaks)
    {
        // The peak overwrites the one value whose four-delay bucket holds its delay.
        t->values[(size_t) t->valueIndexFor (delay)] = height;
        // Only the first listed peak of a valid trace becomes peakDelay. For an invalid trace
        // peakDelay keeps its default.
        if (t->peakDelay < 0 && valid)
            t->peakDelay = delay;
    }

    // numPeaks counts every peak given, even for invalid traces; the "3 peaks" status is read from
    // it.
    t->numPeaks = (int) peaks.size();
    return t;
}

// Compares red, green and blue within the tolerance and ignores alpha.
bool isColour (juce::Colour pixel, juce::uint32 expected, int tolerance = 40)
{
    const juce::Colour e (expected);
    return std::abs (pixel.getRed() - e.getRed()) <= tolerance && std::abs (pixel.getGreen() - e.getGreen()) <= tolerance
        && std::abs (pixel.getBlue() - e.getBlue()) <= tolerance;
}

/** The curve's outline colour, or the fill under it on the dark background. */
bool isCurve (juce::Colour pixel)
{
    // The outline is matched loosely, within 60. The fill is the background blended 35% toward the
    // curve colour and is matched within 16, so the plain background is not taken for it.
    return isColour (pixel, CorrelationPlot::curveColour, 60)
        || isColour (pixel, juce::Colour (CorrelationPlot::backgroundColour).interpolatedWith (juce::Colour (CorrelationPlot::curveColour), 0.35f).getARGB(), 16);
}

class CorrelationPlotRendering : public testing::Test
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::Image render (CorrelationPlot& plot, float scale = 1.0f)
    {
        // The snapshot is scale times the bounds, so every logical coordinate is multiplied by
        // scale to find its pixel.
        return plot.createComponentSnapshot (plot.getLocalBounds(), true, scale);
    }

    Gui::QuorvaneLookAndFeel lookAndFeel;
};
} // namespace

TEST_F (CorrelationPlotRendering, ThePeakMarkerStandsAtThePeaksDelayAtEveryZoom)
{
    // The peaks sit near the start, the middle and the end of the window, each drawn at three
    // zooms.
    for (int peakDelay : { 256, 1000, 2500 })
    {
        for (float scale : { 0.7f, 1.0f, 2.0f })
        {
            CorrelationPlot plot;
            plot.setBounds (0, 0, 480, 110);
            const auto trace = makeTrace ({ { peakDelay, 1.0f } }, true);
            plot.setTrace (trace);
            // A valid trace with a peak shows no status text.
            EXPECT_EQ (plot.getStatusText(), juce::String());

            const auto image = render (plot, scale);
            const auto area = plot.getCurveArea();
            const auto x = CorrelationPlot::xForDelay (peakDelay, *trace, area);
            // Evaluating the threshold against itself gives the y of the threshold line.
            const auto lineY = CorrelationPlot::yForValue (trace->threshold, trace->threshold, area);

            // Down the marker's column, from the line to above the noise: the marker's colour.
            const auto px = (int) std::floor (x * scale);
            // The checked run starts 3 px below the line and ends 2 px above where 0.2 would be
            // drawn, and it is rounded inward, so it stays clear of both the line's stroke and the
            // noise.
            const auto y0 = (int) std::ceil ((lineY + 3.0f) * scale);
            const auto y1 = (int) std::floor ((CorrelationPlot::yForValue (0.2f, trace->threshold, area) - 2.0f) * scale);
            // Guarantees that the loop below checks at least one pixel.
            ASSERT_LT (y0, y1);
            for (int y = y0; y < y1; ++y)
                ASSERT_TRUE (isColour (image.getPixelAt (px, y), CorrelationPlot::peakColour))
                    << peakDelay << " at " << scale << ": " << image.getPixelAt (px, y).toDisplayString (true) << " at y " << y;

            // No other column in the middle of the plot is that colour, but for the dashed marker
            // of the reported round trip (drawn in its own colour).
            const auto midY = (int) ((area.getY() + area.getHeight() * 0.7f) * scale);
            // Skips 2 px at each edge and the columns within ceil(2 * scale) of the marker, which
            // is 4 px at scale 2. The tight tolerance of 20 keeps the round-trip marker's own
            // colour from matching.
            for (int column = (int) (area.getX() * scale) + 2; column < (int) (area.getRight() * scale) - 2; ++column)
            {
                if (std::abs (column - px) > (int) std::ceil (2.0f * scale))
                {
                    ASSERT_FALSE (isColour (image.getPixelAt (column, midY), CorrelationPlot::peakColour, 20))
                        << peakDelay << " at " << scale << ": column " << column;
                }
            }

            // The curve's outline rises above the line at the peak, over the marker.
            bool curveAboveLine = false;
            // Searches from just below the top of the area to 2 px above the line, and within 4 *
            // scale columns of the marker. At scale 0.7 that width truncates to 2 columns each
            // side.
            for (int y = (int) std::ceil ((area.getY() + 1.0f) * scale); y < (int) ((lineY - 2.0f) * scale); ++y)
                for (int column = px - (int) (4 * scale); column <= px + (int) (4 * scale); ++column)
                    curveAboveLine = curveAboveLine || isCurve (image.getPixelAt (column, y));
            EXPECT_TRUE (curveAboveLine) << peakDelay << " at " << scale;
        }
    }
}

TEST_F (CorrelationPlotRendering, AnInvalidTraceHasNothingOfTheCurveAboveTheLineAndSaysSo)
{
    struct Case
    {
        std::shared_ptr<CorrelationTrace> trace;
        const char* status;
        bool curveAboveLine;
    };

    // The cases are no peaks, one peak below the line, and three near-equal peaks above the line
    // on a trace that is still invalid.
    const Case cases[] = {
        { makeTrace ({}, false), "No peak above the line", false },
        { makeTrace ({ { 600, 0.9f } }, false), "No peak above the line", false },
        { makeTrace ({ { 600, 1.0f }, { 1200, 0.99f }, { 2000, 0.995f } }, false), "3 peaks near the top", true },
    };

    for (const auto& c : cases)
    {
        CorrelationPlot plot;
        plot.setBounds (0, 0, 480, 110);
        plot.setTrace (c.trace);
        EXPECT_EQ (plot.getStatusText(), juce::String (c.status));

        const auto image = render (plot);
        const auto area = plot.getCurveArea();
        const auto lineY = CorrelationPlot::yForValue (c.trace->threshold, c.trace->threshold, area);

        // Every row from the top of the curve area to just above the line.
        int curvePixelsAbove = 0;
        // Stops 1.5 px above the line so its stroke is not counted, and skips 2 px at each edge.
        for (int y = (int) area.getY() + 1; y < (int) std::floor (lineY - 1.5f); ++y)
            for (int x = (int) area.getX() + 2; x < (int) area.getRight() - 2; ++x)
                if (isCurve (image.getPixelAt (x, y)))
                    ++curvePixelsAbove;

        // Only whether any curve pixel is found is compared; the count is printed on failure.
        EXPECT_EQ (curvePixelsAbove > 0, c.curveAboveLine) << c.status << ": " << curvePixelsAbove;
    }
}

TEST_F (CorrelationPlotRendering, TheWidenedPartOfTheWindowIsShadedAndNoTraceShowsAHint)
{
    auto widened = makeTrace ({}, true);
    widened->windowEndDelay = 18150;
    widened->samplesPerValue = 32;
    // (18151 + 31) / 32 is 568, fewer than the 691 values from makeTrace. The vector therefore
    // shrinks and keeps its first 568 noise values.
    widened->values.resize ((size_t) ((18151 + 31) / 32), 0.05f);
    widened->values[(size_t) widened->valueIndexFor (3000)] = 1.0f;
    widened->peakDelay = 3000;
    widened->widened = true;
    // Delays past 700 form the widened part of the window, which is shaded.
    widened->normalWindowEndDelay = 700;
    widened->reportedRtl = 100;

    CorrelationPlot plot;
    plot.setBounds (0, 0, 480, 110);
    plot.setTrace (widened);
    auto image = render (plot);
    const auto area = plot.getCurveArea();
    // The x at which the shaded band starts.
    const auto bandX = CorrelationPlot::xForDelay (700, *widened, area);
    const auto y = (int) (area.getY() + area.getHeight() * 0.45f);

    // The same empty background, brighter inside the band than before it.
    const auto before = image.getPixelAt ((int) (bandX - 6.0f), y);
    const auto inside = image.getPixelAt ((int) (bandX + 40.0f), y);
    // Compares a pixel 6 px before the band with one 40 px inside it, on the same row at 45% of
    // the height.
    EXPECT_GT (inside.getBrightness(), before.getBrightness() + 0.05f)
        << before.toDisplayString (true) << " " << inside.toDisplayString (true);

    plot.setTrace (nullptr);
    EXPECT_EQ (plot.getStatusText(), juce::String ("Each measurement's correlation shows here"));
    image = render (plot);
    int curvePixels = 0;
    // A row 3 px above the bottom of the area, where any noise fill would show, must have no curve
    // pixels.
    for (int x = (int) area.getX() + 2; x < (int) area.getRight() - 2; ++x)
        if (isCurve (image.getPixelAt (x, (int) area.getBottom() - 3)))
            ++curvePixels;
    EXPECT_EQ (curvePixels, 0);
}
