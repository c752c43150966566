#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/UnreportedLatencyNote.h"
#include "results/record/RtlResult.h"

/** The "Last Measurement" box of the main page: the figures of the most recent result, with
    the latency components and the comparison with a stored result in the tooltips, and a
    hover area that explains a suspect result. */
class MostRecentResultPanel : public juce::Component
{
public:
    MostRecentResultPanel();
    ~MostRecentResultPanel() override;

    /** Every figure back to "--" (a measurement has started). */
    void clearResult();

    /** Shows the latest result; compares it with the stored one in the tooltips when asked. */
    void showResult (RtlResult latest, RtlResult stored, bool compareWithStored);

    /** "Latency components:" followed by the driver's input and output latencies, and the
        CoreAudio components when the result comes from a CoreAudio device. */
    static juce::String latencyComponentsText (const RtlResult& result);

    /** The measured latency in milliseconds. */
    static double latencyMilliseconds (const RtlResult& result);

    /** A level with one decimal, "-0.0" shown as "0.0". */
    static juce::String levelText (float levelDb);

    static const char* const suspectTooltip;
    static const char* const polarityTooltip;

    /** The visible text of the suspect label while it is shown. */
    static const char* const suspectMarkText;

    /** The suspect tooltip for this result: for a return found beyond the search window, it
        says so first. */
    static juce::String suspectTooltipFor (const RtlResult& result);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label& getSampleRateLabel() noexcept { return sampleRateLabel; }
    juce::Label& getBufferSizeLabel() noexcept { return bufferSizeLabel; }
    juce::Label& getRtlSamplesLabel() noexcept { return rtlSamplesLabel; }
    juce::Label& getReturnLevelLabel() noexcept { return returnLevelLabel; }
    juce::Label& getNoiseFloorLabel() noexcept { return noiseFloorLabel; }
    juce::Label& getRtlMsecLabel() noexcept { return rtlMsecLabel; }
    juce::Label& getReportedLabel() noexcept { return reportedLabel; }
    juce::Label& getSuspectLabel() noexcept { return suspectLabel; }
    juce::Label& getPolarityLabel() noexcept { return polarityLabel; }
    UnreportedLatencyNote& getUnreportedLatencyNote() noexcept { return unreportedNote; }
    juce::Label& getFractionLabel() noexcept { return fractionLabel; }

    /** The latency to a fraction of a sample with its 95 % half-width ("1033.37 ± 0.02"), to
        the uncertainty's first significant digit and at least two decimals; empty when unknown. */
    static juce::String fractionText (const RtlResult& result);

    static const char* const fractionTooltip;

private:
    void setUpLabel (juce::Label& label, float fontHeight, juce::Rectangle<int> bounds);
    juce::Array<juce::Label*> valueLabels();
    void showSuspectMark (bool shouldShow);

    juce::Label sampleRateLabel;
    juce::Label bufferSizeLabel;
    juce::Label rtlSamplesLabel;
    juce::Label returnLevelLabel;
    juce::Label noiseFloorLabel;
    juce::Label rtlMsecLabel;
    juce::Label reportedLabel;
    juce::Label suspectLabel;
    juce::Label polarityLabel;
    UnreportedLatencyNote unreportedNote; // the row under the figures, beside the polarity mark
    juce::Label fractionLabel;            // left of the whole figure, over "RTL:"

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MostRecentResultPanel)
};
