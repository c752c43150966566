/*
 * Keeps the lines of the latest matrix table, or a hint before any matrix, and paints them
 * top-down on a dark ground: grid lines share one size, shrunk to fit the width, and from the
 * first line starting "Notes:" onward every line takes the note colour and wraps.
 */
#include "gui/MatrixView.h"

const char* const MatrixView::emptyText = "\"Matrix\" plays the pattern on one active output at a time and records every active input";

MatrixView::MatrixView()
{
    setOpaque (true);
    lines.add (TRANS (emptyText));
}

void MatrixView::setMatrix (const LatencyMatrix& matrix)
{
    lines.clear();
    // trimEnd drops the table's trailing line breaks, so no empty rows are added at the end.
    lines.addLines (matrix.table().trimEnd());
    repaint();
}

void MatrixView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));

    // A monospaced face keeps the grid's columns; a wide grid is scaled to fit the width. The
    // notes are sentences: they wrap instead.
    juce::Font font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain);
    const auto available = (float) getWidth() - 16.0f;
    // Starting at 1 keeps the division below from ever being by zero.
    auto widest = 1.0f;
    for (auto& line : lines)
    {
        if (line.startsWith ("Notes:"))
            break;
        widest = juce::jmax (widest, font.getStringWidthFloat (line));
    }
    if (widest > available)
        font.setHeight (juce::jmax (7.0f, 14.0f * available / widest));
    g.setFont (font);

    const auto lineHeight = font.getHeight() + 3.0f;
    auto y = 8.0f;
    bool inNotes = false;
    for (auto& line : lines)
    {
        inNotes = inNotes || line.startsWith ("Notes:");
        g.setColour (juce::Colour (inNotes ? noteColour : textColour));
        // A note 900 wide in 400 available takes ceil(2.25) = 3 rows.
        const auto rows = inNotes ? juce::jmax (1, (int) std::ceil (font.getStringWidthFloat (line) / available)) : 1;
        const auto box = juce::Rectangle<float> (8.0f, y, available, lineHeight * (float) rows);
        if (rows > 1)
            g.drawFittedText (line, box.toNearestInt(), juce::Justification::topLeft, rows, 1.0f);
        else
            g.drawText (line, box, juce::Justification::centredLeft, false);
        y += lineHeight * (float) rows;
    }
}
