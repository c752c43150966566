#include "gui/fonts/FreeTypeFace.h"

#include "gui/fonts/FreeTypeFaces.h"

#include FT_TRUETYPE_TABLES_H

#include <cmath>

namespace
{
// Converts FreeType's font-unit box height into the framework's normalised font height; the
// factor leaves a little room above and below the face's bounding box.
constexpr float boxToHeight = 1.0059625f;

// The renderer's pixel height of a zoomed text is its logical height times the window's drawing
// scale, which is its whole-pixel size over its logical size: a little off the zoom itself.
constexpr float hintedRangeTolerance = 0.003f;

FT_Vector midpoint (FT_Vector a, FT_Vector b) noexcept
{
    return { (a.x + b.x) / 2, (a.y + b.y) / 2 };
}

juce::Point<float> toPoint (FT_Vector v) noexcept
{
    return { (float) v.x, (float) v.y };
}

bool convertContour (const FT_Outline& outline, int first, int last, juce::Path& path)
{
    const auto tagOf = [&outline] (int index) { return FT_CURVE_TAG (outline.tags[index]); };
    const auto* points = outline.points;

    FT_Vector start {};
    int from = first, to = last;

    if (tagOf (first) == FT_CURVE_TAG_ON)
    {
        start = points[first];
        from = first + 1;
    }
    else if (tagOf (first) == FT_CURVE_TAG_CONIC)
    {
        // A contour may begin with a control point: it then starts at its last point when
        // that one is on the curve, else halfway between the two.
        if (tagOf (last) == FT_CURVE_TAG_ON)
        {
            start = points[last];
            to = last - 1;
        }
        else
        {
            start = midpoint (points[first], points[last]);
        }
    }
    else
    {
        return false;
    }

    path.startNewSubPath (toPoint (start));

    bool haveConic = false;
    FT_Vector conic {};

    for (int i = from; i <= to; ++i)
    {
        const auto tag = tagOf (i);
        const auto p = points[i];

        if (tag == FT_CURVE_TAG_ON)
        {
            if (haveConic)
                path.quadraticTo (toPoint (conic), toPoint (p));
            else
                path.lineTo (toPoint (p));

            haveConic = false;
        }
        else if (tag == FT_CURVE_TAG_CONIC)
        {
            if (haveConic)
                path.quadraticTo (toPoint (conic), toPoint (midpoint (conic, p)));

            conic = p;
            haveConic = true;
        }
        else if (tag == FT_CURVE_TAG_CUBIC)
        {
            if (haveConic || i + 1 > to || tagOf (i + 1) != FT_CURVE_TAG_CUBIC)
                return false;

            // The point after the two control points ends the segment, whatever its tag; at
            // the end of the contour the segment ends at the start.
            const auto end = (i + 2 <= to) ? points[i + 2] : start;
            path.cubicTo (toPoint (p), toPoint (points[i + 1]), toPoint (end));
            i += 2;
        }
        else
        {
            return false;
        }
    }

    if (haveConic)
        path.quadraticTo (toPoint (conic), toPoint (start));

    path.closeSubPath();
    return true;
}
} // namespace

FreeTypeFace::FreeTypeFace (float minHinted, float maxHinted, const void* data, int dataSize)
    : FreeTypeFace (minHinted, maxHinted, data, dataSize, true)
{
}

FreeTypeFace::FreeTypeFace (float minHinted, float maxHinted, const void* data, int dataSize, bool loadNow)
    : library (FreeTypeLibrary::getInstance()),
      minHintedHeight (minHinted),
      maxHintedHeight (maxHinted),
      fontData (data),
      fontDataSize (dataSize)
{
    if (loadNow)
        loadFace();
}

FreeTypeFace::~FreeTypeFace()
{
    closeFace();
}

void FreeTypeFace::closeFace()
{
    if (face != nullptr)
        FT_Done_Face (face);

    face = nullptr;
}

void FreeTypeFace::loadFace()
{
    clear();
    closeFace();
    numKerningPairs = 0;
    numSpacingCorrections = 0;
    hintedDeltas.clear();
    requestedCharacters.clear();
    glyphSet = nullptr;

    if (library == nullptr || library->getLibrary() == nullptr || fontData == nullptr)
        return;

    if (FT_New_Memory_Face (library->getLibrary(), static_cast<const FT_Byte*> (fontData),
                            (FT_Long) fontDataSize, 0, &face)
        != 0)
    {
        face = nullptr;
        return;
    }

    if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0)
    {
        // A variation-selector map (format 14) cannot map characters on its own.
        if (face->num_charmaps <= 0 || FT_Get_CMap_Format (face->charmaps[0]) == 14
            || FT_Set_Charmap (face, face->charmaps[0]) != 0)
            return;
    }

    updateScaling();

    const auto& box = face->bbox;
    boundingBoxHeight = (float) (box.yMax - box.yMin);
    unitsPerEm = (float) face->units_per_EM;

    const bool bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    const bool italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    const auto styleName = bold ? (italic ? "Bold Italic" : "Bold") : (italic ? "Italic" : "Regular");
    const auto ascentFraction = boundingBoxHeight > 0.0f ? (float) box.yMax / boundingBoxHeight : 0.8f;

    setCharacteristics (juce::String (face->family_name), styleName, ascentFraction, 0);

    if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
        readKerningPairs();
}

void FreeTypeFace::readKerningPairs()
{
    FT_UInt leftGlyph = 0;

    for (auto left = FT_Get_First_Char (face, &leftGlyph); leftGlyph != 0; left = FT_Get_Next_Char (face, left, &leftGlyph))
    {
        FT_UInt rightGlyph = 0;

        for (auto right = FT_Get_First_Char (face, &rightGlyph); rightGlyph != 0; right = FT_Get_Next_Char (face, right, &rightGlyph))
        {
            FT_Vector kerning {};

            if (FT_Get_Kerning (face, leftGlyph, rightGlyph, (FT_UInt) kerningMode, &kerning) != 0)
                break;

            if (kerning.x != 0)
            {
                addKerningPair ((juce::juce_wchar) left, (juce::juce_wchar) right, (float) kerning.x * kerningScale);
                ++numKerningPairs;
            }
        }
    }
}

void FreeTypeFace::updateScaling()
{
    loadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP;
    kerningMode = FT_KERNING_UNSCALED;

    const auto boxHeight = (float) (face->bbox.yMax - face->bbox.yMin);
    const auto lineHeight = (float) (face->ascender - face->descender);

    glyphScale = boxHeight > 0.0f ? boxToHeight / boxHeight : 1.0f;
    kerningScale = (boxHeight > 0.0f && lineHeight > 0.0f)
                     ? ((float) face->units_per_EM / boxHeight * boxToHeight) / lineHeight
                     : 1.0f;
}

bool FreeTypeFace::isSuitableForFont (const juce::Font& font) const
{
    const auto height = font.getHeight();
    return height < 1.0f || height < minHintedHeight || height > maxHintedHeight;
}

float FreeTypeFace::getHeightToPointsFactor() const
{
    if (boundingBoxHeight <= 0.0f || unitsPerEm <= 0.0f)
        return CustomTypeface::getHeightToPointsFactor();

    return boundingBoxHeight / (unitsPerEm * boxToHeight);
}

bool FreeTypeFace::loadGlyphIfPossible (juce::juce_wchar character)
{
    requestedCharacters.insert (character);

    if (face == nullptr || face->charmap == nullptr)
        return false;

    if (isHinted())
        return loadHintedGlyph (character);

    const auto glyphIndex = FT_Get_Char_Index (face, (FT_ULong) character);

    if (glyphIndex == 0 || FT_Load_Glyph (face, glyphIndex, loadFlags) != 0)
        return false;

    juce::Path path;

    if (! convertOutline (face->glyph->outline, path))
        return false;

    path.applyTransform (juce::AffineTransform::scale (glyphScale, -glyphScale));
    addGlyph (character, path, (float) face->glyph->metrics.horiAdvance * glyphScale);
    return true;
}

bool FreeTypeFace::loadHintedGlyph (juce::juce_wchar character)
{
    // The outline and advance hinted for the pixel height the text is drawn at, expressed back
    // in units of the font height: drawn at that scale, advances are whole device pixels and the
    // outlines are the ones the renderer fills.
    if (glyphSet == nullptr)
        glyphSet = FreeTypeGlyphSet::forPixelHeight (fontData, fontDataSize, hintedPixelHeight);

    const auto* glyph = glyphSet != nullptr ? glyphSet->getGlyph (character) : nullptr;

    if (glyph == nullptr)
        return false;

    const auto toHeightUnits = 1.0f / hintedPixelHeight;
    auto path = glyph->outline;
    path.applyTransform (juce::AffineTransform::scale (toHeightUnits));
    addGlyph (character, path, glyph->advance * toHeightUnits);
    correctHintedSpacing (character, (FT_Pos) glyph->lsbDelta, (FT_Pos) glyph->rsbDelta);
    return true;
}

void FreeTypeFace::loadGlyphsOf (const juce::String& text)
{
    if (! isHinted())
        return;

    for (auto c : text)
        if (requestedCharacters.insert (c).second)
            loadGlyphIfPossible (c);
}

float FreeTypeFace::getStringWidth (const juce::String& text)
{
    followRenderScale();
    loadGlyphsOf (text);
    return CustomTypeface::getStringWidth (text);
}

void FreeTypeFace::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphNumbers, juce::Array<float>& xOffsets)
{
    followRenderScale();
    loadGlyphsOf (text);
    CustomTypeface::getGlyphPositions (text, glyphNumbers, xOffsets);
}

bool FreeTypeFace::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    followRenderScale();
    return CustomTypeface::getOutlineForGlyph (glyphNumber, path);
}

bool FreeTypeFace::isHintedAtPixelHeight (float pixelHeight) const
{
    const auto logicalHeight = pixelHeight / FreeTypeFaces::getRenderScale();

    return logicalHeight >= 1.0f && logicalHeight >= minHintedHeight * (1.0f - hintedRangeTolerance)
        && logicalHeight <= maxHintedHeight * (1.0f + hintedRangeTolerance);
}

juce::EdgeTable* FreeTypeFace::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    // How tall one unit of font height comes out on the device.
    const auto pixelHeight = std::hypot (transform.mat01, transform.mat11);

    if (! isLoaded() || ! isHintedAtPixelHeight (pixelHeight))
        return getUnhintedEdgeTableForGlyph (glyphNumber, transform, fontHeight);

    auto set = FreeTypeGlyphSet::forPixelHeight (fontData, fontDataSize, pixelHeight);
    const auto* glyph = set != nullptr ? set->getGlyph ((juce::juce_wchar) glyphNumber) : nullptr;

    if (glyph == nullptr)
        return CustomTypeface::getEdgeTableForGlyph (glyphNumber, transform, fontHeight); // the fallback's

    if (glyph->outline.isEmpty())
        return nullptr;

    auto path = glyph->outline;
    path.applyTransform (juce::AffineTransform::scale (1.0f / pixelHeight));
    return new juce::EdgeTable (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                path, transform);
}

juce::EdgeTable* FreeTypeFace::getUnhintedEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    return CustomTypeface::getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}

void FreeTypeFace::correctHintedSpacing (juce::juce_wchar character, FT_Pos lsbDelta, FT_Pos rsbDelta)
{
    // The auto-hinter moves stems to whole pixels and reports how far each glyph's side bearings
    // moved. Where two neighbours moved apart (or together) by more than half a pixel, FreeType's
    // advice is to close (or open) the gap by one pixel; without it, pairs such as "og" show a
    // visible hole. The correction depends on the pair, so it is stored as a kerning pair.
    hintedDeltas.push_back ({ character, lsbDelta, rsbDelta });

    const auto onePixel = 64.0f * glyphScale;

    const auto correct = [this, onePixel] (const SideBearingDeltas& left, const SideBearingDeltas& right) {
        const auto gap = left.rsbDelta - right.lsbDelta;

        if (gap > 32 || gap < -31)
        {
            addKerningPair (left.character, right.character, gap > 32 ? -onePixel : onePixel);
            ++numSpacingCorrections;
        }
    };

    const auto& added = hintedDeltas.back();

    for (const auto& other : hintedDeltas)
    {
        correct (other, added);

        if (other.character != added.character)
            correct (added, other);
    }
}

bool FreeTypeFace::convertOutline (const FT_Outline& outline, juce::Path& path)
{
    int first = 0;

    for (int c = 0; c < outline.n_contours; ++c)
    {
        const int last = outline.contours[c];

        if (last < first || last >= outline.n_points)
            return false;

        if (! convertContour (outline, first, last, path))
            return false;

        first = last + 1;
    }

    return true;
}
