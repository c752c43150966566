#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "measurement/CorrelationTrace.h"

#include <memory>

/** The last measurement's correlation, as the engine found it: the best channel's normalised
    correlation across the delays searched, the line a value must pass to count as a peak, the
    detected peak with its delay, the round trip the driver reports, and the part of the window
    only a widened search covered. An invalid result says what was there instead: no peak above
    the line, or several near the top.

    Everything is drawn in the component's own coordinates with lines at least 1.5 units wide,
    so that it stays legible when the window is scaled down. */
class CorrelationPlot : public juce::Component
{
public:
    CorrelationPlot();

    /** Shows a trace; none shows a hint instead. */
    void setTrace (std::shared_ptr<const CorrelationTrace> trace);
    const CorrelationTrace* getTrace() const noexcept { return trace.get(); }

    /** The line across the plot that short text states: the hint without a trace, what the
        plot shows for an invalid or doubtful one; empty when the marks say it all. */
    juce::String getStatusText() const;

    /** The rectangle the curve fills, within bounds of the given size. */
    static juce::Rectangle<float> curveAreaFor (juce::Rectangle<float> bounds) noexcept;
    juce::Rectangle<float> getCurveArea() const noexcept { return curveAreaFor (getLocalBounds().toFloat()); }

    /** Where a delay (in samples) sits in the curve area. */
    static float xForDelay (double delay, const CorrelationTrace& trace, juce::Rectangle<float> area) noexcept;

    /** Where a value (1 = the scale) sits: linear up to the threshold, which is drawn at four
        fifths of the height, and linear again, magnified, from there to 1 at the top. */
    static float yForValue (float value, float threshold, juce::Rectangle<float> area) noexcept;

    /** The largest value of each of numColumns equal slices of the window (0 where a slice
        holds no value); what the curve draws. */
    static std::vector<float> columnValues (const CorrelationTrace& trace, int numColumns);

    static constexpr juce::uint32 backgroundColour = 0xff202020;
    static constexpr juce::uint32 axisColour = 0xff8c8c8c;
    static constexpr juce::uint32 curveColour = 0xff3a8ee6;
    static constexpr juce::uint32 lineColour = 0xffffa500;
    static constexpr juce::uint32 peakColour = 0xffffffff;
    static constexpr juce::uint32 reportedColour = 0xff7fe0d0;
    static constexpr juce::uint32 widenedColour = 0x30b0b0ff;

    void paint (juce::Graphics& g) override;

private:
    void paintAxes (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintCurve (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintMarkers (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintStatus (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text) const;

    std::shared_ptr<const CorrelationTrace> trace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrelationPlot)
};
