#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "measurement/LatencyMatrix.h"

/** Every output against every input, as the last matrix found it: the grid with each valid
    pair's latency, return level and polarity, the best input per output, and the notes. */
class MatrixView : public juce::Component
{
public:
    MatrixView();

    void setMatrix (const LatencyMatrix& matrix);

    /** The lines the view shows (LatencyMatrix::table), or the hint before the first matrix. */
    juce::StringArray getLines() const { return lines; }

    static const char* const emptyText;
    static constexpr juce::uint32 backgroundColour = 0xff202020;
    static constexpr juce::uint32 textColour = 0xffd8d8d8;
    static constexpr juce::uint32 noteColour = 0xffffd75a;

    void paint (juce::Graphics& g) override;

private:
    juce::StringArray lines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixView)
};
