#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "measurement/MonitorAnalysis.h"

/** A monitor's runs: the sub-sample latency against time with its uncertainty as a band, the
    invalid runs and the runs with an xrun marked, every jump of half a sample or more labelled
    with its size and time; under the plot the spread, the drift with its uncertainty and the
    count of jumps.

    Drawn in the component's own coordinates from a copy of the figures, so a paint never
    reads the session while it changes. */
class MonitorPlot : public juce::Component
{
public:
    MonitorPlot();

    /** Shows the monitor's figures as they are now. */
    void setMonitor (const MonitorAnalysis& analysis);
    const MonitorAnalysis& getMonitor() const noexcept { return monitor; }

    /** The texts under the plot: "Spread: min …", "Drift: …", "Jumps: n". */
    juce::String getSpreadText() const;
    juce::String getDriftText() const;
    juce::String getJumpsText() const;
    juce::String getRunsText() const; // "60 runs, 59 valid", beside the count of jumps

    /** The labels of the jumps, in time order: "+0.80 samples at 31.0 s". */
    juce::StringArray getJumpLabels() const;

    /** How many runs are marked invalid, and how many with an xrun. */
    int getNumInvalidMarks() const noexcept;
    int getNumXrunMarks() const noexcept;

    /** The hint shown before the first run. */
    static const char* const emptyText;

    /** The rectangle the curve fills, within bounds of the given size; under it the summary. */
    static juce::Rectangle<float> plotAreaFor (juce::Rectangle<float> bounds) noexcept;

    /** Where a run's time and a latency sit in the plot area, for the figures shown. */
    float xForSeconds (double seconds, juce::Rectangle<float> area) const noexcept;
    float yForLatency (double samples, juce::Rectangle<float> area) const noexcept;

    static constexpr juce::uint32 backgroundColour = 0xff202020;
    static constexpr juce::uint32 axisColour = 0xff8c8c8c;
    static constexpr juce::uint32 lineColour = 0xff3a8ee6;
    static constexpr juce::uint32 bandColour = 0x603a8ee6;
    static constexpr juce::uint32 invalidColour = 0xffe04040;
    static constexpr juce::uint32 xrunColour = 0xffffa500;
    static constexpr juce::uint32 jumpColour = 0xffffffff;
    static constexpr juce::uint32 textColour = 0xffd8d8d8;
    static constexpr int summaryHeight = 54;

    void paint (juce::Graphics& g) override;

private:
    void updateRanges();

    MonitorAnalysis monitor;
    double firstSeconds = 0.0, lastSeconds = 1.0;
    double lowSamples = 0.0, highSamples = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorPlot)
};
