#pragma once

#include <juce_core/juce_core.h>

/** The table header's stored layout text (the framework's TABLELAYOUT element), checked before the
    table restores from it.

    The text comes from the archive, so it can hold anything. The framework's own parser and its
    restore take it on trust (a column 2147483647 pixels wide overflows the renderer, and such a
    value would be saved again), so the text is parsed here with libxml2 under its limits and
    rebuilt from its numbers, each clamped to a sane range: a layout the table wrote itself comes
    back byte for byte.
*/
class HeaderLayout
{
public:
    /** The header's own limits are 50 to 400 pixels, but it creates its narrowest columns at
        their catalogue width (down to 20) and stores that; a layout it wrote must read back as
        it was. */
    static constexpr int minimumStoredWidth = 20;
    static constexpr int maximumColumnWidth = 400;

    /** The layout rebuilt from the stored text: only columns with a known identifier, each once,
        widths clamped to the header's limits, flags as 1 or 0, a sort column that exists (0 for
        none). Empty when the text is not a readable layout, so the table takes its defaults. */
    static juce::String sanitise (const juce::String& stored, const juce::Array<int>& knownColumnIds);
};
