/*
 * Draws a correlation trace. Painting fills a rounded background and shades the part of the window
 * only a widened search covered. It then draws the axes, the curve and its markers, and a status
 * box over the curve when getStatusText gives text. xForDelay maps delays to x linearly across the
 * trace's window, while yForValue maps values to y with the threshold at four fifths of the
 * height. The curve has one column per unit of width, filled by columnValues with each column's
 * largest value. The trace is shared and read-only; setTrace swaps it and repaints.
 */
#include "gui/CorrelationPlot.h"

#include <cmath>

namespace
{
// Room outside the curve area: the left for the value labels, the bottom for the delay tick
// labels, the top for the marker label strip and the peak pointer.
constexpr float leftMargin = 34.0f;
constexpr float rightMargin = 10.0f;
constexpr float topMargin = 18.0f;
constexpr float bottomMargin = 17.0f;
// The values above the line decide the count of peaks but span a fiftieth of the scale: the
// axis gives them the top fifth of the height, the rest of the scale the lower four fifths.
constexpr float lineHeightFraction = 0.8f;
constexpr float strokeWidth = 1.5f;
constexpr float labelHeight = 12.0f;

juce::Font labelFont() { return juce::Font (labelHeight); }

/** 1, 2 or 5 times a power of ten: the step between ticks that puts about maxTicks over span. */
double tickStep (double span, int maxTicks)
{
    // A span of zero or less, or fewer than one tick, falls back to a step of 1.
    if (span <= 0.0 || maxTicks < 1)
        return 1.0;

    const auto rough = span / maxTicks;
    // rough is the step that gives exactly maxTicks, and power is the largest power of ten not
    // above it; for a span of 1000 over 9 ticks, rough is 111.1 and power 100, factor 1 gives 100
    // (too small) and factor 2 gives 200.
    const auto power = std::pow (10.0, std::floor (std::log10 (rough)));

    for (auto factor : { 1.0, 2.0, 5.0, 10.0 })
        if (factor * power >= rough)
            return std::max (1.0, factor * power);

    return std::max (1.0, 10.0 * power);
}

/** A label beside a marker at x, in the strip above the curve: to its right or its left, kept
    within the plot. */
juce::Rectangle<float> labelBeside (float x, float width, bool toTheRight, juce::Rectangle<float> strip)
{
    // The label keeps 6 units from the marker; a label to the left ends 6 units before it.
    auto left = toTheRight ? x + 6.0f : x - 6.0f - width;
    // The max keeps the upper bound from falling below the strip's left edge, so a label wider
    // than the strip starts at that edge.
    left = juce::jlimit (strip.getX(), std::max (strip.getX(), strip.getRight() - width), left);
    return { left, strip.getY(), width, strip.getHeight() };
}
} // namespace

CorrelationPlot::CorrelationPlot()
{
    // Not opaque, because the rounded background leaves the corners undrawn; clicks pass through
    // to whatever lies beneath.
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

void CorrelationPlot::setTrace (std::shared_ptr<const CorrelationTrace> newTrace)
{
    trace = std::move (newTrace);
    repaint();
}

juce::String CorrelationPlot::getStatusText() const
{
    // The checks run in order (no trace, no values, no peak, several peaks, then validity), so a
    // trace with several peaks reports their count even when it is also invalid.
    if (trace == nullptr)
        return TRANS ("Each measurement's correlation shows here");

    if (trace->values.empty())
        return TRANS ("Nothing was searched");

    const auto peaks = trace->peaksAboveLine();

    if (peaks == 0)
        return TRANS ("No peak above the line");

    if (peaks > 1)
        return juce::String (peaks) + " " + TRANS ("peaks near the top");

    if (! trace->valid)
        return TRANS ("Not a valid measurement");

    // One peak above the line and a valid result: the markers say enough, so no status box is
    // drawn.
    return {};
}

juce::Rectangle<float> CorrelationPlot::curveAreaFor (juce::Rectangle<float> bounds) noexcept
{
    return bounds.withTrimmedLeft (leftMargin)
        .withTrimmedRight (rightMargin)
        .withTrimmedTop (topMargin)
        .withTrimmedBottom (bottomMargin);
}

float CorrelationPlot::xForDelay (double delay, const CorrelationTrace& t, juce::Rectangle<float> area) noexcept
{
    // A window with no width puts every delay at the left edge rather than dividing by zero; for a
    // window of 100 to 300 over a 200-wide area, delay 250 sits 150 units right of the left edge.
    const auto span = (double) t.windowEndDelay - (double) t.windowStartDelay;
    if (span <= 0.0)
        return area.getX();

    return area.getX() + (float) ((delay - t.windowStartDelay) / span * area.getWidth());
}

float CorrelationPlot::yForValue (float value, float threshold, juce::Rectangle<float> area) noexcept
{
    // The clamps keep both branches from dividing by zero; with threshold 0.98 in a 100-high area,
    // 0.49 lands 40 up, 0.98 lands 80 up and 0.99 lands 90 up.
    const auto v = juce::jlimit (0.0f, 1.0f, value);
    const auto t = juce::jlimit (0.01f, 0.999f, threshold);
    const auto fraction = v <= t ? lineHeightFraction * v / t
                                 : lineHeightFraction + (1.0f - lineHeightFraction) * (v - t) / (1.0f - t);
    return area.getBottom() - fraction * area.getHeight();
}

std::vector<float> CorrelationPlot::columnValues (const CorrelationTrace& t, int numColumns)
{
    // Sized before the early return, so a window with no width still gives numColumns zeros; a
    // negative count gives an empty vector.
    std::vector<float> columns ((size_t) std::max (0, numColumns), 0.0f);
    const auto span = (double) t.windowEndDelay - (double) t.windowStartDelay;

    if (numColumns <= 0 || span <= 0.0)
        return columns;

    // Every value goes to each column its group of delays touches: a narrow peak keeps its
    // height in every column it reaches, whatever the width.
    for (size_t k = 0; k < t.values.size(); ++k)
    {
        // Each value covers samplesPerValue delays from its own delay, measured from the window
        // start and cut at the window's end; with a span of 200 and 100 columns, a value covering
        // 10 to 14 fills columns 5 and 6.
        const auto first = (double) t.delayOfValue ((int) k) - t.windowStartDelay;
        const auto last = std::min (span, first + t.samplesPerValue);
        const auto c0 = juce::jlimit (0, numColumns - 1, (int) std::floor (first / span * numColumns));
        // c1 is at least c0, so a value narrower than a column still reaches one column; the -1
        // after ceil keeps a value ending exactly on a column boundary out of the next column.
        const auto c1 = juce::jlimit (c0, numColumns - 1, (int) std::ceil (last / span * numColumns) - 1);

        for (int c = c0; c <= c1; ++c)
            columns[(size_t) c] = std::max (columns[(size_t) c], t.values[k]);
    }

    return columns;
}

void CorrelationPlot::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (backgroundColour));
    g.fillRoundedRectangle (bounds, 6.0f);

    const auto area = getCurveArea();
    // A curve area this small gets only the background.
    if (area.getWidth() < 20.0f || area.getHeight() < 10.0f)
        return;

    // Shaded only when the search was widened and the window really extends past the normal end.
    if (trace != nullptr && trace->widened && trace->windowEndDelay > trace->normalWindowEndDelay)
    {
        // The part only the widened search covered.
        const auto x = juce::jlimit (area.getX(), area.getRight(), xForDelay (trace->normalWindowEndDelay, *trace, area));
        g.setColour (juce::Colour (widenedColour));
        g.fillRect (juce::Rectangle<float> (x, area.getY(), area.getRight() - x, area.getHeight()));
        g.setColour (juce::Colours::white.withAlpha (0.75f));
        g.setFont (labelFont());
        // The label sits 4 units under the threshold line and is shortened with an ellipsis when
        // the shaded part is too narrow.
        const auto underLine = yForValue (trace->threshold, trace->threshold, area) + 4.0f;
        g.drawText (TRANS ("widened search"), juce::Rectangle<float> (x + 4.0f, underLine, area.getRight() - x - 6.0f, labelHeight + 2.0f),
                    juce::Justification::centredLeft, true);
    }

    paintAxes (g, area);

    if (trace != nullptr)
    {
        paintCurve (g, area);
        paintMarkers (g, area);
    }

    const auto status = getStatusText();
    if (status.isNotEmpty())
        paintStatus (g, area, status);
}

void CorrelationPlot::paintAxes (juce::Graphics& g, juce::Rectangle<float> area) const
{
    g.setColour (juce::Colour (axisColour));
    // The axes are filled bars just outside the curve area, to its left and below it, so they
    // never cover the curve; the bottom bar reaches left to meet the vertical one.
    g.fillRect (juce::Rectangle<float> (area.getX() - strokeWidth, area.getY(), strokeWidth, area.getHeight() + strokeWidth));
    g.fillRect (juce::Rectangle<float> (area.getX() - strokeWidth, area.getBottom(), area.getWidth() + strokeWidth, strokeWidth));

    g.setFont (labelFont());
    const auto labelX = getLocalBounds().toFloat().getX() + 2.0f;
    const auto labelWidth = area.getX() - labelX - 4.0f;
    // Without a trace, 0.98 places the line and its label.
    const auto threshold = trace != nullptr ? trace->threshold : 0.98f;
    const auto lineY = yForValue (threshold, threshold, area);

    // The band above the line has a scale of its own: tinted, with its top labelled.
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (juce::Rectangle<float> (area.getX(), area.getY(), area.getWidth(), lineY - area.getY()));
    g.setColour (juce::Colour (axisColour));
    g.drawText ("1", juce::Rectangle<float> (labelX, area.getY() - 3.0f, labelWidth, labelHeight),
                juce::Justification::centredRight, false);
    g.drawText ("0", juce::Rectangle<float> (labelX, area.getBottom() - labelHeight, labelWidth, labelHeight),
                juce::Justification::centredRight, false);

    g.setColour (juce::Colour (lineColour));
    g.drawText (juce::String (threshold, 2),
                juce::Rectangle<float> (labelX, lineY - labelHeight / 2.0f, labelWidth, labelHeight),
                juce::Justification::centredRight, false);

    if (trace == nullptr)
    {
        // Without a trace only the line is drawn, with no ticks, since there is no window to span.
        g.fillRect (juce::Rectangle<float> (area.getX(), lineY - strokeWidth / 2.0f, area.getWidth(), strokeWidth));
        return;
    }

    // Ticks along the delay axis, in samples, a label's width apart at least.
    const auto span = (double) trace->windowEndDelay - trace->windowStartDelay;
    // Allows at most one tick per 64 units of width; a 300-wide area over a window of 0 to 1000
    // allows 4, so rough is 250, the step is 500 and ticks fall at 0, 500 and 1000.
    const auto maxTicks = std::max (1, (int) (area.getWidth() / 64.0f));
    const auto step = tickStep (span, maxTicks);
    g.setColour (juce::Colour (axisColour));

    // Starts at the first multiple of step not below the window start (and never below 0), so
    // ticks fall on round numbers and no negative delay is labelled.
    for (auto d = std::ceil (std::max (0.0, (double) trace->windowStartDelay) / step) * step; d <= trace->windowEndDelay; d += step)
    {
        const auto x = xForDelay (d, *trace, area);
        g.fillRect (juce::Rectangle<float> (x - strokeWidth / 2.0f, area.getBottom(), strokeWidth, 4.0f));
        const auto text = juce::String ((juce::int64) d);
        const auto width = labelFont().getStringWidthFloat (text) + 4.0f;
        // Each label is centred on its tick, but shifted to stay between half the left margin and
        // the component's right edge.
        auto left = juce::jlimit (area.getX() - leftMargin / 2.0f, getWidth() - width, x - width / 2.0f);
        g.drawText (text, juce::Rectangle<float> (left, area.getBottom() + 4.0f, width, labelHeight),
                    juce::Justification::centred, false);
    }
}

void CorrelationPlot::paintCurve (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // One point per unit of width: at most a few hundred segments, whatever the window.
    const auto numColumns = std::max (1, (int) area.getWidth());
    const auto columns = columnValues (*trace, numColumns);
    const auto columnWidth = area.getWidth() / (float) numColumns;

    juce::Path outline;
    for (int c = 0; c < numColumns; ++c)
    {
        const auto x = area.getX() + ((float) c + 0.5f) * columnWidth;
        const auto y = yForValue (columns[(size_t) c], trace->threshold, area);
        if (c == 0)
            outline.startNewSubPath (area.getX(), y);
        outline.lineTo (x, y);
    }
    outline.lineTo (area.getRight(), yForValue (columns.back(), trace->threshold, area));

    // The fill copies the open outline and closes it along the bottom, so only the fill is closed
    // and the stroke is not.
    auto filled = outline;
    filled.lineTo (area.getRight(), area.getBottom());
    filled.lineTo (area.getX(), area.getBottom());
    filled.closeSubPath();
    g.setColour (juce::Colour (curveColour).withAlpha (0.35f));
    g.fillPath (filled);

    g.setColour (juce::Colour (curveColour));
    g.strokePath (outline, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The line a value has to pass to count as a peak.
    g.setColour (juce::Colour (lineColour));
    // Drawn after the fill and stroke, so the threshold line stays visible over the curve.
    const auto lineY = yForValue (trace->threshold, trace->threshold, area);
    g.fillRect (juce::Rectangle<float> (area.getX(), lineY - strokeWidth / 2.0f, area.getWidth(), strokeWidth));
}

void CorrelationPlot::paintMarkers (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& t = *trace;
    // The label strip runs along the component's top, inside the curve area's top margin.
    const juce::Rectangle<float> strip (2.0f, 2.0f, (float) getWidth() - 4.0f, labelHeight + 2.0f);
    const auto font = labelFont();
    g.setFont (font);

    const auto inWindow = [&] (int delay) { return delay >= t.windowStartDelay && delay < t.windowEndDelay; };
    // A marker shows only when its delay lies inside the window, end excluded; a negative peak
    // delay or a reported round trip of 0 or less means no marker.
    const auto hasPeak = t.peakDelay >= 0 && inWindow (t.peakDelay);
    const auto hasReported = t.reportedRtl > 0 && inWindow (t.reportedRtl);
    const auto peakX = hasPeak ? xForDelay (t.peakDelay, t, area) : 0.0f;
    const auto reportedX = hasReported ? xForDelay (t.reportedRtl, t, area) : 0.0f;

    // Each label on the side away from the other marker, so that they never overlap.
    const auto reportedLeftOfPeak = reportedX <= peakX;

    if (hasReported)
    {
        juce::Path line;
        line.startNewSubPath (reportedX, area.getY() - 2.0f);
        line.lineTo (reportedX, area.getBottom());
        juce::Path dashed;
        const float dashes[] = { 4.0f, 3.0f };
        // Dashes are 4 units long with 3-unit gaps, and the outline of the dashed stroke is
        // filled.
        juce::PathStrokeType (strokeWidth).createDashedStroke (dashed, line, dashes, 2);
        g.setColour (juce::Colour (reportedColour));
        g.fillPath (dashed);

        const auto text = TRANS ("reported") + " " + juce::String (t.reportedRtl);
        const auto width = font.getStringWidthFloat (text) + 4.0f;
        // Equal positions count as left of the peak, so in that case the reported label goes left
        // and the peak's goes right; with no peak, the reported label goes right.
        g.drawText (text, labelBeside (reportedX, width, ! (hasPeak && reportedLeftOfPeak), strip), juce::Justification::centred, false);
    }

    if (hasPeak)
    {
        // Under the line the marker covers the curve; above it the curve's tip shows, under
        // a pointer from the label's strip.
        g.setColour (juce::Colour (peakColour));
        const auto lineY = yForValue (t.threshold, t.threshold, area);
        g.fillRect (juce::Rectangle<float> (peakX - 1.0f, lineY + strokeWidth, 2.0f, area.getBottom() - lineY - strokeWidth));
        juce::Path pointer;
        pointer.addTriangle (peakX - 4.0f, area.getY() - 6.0f, peakX + 4.0f, area.getY() - 6.0f, peakX, area.getY() - 1.0f);
        g.fillPath (pointer);

        const auto text = juce::String (t.peakDelay) + " " + TRANS ("samples") + (t.inverted ? " " + TRANS ("(inverted)") : juce::String());
        const auto width = font.getStringWidthFloat (text) + 4.0f;
        // Without a reported marker the peak label is centred on the peak: starting from peakX
        // minus half the width minus 6 and placing it to the right adds the 6 back.
        const auto bounds = hasReported ? labelBeside (peakX, width, reportedLeftOfPeak, strip)
                                        : labelBeside (peakX - width / 2.0f - 6.0f, width, true, strip);
        g.drawText (text, bounds, juce::Justification::centred, false);
    }
}

void CorrelationPlot::paintStatus (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text) const
{
    const juce::Font font (13.0f);
    // The box fits the text with 8 units of padding on each side but is never wider than the area
    // less 8; longer text gets an ellipsis.
    const auto width = std::min (area.getWidth() - 8.0f, font.getStringWidthFloat (text) + 16.0f);
    // Centred horizontally, a little below the middle of the curve area, at 55 percent of its
    // height from the top.
    const auto box = juce::Rectangle<float> (width, 20.0f).withCentre ({ area.getCentreX(), area.getY() + area.getHeight() * 0.55f });

    g.setColour (juce::Colour (backgroundColour).withAlpha (0.85f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, true);
}
