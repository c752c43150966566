#pragma once

#include <juce_graphics/juce_graphics.h>

#include "gui/fonts/FreeTypeLibrary.h"

#include <map>
#include <optional>

/** The glyphs of one font file fitted to the pixel grid by FreeType's auto-hinter for one text
    height in physical (device) pixels. Every typeface that lays out or draws that file's text at
    that pixel height shares the one set, so a glyph is hinted once and the advances used to place
    it match the outline drawn. Glyphs load on first use. Used on the message thread only. */
class FreeTypeGlyphSet : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FreeTypeGlyphSet>;

    /** One hinted glyph, in pixels: y grows downwards and the origin is on the baseline. */
    struct Glyph
    {
        juce::Path outline;
        float advance = 0.0f;
        /** How far the hinter moved the left and right side bearings, in 64ths of a pixel. */
        long lsbDelta = 0, rsbDelta = 0;
    };

    ~FreeTypeGlyphSet() override;

    /** The shared set of the file (held in memory, not copied) for text pixelHeight pixels high.
        A window's drawing scale is its whole-pixel size divided by its logical size, a little off
        the zoom it was given: a set whose height is within a small fraction of the one asked for
        serves it, rather than hinting almost the same height again. Null when FreeType cannot open
        the file or the height is not positive. */
    static Ptr forPixelHeight (const void* fontData, int fontDataSize, float pixelHeight);

    /** The glyph of the character, or null when the font has none. */
    const Glyph* getGlyph (juce::juce_wchar character);

    float getPixelHeight() const noexcept { return pixelHeight; }

    /** How many sets are held for reuse, and dropping those no typeface uses any more. */
    static int getNumSetsHeld();
    static void releaseUnusedSets();

private:
    FreeTypeGlyphSet (const void* fontData, int fontDataSize, float pixelHeight);

    std::optional<Glyph> loadGlyph (juce::juce_wchar character);

    FreeTypeLibrary::Ptr library;
    FT_Face face = nullptr;
    const void* fontData;
    float pixelHeight;
    std::map<juce::juce_wchar, std::optional<Glyph>> glyphs;
    juce::uint32 lastUse = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreeTypeGlyphSet)
};
