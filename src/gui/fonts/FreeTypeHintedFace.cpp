#include "gui/fonts/FreeTypeHintedFace.h"

namespace
{
// The em square of the hinted size, as a fraction of the font height.
constexpr double emPerHeight = 0.854;
} // namespace

FreeTypeHintedFace::FreeTypeHintedFace (float height, const void* data, int dataSize)
    : FreeTypeFace (height, height, data, dataSize, false),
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
    // 26.6 fixed point at 72 dpi: one point is one pixel.
    const auto charHeight = (FT_F26Dot6) juce::roundToInt (emPerHeight * fontHeight * 64.0);
    FT_Set_Char_Size (face, 0, charHeight, 0, 0);

    loadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT;
    kerningMode = FT_KERNING_DEFAULT;
    glyphScale = 1.0f / (64.0f * fontHeight);
    kerningScale = glyphScale;
}
