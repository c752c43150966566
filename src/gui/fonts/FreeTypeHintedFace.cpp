#include "gui/fonts/FreeTypeHintedFace.h"

#include "gui/fonts/FreeTypeFaces.h"

namespace
{
// The em square of the hinted size, as a fraction of the font height.
constexpr double emPerHeight = 0.854;
} // namespace

FreeTypeHintedFace::FreeTypeHintedFace (float height, const void* data, int dataSize)
    : FreeTypeHintedFace (height, height, height, data, dataSize)
{
}

FreeTypeHintedFace::FreeTypeHintedFace (float height, float minHinted, float maxHinted, const void* data, int dataSize)
    : FreeTypeFace (minHinted, maxHinted, data, dataSize, false),
      fontHeight (height)
{
    // Loaded here rather than by the base, so that this class's scaling is the one used.
    loadFace();
}

FreeTypeHintedFace::~FreeTypeHintedFace() = default;

bool FreeTypeHintedFace::isSuitableForFont (const juce::Font& font) const
{
    return font.getHeight() == fontHeight;
}

void FreeTypeHintedFace::updateScaling()
{
    hintedScale = FreeTypeFaces::getRenderScale();
    hintedPixelHeight = fontHeight * hintedScale;

    // 26.6 fixed point at 72 dpi: one point is one pixel. Only the kerning pairs are read from
    // this face; the glyphs come from the set shared by every face drawn at this pixel height.
    const auto charHeight = (FT_F26Dot6) juce::roundToInt (emPerHeight * hintedPixelHeight * 64.0);
    FT_Set_Char_Size (face, 0, charHeight, 0, 0);

    loadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT;
    kerningMode = FT_KERNING_DEFAULT;
    glyphScale = 1.0f / (64.0f * hintedPixelHeight);
    kerningScale = glyphScale;
}

void FreeTypeHintedFace::followRenderScale()
{
    if (FreeTypeFaces::getRenderScale() != hintedScale && isLoaded())
        loadFace();
}

juce::EdgeTable* FreeTypeHintedFace::getUnhintedEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                                   float heightOfFont)
{
    // Drawn at a pixel height whose logical height is outside the hinted range (large text at a
    // small zoom): the plain outline, from a face of the file that keeps them.
    if (unhinted == nullptr)
        unhinted = new FreeTypeFace (minHintedHeight, maxHintedHeight, fontData, fontDataSize);

    return static_cast<FreeTypeFace*> (unhinted.get())->getUnhintedEdgeTableForGlyph (glyphNumber, transform, heightOfFont);
}
