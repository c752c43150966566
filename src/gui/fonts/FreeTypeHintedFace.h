#pragma once

#include "gui/fonts/FreeTypeFace.h"

/** A FreeType typeface for one logical font height, its outlines and advances fitted to the pixel
    grid by FreeType's auto-hinter at the height the text takes on the device: the logical height
    times the drawing scale (the zoom times the display's scale). Laid out with these advances and
    drawn at that scale, every glyph starts on a whole device pixel and the gaps between letters
    stay even. When the drawing scale changes the face hints its glyphs again, since fonts held
    by components keep their typeface. */
class FreeTypeHintedFace : public FreeTypeFace
{
public:
    /** A face hinted only at its own height. */
    FreeTypeHintedFace (float fontHeight, const void* fontData, int fontDataSize);

    /** A face of the registry, whose file is hinted for logical heights in the range given: the
        renderer asks any face of the file for glyphs of other heights. */
    FreeTypeHintedFace (float fontHeight, float minHintedHeight, float maxHintedHeight, const void* fontData, int fontDataSize);

    ~FreeTypeHintedFace() override;

    /** Only for its own height: every other height needs outlines hinted for it. */
    bool isSuitableForFont (const juce::Font& font) const override;
    bool isHinted() const override { return true; }
    void updateScaling() override;

    juce::EdgeTable* getUnhintedEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float heightOfFont) override;

    float getFontHeight() const noexcept { return fontHeight; }

    /** The drawing scale the glyphs are hinted for. */
    float getHintedScale() const noexcept { return hintedScale; }

protected:
    void followRenderScale() override;

private:
    float fontHeight;
    float hintedScale = 1.0f;
    juce::Typeface::Ptr unhinted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreeTypeHintedFace)
};
