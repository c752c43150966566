#pragma once

#include <juce_graphics/juce_graphics.h>

#include "gui/fonts/FreeTypeGlyphSet.h"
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
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;

    /** The glyph for the pixel height the transform draws it at: the renderer asks with the
        height of the text on the device, which at a zoom is not the height the text was laid
        out for. Text whose logical height (that pixel height over the drawing scale) is in the
        hinted range gets the outline hinted at that pixel height, the one its advances were
        hinted for; other text gets the unhinted outline. */
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;

    /** The glyph's unhinted outline as an edge table for the transform. */
    virtual juce::EdgeTable* getUnhintedEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight);

    /** True when text drawn pixelHeight device pixels high at the current drawing scale is
        hinted: its logical height is in the face's hinted range. */
    bool isHintedAtPixelHeight (float pixelHeight) const;

    /** Sets loadFlags, glyphScale, kerningScale and kerningMode for the open face. */
    virtual void updateScaling();

    /** True when the face was opened and has a usable character map. */
    bool isLoaded() const noexcept { return face != nullptr && face->charmap != nullptr; }

    int getLoadFlags() const noexcept { return loadFlags; }
    float getGlyphScale() const noexcept { return glyphScale; }
    int getNumKerningPairsStored() const noexcept { return numKerningPairs; }
    int getNumSpacingCorrections() const noexcept { return numSpacingCorrections; }

    /** The height in device pixels a hinted face's glyphs are hinted for; 0 for an unhinted face. */
    float getHintedPixelHeight() const noexcept { return hintedPixelHeight; }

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

    /** Called before glyphs are looked up: a hinted face re-hints when the drawing scale changed. */
    virtual void followRenderScale() {}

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

    /** Set by a hinted face's updateScaling: glyphs come from the shared set for this height. */
    float hintedPixelHeight = 0.0f;

    const void* fontData;
    int fontDataSize;

private:
    void closeFace();
    void readKerningPairs();
    void correctHintedSpacing (juce::juce_wchar character, FT_Pos lsbDelta, FT_Pos rsbDelta);
    void loadGlyphsOf (const juce::String& text);
    bool loadHintedGlyph (juce::juce_wchar character);

    /** The hinter's side-bearing changes of each loaded glyph, in 64ths of a pixel. */
    struct SideBearingDeltas
    {
        juce::juce_wchar character;
        FT_Pos lsbDelta, rsbDelta;
    };
    std::vector<SideBearingDeltas> hintedDeltas;
    std::set<juce::juce_wchar> requestedCharacters;
    int numSpacingCorrections = 0;
    FreeTypeGlyphSet::Ptr glyphSet;
    int numKerningPairs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreeTypeFace)
};
