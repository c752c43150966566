/*
 * Tests a registry of FreeType faces loaded from memory, and the faces it creates. Each
 * registration records a family, a style and an inclusive range of heights, here 5 to 20, within
 * which faces are hinted. createTypefaceForFont returns a FreeTypeHintedFace fixed to one height
 * inside that range, or a plain unhinted FreeTypeFace outside it, or null when no registered file
 * matches. DebugLines captures the registry's diagnostic lines, so the order in which it and a
 * registry are built decides which lines a test sees.
 */
#include <gtest/gtest.h>

#include "gui/fonts/FreeTypeFacesImplementation.h"
#include "gui/fonts/FreeTypeHintedFace.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
/** Collects the registry's diagnostic lines for its lifetime. */
class DebugLines
{
public:
    // Installs a collector as the process-wide debug output and keeps whatever output was
    // installed before.
    DebugLines()
    {
        previous = FreeTypeFacesImplementation::setDebugOutput ([this] (const juce::String& line) { lines.add (line); });
    }

    // Restores the previous output, so later tests do not write into a destroyed collector.
    ~DebugLines() { FreeTypeFacesImplementation::setDebugOutput (std::move (previous)); }

    juce::StringArray lines;

private:
    FreeTypeFacesImplementation::DebugOutput previous;
};

/** A registry of its own holding the four embedded files, registered as the application does. */
struct EmbeddedRegistry
{
    // The same 5 to 20 hinted range is given for all four files. Every later hinting expectation
    // rests on these two bounds.
    EmbeddedRegistry()
    {
        registry.addFaceFromMemory (5.0f, 20.0f, BinaryData::RussoOneRegular_ttf, BinaryData::RussoOneRegular_ttfSize);
        registry.addFaceFromMemory (5.0f, 20.0f, BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize);
        registry.addFaceFromMemory (5.0f, 20.0f, BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize);
        registry.addFaceFromMemory (5.0f, 20.0f, BinaryData::OpenSansItalic_ttf, BinaryData::OpenSansItalic_ttfSize);
    }

    // Builds a juce::Font from name, height and style, and lets the registry pick the face, as the
    // framework would.
    juce::Typeface::Ptr create (const juce::String& name, float height, int style = juce::Font::plain)
    {
        return registry.createTypefaceForFont (juce::Font (name, height, style));
    }

    FreeTypeFacesImplementation registry;
};

// Shorthand for the Open Sans family name, which must match the registered name exactly.
juce::Font openSans (float height, int style = juce::Font::plain)
{
    return juce::Font ("Open Sans", height, style);
}
} // namespace

// The collector is created before the registry, so it sees the registration lines. Each file gives
// one line in registration order, with "as bold" or "as italic" added for those styles.
TEST (FreeTypeFacesRegistry, RegistrationWritesOneLinePerFileWithItsStyle)
{
    DebugLines debug;
    EmbeddedRegistry faces;

    EXPECT_EQ (faces.registry.getNumFaces(), 4);
    EXPECT_EQ (debug.lines, juce::StringArray ({ "Added FreeType family 'Russo One' with style 'Regular'",
                                                 "Added FreeType family 'Open Sans' with style 'Regular'",
                                                 "Added FreeType family 'Open Sans' with style 'Bold' as bold",
                                                 "Added FreeType family 'Open Sans' with style 'Italic' as italic" }));

    // The face info points at the embedded bytes themselves and records their size.
    const auto* bold = faces.registry.findFaceInfo ("Open Sans", juce::Font::bold);
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (bold->fullName, "Open Sans Bold");
    EXPECT_EQ (bold->faceData, (const void*) BinaryData::OpenSansBold_ttf);
    EXPECT_EQ (bold->faceDataSize, BinaryData::OpenSansBold_ttfSize);
}

// A null pointer with a nonzero size and bytes that are not a font both add nothing and log
// nothing. Lookups afterwards return null.
TEST (FreeTypeFacesRegistry, UnusableFilesAreSkippedSilently)
{
    DebugLines debug;
    FreeTypeFacesImplementation registry;
    const char notAFont[] = "certainly not a TrueType file";

    // A null pointer with a claimed size of 100 bytes must be rejected before anything reads it.
    registry.addFaceFromMemory (5.0f, 20.0f, nullptr, 100);
    registry.addFaceFromMemory (5.0f, 20.0f, notAFont, (int) sizeof (notAFont));

    EXPECT_EQ (registry.getNumFaces(), 0);
    EXPECT_TRUE (debug.lines.isEmpty());
    EXPECT_EQ (registry.createTypefaceForFont (openSans (14.0f)), nullptr);
}

// The collector is created after the registry here, so only the two face-creation lines are
// captured. The hinted line also records the height.
TEST (FreeTypeFacesRegistry, OpenSansBoldIsHintedAt14AndUnhintedAt24)
{
    EmbeddedRegistry faces;
    DebugLines debug;

    auto hinted = faces.registry.createTypefaceForFont (openSans (14.0f, juce::Font::bold));
    auto unhinted = faces.registry.createTypefaceForFont (openSans (24.0f, juce::Font::bold));

    ASSERT_NE (hinted, nullptr);
    ASSERT_NE (unhinted, nullptr);
    EXPECT_TRUE (hinted->isHinted());
    EXPECT_NE (dynamic_cast<FreeTypeHintedFace*> (hinted.get()), nullptr);
    EXPECT_FALSE (unhinted->isHinted());
    EXPECT_EQ (dynamic_cast<FreeTypeHintedFace*> (unhinted.get()), nullptr);

    EXPECT_EQ (hinted->getName(), "Open Sans");
    EXPECT_EQ (hinted->getStyle(), "Bold");
    EXPECT_EQ (debug.lines, juce::StringArray ({ "Created FreeType face 'Open Sans Bold' at hinted size 14.00 as bold",
                                                 "Created FreeType face 'Open Sans Bold' as bold" }));
}

// The hinted range includes both of its ends: 5.0 and 20.0 are hinted, while 4.9 and 20.1 are not.
TEST (FreeTypeFacesRegistry, HintedRangeIncludesBothEnds)
{
    EmbeddedRegistry faces;

    const struct
    {
        float height;
        bool hinted;
    } cases[] = {
        { 4.9f, false },
        { 5.0f, true },
        { 13.0f, true },
        { 20.0f, true },
        { 20.1f, false },
        { 40.0f, false },
    };

    for (const auto& c : cases)
    {
        auto typeface = faces.create ("Open Sans", c.height);
        ASSERT_NE (typeface, nullptr) << c.height;
        EXPECT_EQ (typeface->isHinted(), c.hinted) << c.height;
    }
}

// A hinted face is suitable only for the exact height it was made for; 14.5 already needs another
// face.
TEST (FreeTypeFacesRegistry, HintedFaceServesOnlyItsOwnHeight)
{
    EmbeddedRegistry faces;
    auto hinted = faces.create ("Open Sans", 14.0f);

    EXPECT_TRUE (hinted->isSuitableForFont (openSans (14.0f)));
    EXPECT_FALSE (hinted->isSuitableForFont (openSans (14.5f)));
    EXPECT_FALSE (hinted->isSuitableForFont (openSans (24.0f)));
}

// An unhinted face serves every height outside 5 to 20, above or below, and refuses every height
// inside it, including the two ends.
TEST (FreeTypeFacesRegistry, UnhintedFaceServesHeightsOutsideTheHintedRange)
{
    EmbeddedRegistry faces;
    auto unhinted = faces.create ("Open Sans", 24.0f);

    for (auto height : { 24.0f, 48.0f, 0.5f, 4.0f, 21.0f })
        EXPECT_TRUE (unhinted->isSuitableForFont (openSans (height))) << height;

    for (auto height : { 14.0f, 5.0f, 20.0f })
        EXPECT_FALSE (unhinted->isSuitableForFont (openSans (height))) << height;
}

// A lookup fails for a style combination with no file of its own, for a style not registered for a
// family, and for a name that differs only in letter case. None of these failures logs anything.
TEST (FreeTypeFacesRegistry, StylesWithoutAFileFindNothing)
{
    EmbeddedRegistry faces;
    DebugLines debug;

    EXPECT_EQ (faces.registry.findFaceInfo ("Open Sans", juce::Font::bold | juce::Font::italic), nullptr);
    EXPECT_EQ (faces.create ("Open Sans", 14.0f, juce::Font::bold | juce::Font::italic), nullptr);
    EXPECT_EQ (faces.create ("Russo One", 14.0f, juce::Font::bold), nullptr);
    EXPECT_EQ (faces.create ("open sans", 14.0f), nullptr); // names match exactly
    EXPECT_TRUE (debug.lines.isEmpty());

    // Underlining is not a face of its own.
    auto underlined = faces.create ("Open Sans", 14.0f, juce::Font::underlined);
    ASSERT_NE (underlined, nullptr);
    EXPECT_EQ (underlined->getStyle(), "Regular");
}

// Registering the same family and style twice still counts two faces, but lookups find the first
// one. A height of 35 is therefore unhinted, even though the second registration's range is 30 to
// 40.
TEST (FreeTypeFacesRegistry, FirstRegistrationOfAFamilyAndStyleWins)
{
    FreeTypeFacesImplementation registry;
    registry.addFaceFromMemory (5.0f, 20.0f, BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize);
    registry.addFaceFromMemory (30.0f, 40.0f, BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize);

    EXPECT_EQ (registry.getNumFaces(), 2);
    const auto* info = registry.findFaceInfo ("Open Sans", juce::Font::plain);
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->minHintedHeight, 5.0f);
    EXPECT_TRUE (registry.createTypefaceForFont (openSans (14.0f))->isHinted());
    EXPECT_FALSE (registry.createTypefaceForFont (openSans (35.0f))->isHinted());
}

// getInstance returns the same pointer on each call.
TEST (FreeTypeFacesRegistry, ProcessRegistryIsCreatedOnce)
{
    auto* first = FreeTypeFacesImplementation::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (FreeTypeFacesImplementation::getInstance(), first);
}

//==============================================================================
TEST (FreeTypeFaceLoading, FacesCarryNamesMetricsAndNoKerningPairs)
{
    EmbeddedRegistry faces;

    for (auto height : { 14.0f, 30.0f })
    {
        auto typeface = faces.create ("Russo One", height);
        // Both the hinted face at 14 and the unhinted face at 30 are FreeTypeFace underneath, so
        // the base-class queries apply to both.
        auto* face = dynamic_cast<FreeTypeFace*> (typeface.get());
        ASSERT_NE (face, nullptr);
        EXPECT_TRUE (face->isLoaded());
        EXPECT_EQ (face->getName(), "Russo One");
        EXPECT_EQ (face->getStyle(), "Regular");
        // Russo One's box runs from -279 to 926 font units.
        EXPECT_NEAR (face->getAscent(), 926.0f / 1205.0f, 1.0e-5f);
        EXPECT_NEAR (face->getHeightToPointsFactor(), 1205.0f / (1000.0f * 1.0059625f), 1.0e-5f);
        EXPECT_EQ (face->getNumKerningPairsStored(), 0);
    }
}

TEST (FreeTypeFaceLoading, ScalingAndLoadFlagsDependOnHinting)
{
    EmbeddedRegistry faces;
    auto hinted = faces.create ("Open Sans", 14.0f);
    auto unhinted = faces.create ("Open Sans", 30.0f);

    auto* hintedFace = dynamic_cast<FreeTypeFace*> (hinted.get());
    auto* unhintedFace = dynamic_cast<FreeTypeFace*> (unhinted.get());
    ASSERT_NE (hintedFace, nullptr);
    ASSERT_NE (unhintedFace, nullptr);

    EXPECT_EQ (hintedFace->getLoadFlags(), FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT);
    // Hinted glyphs are loaded scaled to 14 pixels in FreeType's 26.6 fixed point, which has 64
    // units per pixel. So one unit is 1 / (64 * 14) of the font height.
    EXPECT_FLOAT_EQ (hintedFace->getGlyphScale(), 1.0f / (64.0f * 14.0f));
    // Unhinted glyphs are loaded in raw font units with no scaling or hinting. Their scale divides
    // by the full box of 557 + 2146 = 2703 units.
    EXPECT_EQ (unhintedFace->getLoadFlags(), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP);
    // Open Sans Regular's box runs from -557 to 2146 font units.
    EXPECT_FLOAT_EQ (unhintedFace->getGlyphScale(), 1.0059625f / 2703.0f);
}

// Hinting is checked on the outline itself. Outlines come in units of the font height, so
// multiplying by the height gives pixels.
TEST (FreeTypeFaceLoading, HintedOutlinesLandOnThePixelGrid)
{
    EmbeddedRegistry faces;

    for (auto height : { 9.0f, 11.0f, 14.0f, 17.0f })
    {
        auto typeface = faces.create ("Open Sans", height);
        juce::Path outline;
        ASSERT_TRUE (typeface->getOutlineForGlyph ('H', outline));

        // Drawn at its height, the capital's top and baseline fall on whole pixels.
        const auto bounds = outline.getBounds() * height;
        // The top of 'H' lands on a whole pixel and the baseline sits at 0. The height check rules
        // out an empty or collapsed outline.
        EXPECT_NEAR (bounds.getY(), std::round (bounds.getY()), 1.0e-3f) << height;
        EXPECT_NEAR (bounds.getBottom(), 0.0f, 1.0e-3f) << height;
        EXPECT_GT (bounds.getHeight(), 0.5f * height) << height;
    }
}

// A character the font lacks reports no glyph, while string widths for present characters still
// come out positive.
TEST (FreeTypeFaceLoading, MissingCharactersHaveNoGlyph)
{
    EmbeddedRegistry faces;
    auto typeface = faces.create ("Russo One", 30.0f);
    auto* face = dynamic_cast<FreeTypeFace*> (typeface.get());
    ASSERT_NE (face, nullptr);

    EXPECT_TRUE (face->loadGlyphIfPossible ('Q'));
    EXPECT_FALSE (face->loadGlyphIfPossible ((juce::juce_wchar) 0x4e2d)); // a CJK ideograph
    EXPECT_GT (typeface->getStringWidth ("Quorvane"), 0.0f);
}

// The face is created inside a scope, and the registry is destroyed when the scope ends. The
// typeface pointer keeps the face alive, and the face must still give outlines afterwards.
TEST (FreeTypeFaceLoading, FacesOutliveTheirRegistry)
{
    juce::Typeface::Ptr typeface;
    {
        EmbeddedRegistry faces;
        typeface = faces.create ("Open Sans", 12.0f);
    }

    juce::Path outline;
    ASSERT_TRUE (typeface->getOutlineForGlyph ('g', outline));
    EXPECT_FALSE (outline.isEmpty());
}

// Hinted faces correct the spacing of a pair in whole pixels when hinting has opened a gap, and
// count each correction. Unhinted faces make no corrections.
TEST (FreeTypeFaceLoading, HintedSpacingClosesTheGapsTheHinterOpens)
{
    EmbeddedRegistry faces;

    // At 15 pixels the hinter moves the "o" of Open Sans left edge one way and the "g" the other,
    // opening a gap of more than half a pixel between them: the pair is drawn one pixel closer.
    auto hinted = faces.create ("Open Sans", 15.0f);
    // One pixel at 15 px height, in the font-height units that getStringWidth returns.
    const auto onePixel = 1.0f / 15.0f;
    const auto separate = hinted->getStringWidth ("o") + hinted->getStringWidth ("g");
    EXPECT_NEAR (hinted->getStringWidth ("og"), separate - onePixel, 1.0e-6f);
    EXPECT_GT (dynamic_cast<FreeTypeFace*> (hinted.get())->getNumSpacingCorrections(), 0);

    // Whole pixels only, and nothing for unhinted outlines.
    for (const juce::String text : { "Programming", "Technology", "Measure RTL" })
    {
        auto sum = 0.0f;
        for (auto c : text)
            sum += hinted->getStringWidth (juce::String::charToString (c));
        // The difference between a word's width and the sum of its letters' widths, converted to
        // pixels, must be a whole number for every word.
        const auto pixels = (hinted->getStringWidth (text) - sum) * 15.0f;
        EXPECT_NEAR (pixels, std::round (pixels), 1.0e-4f) << text;
    }

    auto unhinted = faces.create ("Open Sans", 30.0f);
    // Without hinting, the width of "og" is exactly the sum of its letters' widths.
    EXPECT_FLOAT_EQ (unhinted->getStringWidth ("og"), unhinted->getStringWidth ("o") + unhinted->getStringWidth ("g"));
    EXPECT_EQ (dynamic_cast<FreeTypeFace*> (unhinted.get())->getNumSpacingCorrections(), 0);
}

// Each constructor must survive data it cannot open. The face reports itself not loaded and gives
// no glyphs.
TEST (FreeTypeFaceLoading, AFaceThatCannotBeOpenedHasNoGlyphs)
{
    const char notAFont[] = "not a font either";

    // Covers the unhinted face with bad bytes, the hinted face with bad bytes, and the unhinted
    // face with a null pointer and zero size.
    for (juce::Typeface::Ptr typeface : { juce::Typeface::Ptr (new FreeTypeFace (5.0f, 20.0f, notAFont, (int) sizeof (notAFont))),
                                          juce::Typeface::Ptr (new FreeTypeHintedFace (12.0f, notAFont, (int) sizeof (notAFont))),
                                          juce::Typeface::Ptr (new FreeTypeFace (5.0f, 20.0f, nullptr, 0)) })
    {
        auto* face = dynamic_cast<FreeTypeFace*> (typeface.get());
        ASSERT_NE (face, nullptr);
        EXPECT_FALSE (face->isLoaded());
        EXPECT_FALSE (face->loadGlyphIfPossible ('a'));
    }
}
