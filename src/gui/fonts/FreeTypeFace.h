#pragma once

#include <juce_graphics/juce_graphics.h>

#include "gui/fonts/FreeTypeLibrary.h"

#include FT_OUTLINE_H

#include <set>
#include <vector>

/** A typeface whose glyph outlines come from FreeType, opened straight from a font file in
    memory (the data is not copied and must outlive the face). This one is unhinted: glyphs
    are read in font units and serve every height outside the hinted range of the face. */
class FreeTypeFace : public juce::CustomTypeface
{
public:
    FreeTypeFace (float minHintedHeight, float maxHintedHeight, const void* fontData, int fontDataSize);
    ~FreeTypeFace() override;

    bool isSuitableForFont (const juce::Font& font) const override;
    float getHeightToPointsFactor() const override;
    bool isHinted() const override { return false; }
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

    /** As the framework's, once every glyph of the text is loaded: a hinted face's spacing of a
        pair is only complete when both of its glyphs are known. */
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphNumbers, juce::Array<float>& xOffsets) override;

    /** Sets loadFlags, glyphScale, kerningScale and kerningMode for the open face. */
    virtual void updateScaling();

    /** True when the face was opened and has a usable character map. */
    bool isLoaded() const noexcept { return face != nullptr && face->charmap != nullptr; }

    int getLoadFlags() const noexcept { return loadFlags; }
    float getGlyphScale() const noexcept { return glyphScale; }
    int getNumKerningPairsStored() const noexcept { return numKerningPairs; }
    int getNumSpacingCorrections() const noexcept { return numSpacingCorrections; }

    /** Turns a FreeType outline into a path in the outline's own units, contour by contour, as
        FreeType defines outlines (on-curve points, conic and cubic control points, implied
        on-curve midpoints between conics). Returns false, leaving the path unspecified, for
        an outline FreeType itself would reject: a contour starting on a cubic control point,
        a lone cubic control point, a cubic right after a conic, or an unknown point tag. */
    static bool convertOutline (const FT_Outline& outline, juce::Path& path);

protected:
    /** For faces that load themselves once their own updateScaling is in place. */
    FreeTypeFace (float minHintedHeight, float maxHintedHeight, const void* fontData, int fontDataSize, bool loadNow);

    /** Opens the face from memory, picks its character map, sets the scaling, the names, the
        ascent and reads the kerning pairs. On failure the typeface stays without glyphs. */
    void loadFace();

    FreeTypeLibrary::Ptr library;
    float minHintedHeight, maxHintedHeight;
    float glyphScale = 1.0f;
    float kerningScale = 1.0f;
    int kerningMode = FT_KERNING_UNSCALED;
    FT_Face face = nullptr;
    int loadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP;

    /** Font-unit facts of the open face, kept for the height-to-points factor. */
    float boundingBoxHeight = 0.0f;
    float unitsPerEm = 0.0f;

private:
    void closeFace();
    void readKerningPairs();
    void correctHintedSpacing (juce::juce_wchar character, FT_Pos lsbDelta, FT_Pos rsbDelta);
    void loadGlyphsOf (const juce::String& text);

    /** The hinter's side-bearing changes of each loaded glyph, in 64ths of a pixel. */
    struct SideBearingDeltas
    {
        juce::juce_wchar character;
        FT_Pos lsbDelta, rsbDelta;
    };
    std::vector<SideBearingDeltas> hintedDeltas;
    std::set<juce::juce_wchar> requestedCharacters;
    int numSpacingCorrections = 0;

    const void* fontData;
    int fontDataSize;
    int numKerningPairs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreeTypeFace)
};
