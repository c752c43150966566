#pragma once

#include "gui/fonts/FreeTypeFace.h"

/** A FreeType typeface for one font height, its outlines fitted to the pixel grid by
    FreeType's auto-hinter at exactly that height, so small text stays crisp. */
class FreeTypeHintedFace : public FreeTypeFace
{
public:
    FreeTypeHintedFace (float fontHeight, const void* fontData, int fontDataSize);
    ~FreeTypeHintedFace() override;

    /** Only for its own height: every other height needs outlines hinted for it. */
    bool isSuitableForFont (const juce::Font& font) const override;
    bool isHinted() const override { return true; }
    void updateScaling() override;

    float getFontHeight() const noexcept { return fontHeight; }

private:
    float fontHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreeTypeHintedFace)
};
