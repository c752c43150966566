#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "results/record/RtlResult.h"

/** One line under the figures of the result panel: the latency that the driver does not report
    ("744 samples (15.500 ms) unreported"), with the full statement and the corrections for the
    server in use in its tooltip. A click copies them to the clipboard, ready to paste. Hidden
    for a result that says nothing about it (an invalid one). */
class UnreportedLatencyNote : public juce::Label
{
public:
    UnreportedLatencyNote();

    void showResult (const RtlResult& result);
    void clear();

    /** What a click copies: the statement, then the corrections, one per line. */
    const juce::String& getDetails() const noexcept { return details; }

    void mouseUp (const juce::MouseEvent& event) override;

private:
    juce::String details;
};
