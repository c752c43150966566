#include <gtest/gtest.h>

#include "gui/QuorvaneLookAndFeel.h"
#include "gui/fonts/FreeTypeFaces.h"
#include "gui/fonts/FreeTypeHintedFace.h"

#include <BinaryData.h>

#include <cmath>
#include <vector>

namespace
{
/** The application's look and feel at a zoom, set as the application sets it; back to 100 %
    with the framework's own look and feel afterwards. Typefaces and rendered glyphs are made
    afresh on both sides. */
class ZoomedLookAndFeel
{
public:
    explicit ZoomedLookAndFeel (float zoom)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Desktop::getInstance().setGlobalScaleFactor (zoom);
        Gui::QuorvaneLookAndFeel::drawingScaleChanged();
        juce::Typeface::clearTypefaceCache();
    }

    ~ZoomedLookAndFeel()
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        Gui::QuorvaneLookAndFeel::drawingScaleChanged();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    Gui::QuorvaneLookAndFeel lookAndFeel;
};

/** White text on a transparent image, drawn through a Graphics scaled as a window's is. */
juce::Image drawText (const juce::Font& font, const juce::String& text, float drawingScale, float x, float baseline)
{
    juce::Image image (juce::Image::ARGB, 360, 90, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (drawingScale));
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawSingleLineText (text, juce::roundToInt (x), juce::roundToInt (baseline));
    return image;
}

/** Widths in pixels of the blank column runs between columns holding ink. */
std::vector<int> gapsBetweenInk (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<int> gaps;
    int lastInk = -1;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        bool ink = false;

        for (int y = 0; y < image.getHeight() && ! ink; ++y)
            ink = pixels.getPixelColour (x, y).getAlpha() >= 128;

        if (! ink)
            continue;

        if (lastInk >= 0 && x > lastInk + 1)
            gaps.push_back (x - lastInk - 1);

        lastInk = x;
    }

    return gaps;
}

juce::String describe (const std::vector<int>& gaps)
{
    juce::StringArray parts;

    for (auto gap : gaps)
        parts.add (juce::String (gap));

    return parts.joinIntoString (" ");
}

int numPixelsDiffering (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::abs ((int) pa.getPixelColour (x, y).getAlpha() - (int) pb.getPixelColour (x, y).getAlpha()) > 8)
                ++count;

    return count;
}

/** The text as it should look at a zoom: drawn at 100 % with a face hinted for its height in
    device pixels, laid out with that face's advances, from a whole-pixel origin. */
juce::Image drawAtPixelHeight (const juce::String& text, float pixelHeight, float x, float baseline)
{
    juce::Typeface::clearTypefaceCache();
    juce::Typeface::Ptr face (new FreeTypeHintedFace (pixelHeight, BinaryData::OpenSansRegular_ttf,
                                                      BinaryData::OpenSansRegular_ttfSize));
    auto image = drawText (juce::Font (face).withHeight (pixelHeight), text, 1.0f, x, baseline);
    juce::Typeface::clearTypefaceCache();
    return image;
}

const juce::String wordsThatShowedUnevenGaps[] = { "Buffer", "False", "Clear", "samples", "Measure RTL" };

// Logical origin whose device position is a whole pixel at every zoom below.
constexpr float originX = 10.0f, baselineY = 40.0f;
} // namespace

TEST (ZoomedTextSpacing, TextAtAZoomIsLaidOutAndDrawnAsTheSameTextAtItsDevicePixelHeight)
{
    // Hinting at the logical height and scaling the result gave gaps a pixel or two too wide
    // between some letters ("Buff er") at most zoom steps: drawn at its zoom, small text must
    // look exactly as text of its height in device pixels does at 100 %.
    const struct
    {
        float zoom;
        float height;
    } cases[] = {
        { 0.7f, 14.0f },
        { 0.7f, 12.6f },
        { 1.1f, 14.0f },
        { 1.1f, 12.6f },
        { 1.1f, 15.0f },
        { 1.5f, 14.0f },
        { 1.5f, 12.0f },
        { 2.0f, 14.0f },
        { 2.0f, 12.6f },
    };

    for (const auto& c : cases)
    {
        for (const auto& word : wordsThatShowedUnevenGaps)
        {
            const auto pixelHeight = c.height * c.zoom;
            const auto expected = drawAtPixelHeight (word, pixelHeight, originX * c.zoom, baselineY * c.zoom);

            ZoomedLookAndFeel zoomed (c.zoom);
            const auto actual = drawText (juce::Font (c.height), word, c.zoom, originX, baselineY);

            const auto expectedGaps = gapsBetweenInk (expected);
            const auto actualGaps = gapsBetweenInk (actual);
            EXPECT_EQ (describe (actualGaps), describe (expectedGaps)) << word << " at " << c.height << " px, zoom " << c.zoom;
            EXPECT_EQ (numPixelsDiffering (actual, expected), 0) << word << " at " << c.height << " px, zoom " << c.zoom;
        }
    }
}

TEST (ZoomedTextSpacing, AWindowsRoundedDrawingScaleDrawsTheGlyphsHintedForTheZoom)
{
    // A window's drawing scale is its whole-pixel size over its logical size: at 110 % a window
    // 901 pixels wide is drawn at 991 / 901, a little under the zoom. The glyphs are still those
    // whose advances placed them.
    for (const auto& word : wordsThatShowedUnevenGaps)
    {
        const auto zoom = 1.1f;
        const auto expected = drawAtPixelHeight (word, 14.0f * zoom, originX * zoom, baselineY * zoom);

        ZoomedLookAndFeel zoomed (zoom);
        const auto actual = drawText (juce::Font (14.0f), word, 991.0f / 901.0f, originX, baselineY);

        EXPECT_EQ (describe (gapsBetweenInk (actual)), describe (gapsBetweenInk (expected))) << word;
        EXPECT_EQ (numPixelsDiffering (actual, expected), 0) << word;
    }
}

TEST (ZoomedTextSpacing, AFontHeldAcrossAZoomChangeFollowsTheZoom)
{
    // Components keep their fonts, and a font keeps its typeface: the face hints again for the
    // new zoom, so the held font's advances are whole device pixels at the new zoom.
    ZoomedLookAndFeel zoomed (1.0f);
    const juce::Font held (14.0f);
    const auto widthAt100 = held.getStringWidthFloat ("Measure RTL");

    const struct
    {
        float zoom;
    } cases[] = { { 1.1f }, { 0.7f }, { 1.5f }, { 1.0f } };

    for (const auto& c : cases)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (c.zoom);

        auto* face = dynamic_cast<FreeTypeHintedFace*> (held.getTypefacePtr().get());
        ASSERT_NE (face, nullptr);

        const auto devicePixels = held.getStringWidthFloat ("Measure RTL") * c.zoom;
        EXPECT_NEAR (devicePixels, std::round (devicePixels), 1.0e-3f) << c.zoom;
        EXPECT_FLOAT_EQ (face->getHintedScale(), c.zoom);
        EXPECT_FLOAT_EQ (face->getHintedPixelHeight(), 14.0f * c.zoom);

        // The same width as a face made at that zoom.
        juce::Typeface::Ptr fresh (new FreeTypeHintedFace (14.0f, BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize));
        EXPECT_FLOAT_EQ (held.getStringWidthFloat ("Measure RTL"), juce::Font (fresh).withHeight (14.0f).getStringWidthFloat ("Measure RTL"));
    }

    EXPECT_FLOAT_EQ (held.getStringWidthFloat ("Measure RTL"), widthAt100);
}
