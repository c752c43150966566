/*
 * Draws a monitor's runs from its own copy of a MonitorAnalysis: setMonitor stores the copy and
 * recomputes the time and latency ranges, which xForSeconds and yForLatency then use to map every
 * point. paint lays out the curve's rectangle with the static plotAreaFor, then draws the axes,
 * the uncertainty band and the latency line through valid runs, marks for invalid runs, xruns and
 * jumps, and the summary texts. The text getters and mark counters read the same copy, so what
 * they return matches what the plot shows.
 */
#include "gui/MonitorPlot.h"

namespace
{
// Height of every label; plotAreaFor reserves this plus 4 pixels above and below the curve for the
// jump and time labels.
constexpr float labelHeight = 13.0f;
// Width kept left of the curve for the latency labels.
constexpr float leftMargin = 64.0f;

juce::Font labelFont() { return juce::Font (labelHeight); }
} // namespace

const char* const MonitorPlot::emptyText = "The monitor's runs appear here: the latency against time";

MonitorPlot::MonitorPlot()
{
    setOpaque (true);
}

void MonitorPlot::setMonitor (const MonitorAnalysis& analysis)
{
    monitor = analysis;
    updateRanges();
    repaint();
}

void MonitorPlot::updateRanges()
{
    const auto& points = monitor.getPoints();
    // With no runs the time axis spans 0 to 1 s.
    firstSeconds = points.empty() ? 0.0 : points.front().seconds;
    lastSeconds = points.empty() ? 1.0 : points.back().seconds;
    // The span is at least one second, so xForSeconds never divides by zero, even with a single
    // run.
    if (lastSeconds - firstSeconds < 1.0)
        lastSeconds = firstSeconds + 1.0;

    // The range covers every valid run's latency plus and minus its uncertainty, a negative
    // uncertainty counting as zero; invalid runs do not widen it.
    bool any = false;
    for (const auto& p : points)
    {
        if (! p.valid)
            continue;
        const auto u = std::max (0.0, p.uncertaintySamples);
        lowSamples = any ? std::min (lowSamples, p.latencySamples - u) : p.latencySamples - u;
        highSamples = any ? std::max (highSamples, p.latencySamples + u) : p.latencySamples + u;
        any = true;
    }

    if (! any)
    {
        lowSamples = 0.0;
        highSamples = 1.0;
    }

    // At least a sample of range, so that a steady loop shows as a flat line, not as noise.
    const auto middle = 0.5 * (lowSamples + highSamples);
    // The range is widened by 10 % about its middle and kept at least one sample wide. Example:
    // runs at 100 and 104 samples with no uncertainty give middle 102 and half 2.2, so 99.8 to
    // 104.2; runs spanning 100.1 to 100.5 give half max (0.5, 0.22) = 0.5, so 99.8 to 100.8. This
    // also keeps yForLatency from dividing by zero.
    const auto half = std::max (0.5, 0.5 * (highSamples - lowSamples) * 1.1);
    lowSamples = middle - half;
    highSamples = middle + half;
}

juce::Rectangle<float> MonitorPlot::plotAreaFor (juce::Rectangle<float> bounds) noexcept
{
    // Static, so the curve's rectangle can be found without an instance; the summary strip of
    // summaryHeight sits under the time labels.
    auto area = bounds.reduced (6.0f);
    area.removeFromBottom ((float) summaryHeight);
    area.removeFromLeft (leftMargin);
    area.removeFromBottom (labelHeight + 4.0f); // the time axis' labels
    area.removeFromTop (labelHeight + 4.0f);    // room for the jumps' labels
    area.removeFromRight (8.0f);
    return area;
}

float MonitorPlot::xForSeconds (double seconds, juce::Rectangle<float> area) const noexcept
{
    // Linear mapping from the first run's time at the left edge to the last run's time at the
    // right edge.
    return area.getX() + (float) ((seconds - firstSeconds) / (lastSeconds - firstSeconds)) * area.getWidth();
}

float MonitorPlot::yForLatency (double samples, juce::Rectangle<float> area) const noexcept
{
    // Inverted, since screen y grows downward: the highest latency sits at the top.
    return area.getBottom() - (float) ((samples - lowSamples) / (highSamples - lowSamples)) * area.getHeight();
}

juce::String MonitorPlot::getSpreadText() const
{
    const auto& s = monitor.getSpread();
    // Without a valid run the min, max and mean would mean nothing, so a message takes their
    // place.
    if (s.numValid == 0)
        return TRANS ("Spread: no valid run yet");

    return TRANS ("Spread:") + " min " + juce::String (s.min, 2) + ", max " + juce::String (s.max, 2) + ", mean " + juce::String (s.mean, 2)
         + ", sd " + juce::String (s.sd, 3) + " " + TRANS ("samples");
}

juce::String MonitorPlot::getRunsText() const
{
    // Singular "run" only for exactly one run; the valid count comes from the spread.
    return juce::String (monitor.getNumRuns()) + " " + (monitor.getNumRuns() == 1 ? TRANS ("run") : TRANS ("runs")) + ", "
         + juce::String (monitor.getSpread().numValid) + " " + TRANS ("valid");
}

juce::String MonitorPlot::getDriftText() const
{
    return TRANS ("Drift:") + " " + MonitorAnalysis::driftText (monitor.getDrift());
}

juce::String MonitorPlot::getJumpsText() const
{
    return TRANS ("Jumps:") + " " + juce::String ((int) monitor.getJumps().size());
}

juce::StringArray MonitorPlot::getJumpLabels() const
{
    juce::StringArray labels;
    for (const auto& j : monitor.getJumps())
        labels.add (MonitorAnalysis::jumpText (j));
    return labels;
}

int MonitorPlot::getNumInvalidMarks() const noexcept
{
    int n = 0;
    for (const auto& p : monitor.getPoints())
        n += p.valid ? 0 : 1;
    return n;
}

int MonitorPlot::getNumXrunMarks() const noexcept
{
    // Counted independently of validity: a run can be both invalid and an xrun, so the two counts
    // can overlap.
    int n = 0;
    for (const auto& p : monitor.getPoints())
        n += p.xrun ? 1 : 0;
    return n;
}

void MonitorPlot::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.fillAll (juce::Colour (backgroundColour));
    const auto area = plotAreaFor (bounds);
    g.setFont (labelFont());

    // Axes, with the latency's range on the left and the time's below.
    g.setColour (juce::Colour (axisColour));
    g.drawRect (area, 1.5f);
    const auto yLabel = [&] (double samples) {
        const auto y = yForLatency (samples, area);
        g.drawText (juce::String (samples, 2), juce::Rectangle<float> (bounds.getX() + 4.0f, y - labelHeight * 0.5f, leftMargin - 2.0f, labelHeight),
                    juce::Justification::centredRight);
    };
    // Only the two ends of the latency range get labels, centred on their y positions in the left
    // margin.
    yLabel (highSamples);
    yLabel (lowSamples);
    const auto timeLabels = juce::Rectangle<float> (area.getX(), area.getBottom() + 2.0f, area.getWidth(), labelHeight);
    // Three texts share one rectangle under the axis with different justifications; times are
    // shown relative to the first run.
    g.drawText ("0 s", timeLabels, juce::Justification::centredLeft);
    g.drawText (juce::String (lastSeconds - firstSeconds, 1) + " s", timeLabels, juce::Justification::centredRight);
    g.drawText (TRANS ("latency (samples) against time"), timeLabels, juce::Justification::centred);

    const auto& points = monitor.getPoints();
    // With no runs the hint is drawn and the loops below draw nothing, but the summary is still
    // painted.
    if (points.empty())
    {
        g.setColour (juce::Colour (textColour));
        g.drawFittedText (TRANS (emptyText), area.reduced (8.0f).toNearestInt(), juce::Justification::centred, 2);
    }

    // The uncertainty as a band, and the latency as a line through the valid runs.
    juce::Path band, line;
    std::vector<juce::Point<float>> lower;
    bool started = false;
    // Index of the next jump still to be matched; this relies on the jumps being listed in run
    // order.
    size_t nextJump = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& p = points[i];
        if (! p.valid)
            continue;

        // The line breaks at a jump: nothing was measured in between.
        const auto& jumps = monitor.getJumps();
        // A jump belongs to this point when its run field equals the point's index plus one.
        const auto jumpsHere = nextJump < jumps.size() && jumps[nextJump].run == (int) i + 1;
        if (jumpsHere)
            ++nextJump;
        const auto x = xForSeconds (p.seconds, area);
        const auto u = std::max (0.0, p.uncertaintySamples);
        const auto top = juce::Point<float> (x, yForLatency (p.latencySamples + u, area));
        lower.push_back ({ x, yForLatency (p.latencySamples - u, area) });
        const auto centre = juce::Point<float> (x, yForLatency (p.latencySamples, area));

        // The first valid point starts both paths, even when a jump is matched on it.
        if (! started)
        {
            band.startNewSubPath (top);
            line.startNewSubPath (centre);
            started = true;
        }
        else
        {
            // The band keeps going across jumps; only the line starts a new sub-path there.
            band.lineTo (top);
            if (jumpsHere)
                line.startNewSubPath (centre);
            else
                line.lineTo (centre);
        }
    }

    if (started)
    {
        // Walking the lower edge in reverse turns the band into one closed outline: upper edge
        // left to right, lower edge right to left.
        for (auto it = lower.rbegin(); it != lower.rend(); ++it)
            band.lineTo (*it);
        band.closeSubPath();
        g.setColour (juce::Colour (bandColour));
        g.fillPath (band);
        g.setColour (juce::Colour (lineColour));
        g.strokePath (line, juce::PathStrokeType (1.5f));

        // A dot per run while they are few enough to tell apart.
        if (lower.size() <= 200)
            for (const auto& p : points)
                if (p.valid)
                    g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre ({ xForSeconds (p.seconds, area), yForLatency (p.latencySamples, area) }));
    }

    // Invalid runs: a cross on the foot of the plot; xruns: a triangle on its top.
    for (const auto& p : points)
    {
        const auto x = xForSeconds (p.seconds, area);
        if (! p.valid)
        {
            g.setColour (juce::Colour (invalidColour));
            // The cross is 8 pixels wide, centred 6 pixels above the foot of the area.
            const auto y = area.getBottom() - 6.0f;
            g.drawLine (x - 4.0f, y - 4.0f, x + 4.0f, y + 4.0f, 1.5f);
            g.drawLine (x - 4.0f, y + 4.0f, x + 4.0f, y - 4.0f, 1.5f);
        }
        if (p.xrun)
        {
            g.setColour (juce::Colour (xrunColour));
            juce::Path t;
            // A triangle pointing down from just under the top edge.
            t.addTriangle (x - 5.0f, area.getY() + 1.0f, x + 5.0f, area.getY() + 1.0f, x, area.getY() + 9.0f);
            g.fillPath (t);
        }
    }

    // Jumps: a dashed line at the run after the jump, its size and time above the plot.
    g.setColour (juce::Colour (jumpColour));
    for (const auto& j : monitor.getJumps())
    {
        const auto x = xForSeconds (j.seconds, area);
        const float dashes[] = { 4.0f, 3.0f };
        g.drawDashedLine (juce::Line<float> (x, area.getY(), x, area.getBottom()), dashes, 2, 1.5f);
        const auto text = MonitorAnalysis::jumpText (j);
        const auto width = labelFont().getStringWidthFloat (text) + 4.0f;
        // The label is centred on the jump's line but shifted to stay within the component's
        // width, so jumps near an edge are not cut off.
        const auto left = juce::jlimit (bounds.getX(), bounds.getRight() - width, x - width * 0.5f);
        g.drawText (text, juce::Rectangle<float> (left, area.getY() - labelHeight - 3.0f, width, labelHeight), juce::Justification::centred);
    }

    // The figures under the plot.
    g.setColour (juce::Colour (textColour));
    // Three rows of 18 pixels fill the 54-pixel summaryHeight.
    auto summary = bounds.reduced (6.0f).removeFromBottom ((float) summaryHeight).withTrimmedLeft (4.0f);
    for (const auto& text : { getSpreadText(), getDriftText(), getJumpsText() })
        g.drawText (text, summary.removeFromTop (18.0f), juce::Justification::centredLeft);
    // After the loop the summary rectangle has no height left; moving it up 18 pixels puts the
    // runs text on the last row, right-aligned beside the count of jumps.
    g.drawText (getRunsText(), summary.withY (summary.getY() - 18.0f).withHeight (18.0f).withTrimmedRight (8.0f), juce::Justification::centredRight);
}
