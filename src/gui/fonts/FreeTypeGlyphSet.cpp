#include "gui/fonts/FreeTypeGlyphSet.h"

#include "gui/fonts/FreeTypeFace.h"

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The em square of the hinted size, as a fraction of the font height.
constexpr double emPerHeight = 0.854;

// Two heights this close (relative) share a set: the difference is far below the 64th of a pixel
// FreeType sizes in at text heights, and well below the step between two heights in use.
constexpr float sameHeightTolerance = 0.003f;

// Sets kept for reuse beyond those typefaces hold: every text height at a couple of zoom steps.
constexpr size_t setsKept = 64;

std::vector<FreeTypeGlyphSet::Ptr>& heldSets()
{
    static std::vector<FreeTypeGlyphSet::Ptr> sets;
    return sets;
}

juce::uint32 nextUse()
{
    static juce::uint32 counter = 0;
    return ++counter;
}
} // namespace

FreeTypeGlyphSet::FreeTypeGlyphSet (const void* data, int dataSize, float height)
    : library (FreeTypeLibrary::getInstance()),
      fontData (data),
      pixelHeight (height)
{
    if (library == nullptr || library->getLibrary() == nullptr)
        return;

    if (FT_New_Memory_Face (library->getLibrary(), static_cast<const FT_Byte*> (data), (FT_Long) dataSize, 0, &face) != 0)
    {
        face = nullptr;
        return;
    }

    if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0
        && (face->num_charmaps <= 0 || FT_Get_CMap_Format (face->charmaps[0]) == 14
            || FT_Set_Charmap (face, face->charmaps[0]) != 0))
    {
        FT_Done_Face (face);
        face = nullptr;
        return;
    }

    // 26.6 fixed point at 72 dpi: one point is one pixel.
    const auto charHeight = (FT_F26Dot6) juce::roundToInt (emPerHeight * pixelHeight * 64.0);

    if (FT_Set_Char_Size (face, 0, charHeight, 0, 0) != 0)
    {
        FT_Done_Face (face);
        face = nullptr;
    }
}

FreeTypeGlyphSet::~FreeTypeGlyphSet()
{
    if (face != nullptr)
        FT_Done_Face (face);
}

FreeTypeGlyphSet::Ptr FreeTypeGlyphSet::forPixelHeight (const void* fontData, int fontDataSize, float pixelHeight)
{
    if (fontData == nullptr || ! (pixelHeight > 0.0f))
        return {};

    auto& sets = heldSets();
    FreeTypeGlyphSet* nearest = nullptr;

    for (auto& set : sets)
    {
        const auto difference = std::abs (set->pixelHeight - pixelHeight);

        if (set->fontData == fontData && difference <= sameHeightTolerance * pixelHeight
            && (nearest == nullptr || difference < std::abs (nearest->pixelHeight - pixelHeight)))
            nearest = set.get();
    }

    if (nearest != nullptr)
    {
        nearest->lastUse = nextUse();
        return nearest;
    }

    Ptr created (new FreeTypeGlyphSet (fontData, fontDataSize, pixelHeight));

    if (created->face == nullptr)
        return {};

    created->lastUse = nextUse();

    if (sets.size() >= setsKept)
    {
        // The least recently asked for of those only this list holds makes room.
        auto oldest = sets.end();

        for (auto it = sets.begin(); it != sets.end(); ++it)
            if ((*it)->getReferenceCount() == 1 && (oldest == sets.end() || (*it)->lastUse < (*oldest)->lastUse))
                oldest = it;

        if (oldest != sets.end())
            sets.erase (oldest);
    }

    sets.push_back (created);
    return created;
}

int FreeTypeGlyphSet::getNumSetsHeld()
{
    return (int) heldSets().size();
}

void FreeTypeGlyphSet::releaseUnusedSets()
{
    auto& sets = heldSets();
    sets.erase (std::remove_if (sets.begin(), sets.end(), [] (const Ptr& set) { return set->getReferenceCount() == 1; }),
                sets.end());
}

const FreeTypeGlyphSet::Glyph* FreeTypeGlyphSet::getGlyph (juce::juce_wchar character)
{
    auto found = glyphs.find (character);

    if (found == glyphs.end())
        found = glyphs.emplace (character, loadGlyph (character)).first;

    return found->second.has_value() ? &*found->second : nullptr;
}

std::optional<FreeTypeGlyphSet::Glyph> FreeTypeGlyphSet::loadGlyph (juce::juce_wchar character)
{
    if (face == nullptr)
        return std::nullopt;

    const auto glyphIndex = FT_Get_Char_Index (face, (FT_ULong) character);

    if (glyphIndex == 0 || FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT) != 0)
        return std::nullopt;

    Glyph glyph;

    if (! FreeTypeFace::convertOutline (face->glyph->outline, glyph.outline))
        return std::nullopt;

    // FreeType's outline is in 64ths of a pixel with y upwards.
    glyph.outline.applyTransform (juce::AffineTransform::scale (1.0f / 64.0f, -1.0f / 64.0f));
    glyph.advance = (float) face->glyph->metrics.horiAdvance / 64.0f;
    glyph.lsbDelta = face->glyph->lsb_delta;
    glyph.rsbDelta = face->glyph->rsb_delta;
    return glyph;
}
