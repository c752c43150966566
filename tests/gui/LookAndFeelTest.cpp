/*
 * Checks the application's look and feel on its own: which fonts it sends to the embedded FreeType
 * faces and which face each one gets, its colour table, the font sizes it picks for widgets, and
 * the shapes and pixels of combo box arrows, tooltips, sort triangles, table header columns, level
 * meters and the spinner. The fixture installs the look and feel as the default for each test and
 * clears the typeface cache on both sides, so faces resolved under another look and feel never
 * carry over. Most checks paint into in-memory images and then probe single pixels or scan for
 * ink. The helpers render a component on black, compare images pixel by pixel, find inked rows and
 * list the points of a path.
 */
#include <gtest/gtest.h>

#include "gui/QuorvaneLookAndFeel.h"
#include "gui/fonts/FreeTypeFace.h"
#include "gui/fonts/FreeTypeFacesImplementation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** The application's look and feel installed as the default for one test. */
class LookAndFeelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The look and feel is installed before the cache is cleared, so each later font lookup
        // resolves through it and not through a typeface cached under the previous default.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
    }

    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the default is reset while
        // lookAndFeel still exists and is never left pointing at a destroyed object.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    /** The component painted into an opaque black image of its own size. */
    static juce::Image render (juce::Component& component)
    {
        // The image starts transparent and is then filled black, so light text stands out.
        // inkRows' brightness threshold of 0.3 depends on this dark background.
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        component.paintEntireComponent (g, false);
        return image;
    }

    static bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        // Images of different sizes never match. Pixels are compared exactly, so even a one-step
        // antialiasing difference counts as a mismatch.
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** The rows that hold any pixel brighter than the background. */
    static juce::Range<int> inkRows (const juce::Image& image)
    {
        // The -1 values mark "no ink found yet". An image with no bright pixel returns the range
        // {-1, 0}, of length 1. For example, ink on rows 3 to 16 returns {3, 17}, of length 14.
        int first = -1, last = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.3f)
                {
                    if (first < 0)
                        first = y;
                    last = y;
                }

        return { first, last + 1 };
    }

    Gui::QuorvaneLookAndFeel lookAndFeel;
};

std::vector<juce::Point<float>> pathPoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;

    // Each path element adds the iterator's x1/y1. A path made of a start point and two line
    // segments therefore yields three points, which is what the arrow and triangle tests count on.
    for (juce::Path::Iterator it (path); it.next();)
        points.push_back ({ it.x1, it.y1 });

    return points;
}
} // namespace

//==============================================================================
TEST_F (LookAndFeelTest, FontsGoToTheEmbeddedFacesOnlyWhereTheyHaveAFace)
{
    // Each case gives a font name, style flags and whether the font is expected to reach an
    // embedded face. The default sans name is routed for every style, while "Open Sans" is routed
    // only for plain, bold and italic. The lowercase "russo one" case expects the name match to be
    // case-sensitive.
    const auto sans = juce::Font::getDefaultSansSerifFontName();
    const struct
    {
        juce::String name;
        int style;
        bool routed;
    } cases[] = {
        { sans, juce::Font::plain, true },
        { sans, juce::Font::bold, true },
        { sans, juce::Font::italic, true },
        { sans, juce::Font::bold | juce::Font::italic, true },
        { sans, juce::Font::underlined, true },
        { "Open Sans", juce::Font::plain, true },
        { "Open Sans", juce::Font::bold, true },
        { "Open Sans", juce::Font::italic, true },
        { "Open Sans", juce::Font::bold | juce::Font::italic, false },
        { "Open Sans", juce::Font::underlined, false },
        { "Russo One", juce::Font::plain, true },
        { "Russo One", juce::Font::bold, false },
        { "Russo One", juce::Font::italic, false },
        { "russo one", juce::Font::plain, false },
        { "DejaVu Sans", juce::Font::plain, false },
    };

    for (const auto& c : cases)
    {
        // Each case is checked twice: once through the static predicate, and once through the
        // typeface the look and feel actually returns. A font that is not routed still has to get
        // a non-null typeface, just not a FreeTypeFace.
        const juce::Font font (c.name, 14.0f, c.style);
        EXPECT_EQ (Gui::QuorvaneLookAndFeel::isRoutedToEmbeddedFaces (font), c.routed) << c.name << " " << c.style;

        auto typeface = lookAndFeel.getTypefaceForFont (font);
        ASSERT_NE (typeface, nullptr) << c.name << " " << c.style;
        EXPECT_EQ (dynamic_cast<FreeTypeFace*> (typeface.get()) != nullptr, c.routed) << c.name << " " << c.style;
    }
}

TEST_F (LookAndFeelTest, RoutedFontsGetTheRightEmbeddedFace)
{
    const auto sans = juce::Font::getDefaultSansSerifFontName();
    // Besides family and style, each case gives the expected hinting. It is on at 14 and 20
    // pixels, and off for italic at 30 pixels and for Russo One at 40.
    const struct
    {
        juce::String name;
        int style;
        float height;
        const char* family;
        const char* faceStyle;
        bool hinted;
    } cases[] = {
        { sans, juce::Font::plain, 14.0f, "Open Sans", "Regular", true },
        { sans, juce::Font::bold, 20.0f, "Open Sans", "Bold", true },
        { sans, juce::Font::italic, 30.0f, "Open Sans", "Italic", false },
        { sans, juce::Font::underlined, 14.0f, "Open Sans", "Regular", true },
        // No bold-italic file: the nearest registered style, bold, stands in.
        { sans, juce::Font::bold | juce::Font::italic, 14.0f, "Open Sans", "Bold", true },
        { "Russo One", juce::Font::plain, 40.0f, "Russo One", "Regular", false },
    };

    for (const auto& c : cases)
    {
        // The face's family and style names come from the embedded file, so a fallback shows up as
        // the family or style it resolved to, as the bold-italic case does.
        auto typeface = lookAndFeel.getTypefaceForFont (juce::Font (c.name, c.height, c.style));
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), c.family) << c.name << " " << c.style;
        EXPECT_EQ (typeface->getStyle(), c.faceStyle) << c.name << " " << c.style;
        EXPECT_EQ (typeface->isHinted(), c.hinted) << c.name << " " << c.style;
    }
}

TEST_F (LookAndFeelTest, FacesForEveryHeightInUseStayCached)
{
    int created = 0;
    // Faces are counted through the debug output hook. The handler it replaces is kept and put
    // back at the end, so later tests still get their output.
    auto previous = FreeTypeFacesImplementation::setDebugOutput ([&] (const juce::String& line) {
        if (line.startsWith ("Created FreeType face"))
            ++created;
    });

    // A page uses a dozen or more text heights; going back to a page must not make them again.
    for (int round = 0; round < 3; ++round)
        for (int height = 6; height <= 20; ++height)
            juce::Font ((float) height).getTypefacePtr();

    FreeTypeFacesImplementation::setDebugOutput (std::move (previous));
    // The loop covers heights 6 to 20, which is 15 heights, over three rounds. Exactly 15
    // creations means rounds two and three found every face in the cache. Each extra creation per
    // round would add 15 to the count.
    EXPECT_EQ (created, 15);
}

TEST_F (LookAndFeelTest, ColourTableSitsOnTopOfTheDarkScheme)
{
    // A default LookAndFeel_V4 is the reference: ids that the application's table does not set
    // must read the same from both.
    const juce::LookAndFeel_V4 base;

    // These ids are set explicitly by the table, so their values are checked as literal colours.
    EXPECT_EQ (lookAndFeel.findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffbbbbcc));
    EXPECT_EQ (lookAndFeel.findColour (juce::TabbedButtonBar::tabTextColourId), juce::Colour (0xd9ffffff));
    EXPECT_EQ (lookAndFeel.findColour (juce::TooltipWindow::backgroundColourId), juce::Colour (0xffeeeebb));
    EXPECT_EQ (lookAndFeel.findColour (juce::LassoComponent<int>::lassoOutlineColourId), juce::Colour (0x99111111));
    EXPECT_EQ (lookAndFeel.findColour (juce::DrawableButton::textColourId), juce::Colour (0xff000000));

    // Ids the table leaves alone keep the dark scheme's values.
    for (auto id : { (int) juce::ComboBox::focusedOutlineColourId, (int) juce::ScrollBar::trackColourId,
                     (int) juce::TableHeaderComponent::textColourId })
        EXPECT_EQ (lookAndFeel.findColour (id), base.findColour (id)) << id;
}

//==============================================================================
TEST_F (LookAndFeelTest, LabelTextIsSevenTenthsOfTheLabelHeightWhateverItsFont)
{
    // The drawing font's height is 0.7 times the label height: 20 gives 14, 10 gives 7 and 24
    // gives 16.8. The label's own 40-pixel bold font contributes only its bold style.
    for (auto [labelHeight, textHeight] : { std::pair { 20, 14.0f }, std::pair { 10, 7.0f }, std::pair { 24, 16.8f } })
    {
        juce::Label label ({}, "Hxg");
        label.setSize (120, labelHeight);
        label.setFont (juce::Font (40.0f, juce::Font::bold));
        EXPECT_FLOAT_EQ (Gui::QuorvaneLookAndFeel::getLabelDrawingFont (label).getHeight(), textHeight);
        EXPECT_TRUE (Gui::QuorvaneLookAndFeel::getLabelDrawingFont (label).isBold());
        // getLabelFont still returns the label's own font unchanged. Only the font used for
        // drawing is derived.
        EXPECT_EQ (lookAndFeel.getLabelFont (label), label.getFont());
    }

    // Painted: a label's font height makes no difference to its pixels.
    juce::Label big ({}, "Height"), small ({}, "Height");
    // Both labels are the same size and differ only in font height. If they render
    // pixel-identical, the drawing font ignores the label's font height.
    for (auto* label : { &big, &small })
        label->setSize (120, 20);
    big.setFont (juce::Font (40.0f));
    small.setFont (juce::Font (6.0f));

    const auto bigImage = render (big);
    EXPECT_TRUE (sameImages (bigImage, render (small)));

    // 14-pixel text: from the top of "H" and "h" to the bottom of "g".
    const auto rows = inkRows (bigImage);
    // A 14-pixel font should ink between 10 and 15 rows, from the top of the capitals to the
    // descender of "g".
    EXPECT_GE (rows.getLength(), 10);
    EXPECT_LE (rows.getLength(), 15);
}

TEST_F (LookAndFeelTest, ComboBoxArrowSitsNearTheRightEdge)
{
    // For a box 100 by 24, the arrow is a V: it starts at (83, 10), dips to its point at (87, 15)
    // and rises to (92, 10).
    const auto points = pathPoints (Gui::QuorvaneLookAndFeel::createComboBoxArrow (100, 24));
    ASSERT_EQ (points.size(), 3u);
    EXPECT_EQ (points[0], juce::Point<float> (83, 10));
    EXPECT_EQ (points[1], juce::Point<float> (87, 15));
    EXPECT_EQ (points[2], juce::Point<float> (92, 10));

    // Painted: the arrow's point is bright, the box around it black.
    juce::ComboBox box;
    box.setSize (100, 24);
    const auto image = render (box);
    // The point just above the apex is bright. The pixels below it at (87, 19) and to its left at
    // (70, 12) stay dark, because render() fills the box's image black.
    EXPECT_GT (image.getPixelAt (87, 14).getBrightness(), 0.6f);
    EXPECT_LT (image.getPixelAt (87, 19).getBrightness(), 0.1f);
    EXPECT_LT (image.getPixelAt (70, 12).getBrightness(), 0.1f);
}

TEST_F (LookAndFeelTest, ComboBoxCornersAreSquareOnlyInsideAChoiceProperty)
{
    // The box is drawn straight through drawComboBox into a transparent image, and the top-left
    // pixel's alpha is returned. A rounded corner leaves that pixel mostly transparent (under 64),
    // while a square corner paints it fully opaque (255).
    const auto cornerAlpha = [this] (juce::ComboBox& box) {
        juce::Image image (juce::Image::ARGB, 100, 24, true);
        juce::Graphics g (image);
        lookAndFeel.drawComboBox (g, 100, 24, false, 0, 0, 100, 24, box);
        return image.getPixelAt (0, 0).getAlpha();
    };

    juce::ComboBox freeBox;
    EXPECT_LT (cornerAlpha (freeBox), 64);

    // The property component creates its own ComboBox as a child. The loop keeps the last ComboBox
    // child it finds.
    juce::ChoicePropertyComponent property (juce::Value(), "Choice", { "one", "two" }, { 1, 2 });
    juce::ComboBox* inner = nullptr;
    for (auto* child : property.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            inner = box;

    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (cornerAlpha (*inner), 255);
}

TEST_F (LookAndFeelTest, FontChoices)
{
    juce::TextButton button;
    // A text button's font depends on the button height: 30 gives 15 and 20 gives 12, always in
    // the plain style.
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 30).getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 20).getHeight(), 12.0f);
    EXPECT_EQ (lookAndFeel.getTextButtonFont (button, 20).getStyleFlags(), juce::Font::plain);

    juce::ComboBox box;
    box.setSize (100, 40);
    // A 40-pixel box gets a 30-pixel font.
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 30.0f); // no upper limit

    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getAlertWindowMessageFont().getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getAlertWindowFont().getHeight(), 12.0f);
    EXPECT_EQ (lookAndFeel.getAlertWindowFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

//==============================================================================
TEST_F (LookAndFeelTest, TooltipOpensBesideTheMouseAwayFromTheNearestEdges)
{
    // w and h repeat the look and feel's own sizing: the layout's width plus 14 and its height
    // plus 6.
    const juce::Rectangle<int> screen (0, 0, 1280, 1024);
    const juce::String tip ("Zoom in");
    const auto layout = Gui::QuorvaneLookAndFeel::layoutTooltipText (tip, juce::Colours::black);
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);

    // When the mouse is in the right half, the tip ends 12 pixels left of it; in the left half it
    // starts 24 pixels right of it. In the upper half its top is 6 pixels below the mouse; in the
    // lower half its bottom is 6 pixels above. For (630, 2), 630 is less than 640, so x = 654 and
    // y = 8.
    const struct
    {
        juce::Point<int> mouse;
        juce::Rectangle<int> expected;
    } cases[] = {
        { { 1000, 100 }, { 1000 - 12 - w, 106, w, h } },         // right, upper: left of the mouse, below it
        { { 100, 100 }, { 124, 106, w, h } },                    // left, upper
        { { 1000, 900 }, { 1000 - 12 - w, 900 - 6 - h, w, h } }, // right, lower: above the mouse
        { { 100, 900 }, { 124, 900 - 6 - h, w, h } },            // left, lower
        { { 1279, 1023 }, { 1279 - 12 - w, 1023 - 6 - h, w, h } },
        { { 630, 2 }, { 654, 8, w, h } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, c.mouse, screen), c.expected) << c.mouse.toString();

    // Kept on the screen.
    const auto clipped = lookAndFeel.getTooltipBounds (tip, { 1270, 1020 }, { 1200, 1000, 80, 24 });
    EXPECT_TRUE (juce::Rectangle<int> (1200, 1000, 80, 24).contains (clipped));
}

TEST_F (LookAndFeelTest, LongTooltipsWrapIntoBalancedLeftAlignedLines)
{
    const juce::String tip ("The latency that the driver reports for the input and the output together, "
                            "in samples, as the audio device announced it when it was opened");
    const auto layout = Gui::QuorvaneLookAndFeel::layoutTooltipText (tip, juce::Colours::black);

    ASSERT_GE (layout.getNumLines(), 2);
    // The wrapped layout is never wider than 400 pixels.
    EXPECT_LE (layout.getWidth(), 400.0f);

    auto shortest = 1.0e9f, longest = 0.0f;
    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        const auto& line = layout.getLine (i);
        // A line's width is the horizontal extent of its glyphs, so trailing space does not count.
        const auto width = line.getLineBoundsX().getLength();
        shortest = juce::jmin (shortest, width);
        longest = juce::jmax (longest, width);
        EXPECT_NEAR (line.lineOrigin.x, 0.0f, 0.5f) << "line " << i; // left-aligned
    }

    // An unbalanced layout of the same text leaves a short last line; this one does not.
    EXPECT_GT (shortest, 0.75f * longest);

    // Short tips stay on one line, in the 14-pixel plain font.
    const auto single = Gui::QuorvaneLookAndFeel::layoutTooltipText ("Zoom in", juce::Colours::black);
    EXPECT_EQ (single.getNumLines(), 1);
    // The single-line tip's first run carries the 14-pixel font.
    EXPECT_FLOAT_EQ (single.getLine (0).runs[0]->font.getHeight(), 14.0f);
}

TEST_F (LookAndFeelTest, TooltipTextFitsItsWindow)
{
    // The window is sized from the same layout that draws the text: every tip must end inside it,
    // clear of the right outline.
    const juce::String tips[] = {
        "Zoom in",
        "Use Ctrl + Mouse Wheel to zoom, double click to reset to 100%",
        "Reset table layout to default",
        "Empty the measurement results file ",
        "Use this to make a measurement based on the current device selection and settings - results will be added to the log",
    };

    for (const auto& tip : tips)
    {
        // Each tip is laid out for a mouse at (100, 100) on a 1280 by 1024 screen. It is then
        // drawn with drawTooltip at exactly the size that the bounds give.
        const auto bounds = lookAndFeel.getTooltipBounds (tip, { 100, 100 }, { 0, 0, 1280, 1024 });
        juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
        }

        // The scan skips the one-pixel outline on every side and records the rightmost column that
        // holds a dark text pixel.
        auto lastInk = -1;
        for (int x = 1; x < image.getWidth() - 1; ++x)
            for (int y = 1; y < image.getHeight() - 1; ++y)
                if (image.getPixelAt (x, y).getBrightness() < 0.6f)
                    lastInk = x;

        // A lastInk above 6 means some text was drawn past the left padding. A value of at most
        // width - 4 keeps the text clear of the right outline.
        EXPECT_GT (lastInk, 6) << tip;
        EXPECT_LE (lastInk, image.getWidth() - 4) << tip << " in a window " << bounds.getWidth() << " wide";
    }
}

TEST_F (LookAndFeelTest, TooltipIsDrawnWithTheLookAndFeelsColours)
{
    juce::Image image (juce::Image::ARGB, 80, 24, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, "Zoom", 80, 24);
    }

    // The pixel at (70, 12) lies right of the short word, so it shows the background. Column 0 is
    // the outline.
    EXPECT_EQ (image.getPixelAt (70, 12), juce::Colour (0xffeeeebb)); // background, right of the text
    EXPECT_NE (image.getPixelAt (0, 12), juce::Colour (0xffeeeebb));  // outline
    // The text starts 6 pixels in.
    auto firstInk = -1;
    // The outer loop stops as soon as a column with ink has been found. The inner break ends the
    // row scan of that column.
    for (int x = 1; x < 40 && firstInk < 0; ++x)
        for (int y = 1; y < 23; ++y)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
            {
                firstInk = x;
                break;
            }
    EXPECT_GE (firstInk, 6);
    EXPECT_LE (firstInk, 8);
}

//==============================================================================
TEST_F (LookAndFeelTest, SortTrianglePointsUpForwardsAndDownBackwards)
{
    for (auto forwards : { true, false })
    {
        // With right = 96 and h = 20: x0 = 96 - 12.5 = 83.5, the apex is at 83.5 + 5 = 88.5 and
        // the far end at 93.5. Forwards, the apex y is 7 and the base y is 13, so k = 0.35.
        // Backwards swaps the two values.
        const auto points = pathPoints (Gui::QuorvaneLookAndFeel::createSortTriangle (96.0f, 20, forwards));
        ASSERT_GE (points.size(), 3u);

        // (x0, h(1-k)) -> (x0 + h/4, h k) -> (x0 + h/2, h(1-k)), x0 = right - 1.25 h/2.
        EXPECT_FLOAT_EQ (points[0].x, 83.5f);
        EXPECT_FLOAT_EQ (points[1].x, 88.5f);
        EXPECT_FLOAT_EQ (points[2].x, 93.5f);
        EXPECT_FLOAT_EQ (points[1].y, forwards ? 7.0f : 13.0f);
        EXPECT_FLOAT_EQ (points[0].y, forwards ? 13.0f : 7.0f);
    }
}

TEST_F (LookAndFeelTest, HeaderColumnDrawsItsNameBeforeTheTriangle)
{
    juce::TableHeaderComponent header;

    // Each call draws one 100 by 20 column on white, with a name too long to fit, so the truncated
    // text runs up to the triangle.
    const auto draw = [&] (int flags, bool over, bool down) {
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        lookAndFeel.drawTableHeaderColumn (g, header, "A very long column name indeed", 1, 100, 20, over, down, flags);
        return image;
    };

    const auto forwards = draw (juce::TableHeaderComponent::sortedForwards, false, false);
    // The triangle's apex and base, 0x99000000 over white.
    EXPECT_LT (forwards.getPixelAt (88, 9).getBrightness(), 0.6f);
    EXPECT_GT (forwards.getPixelAt (88, 15).getBrightness(), 0.9f);
    // No text right of the triangle's left end; text starts near x = 4.
    for (int y = 0; y < 20; ++y)
        EXPECT_GT (forwards.getPixelAt (96, y).getBrightness(), 0.9f);

    const auto backwards = draw (juce::TableHeaderComponent::sortedBackwards, false, false);
    EXPECT_LT (backwards.getPixelAt (88, 11).getBrightness(), 0.6f);
    EXPECT_GT (backwards.getPixelAt (88, 5).getBrightness(), 0.9f);

    // Pressed and hovered columns are tinted.
    EXPECT_NE (draw (0, false, true).getPixelAt (98, 1), juce::Colours::white);
    EXPECT_NE (draw (0, true, false).getPixelAt (98, 1), juce::Colours::white);
    EXPECT_EQ (draw (0, false, false).getPixelAt (98, 1), juce::Colours::white);
}

//==============================================================================
TEST_F (LookAndFeelTest, LevelMeterLightsBlocksForTheLevel)
{
    constexpr int width = 76, height = 14;
    // The seven blocks share the 70 pixels inside a 3-pixel margin, 10 pixels each, so their
    // centres are at x = 8, 18, …, 68.
    const auto blockCentre = [] (int i) { return 3 + (int) ((i + 0.5f) * (float) (width - 6) / 7.0f); };
    // The meter paints a black box first (checked below at row 1), so an unlit block shows the
    // unlit colour composited over black.
    const auto unlit = juce::Colours::black.overlaidWith (juce::Colour (Gui::QuorvaneLookAndFeel::levelMeterUnlitColour));

    const struct
    {
        float level;
        int lit;
    } cases[] = { { 0.0f, 0 }, { 0.5f, 4 }, { 0.3f, 2 }, { 1.0f, 7 } };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawLevelMeter (g, width, height, c.level);
        }

        for (int i = 0; i < 7; ++i)
        {
            const auto pixel = image.getPixelAt (blockCentre (i), height / 2);
            juce::Colour expected = unlit;

            if (i < c.lit)
                expected = juce::Colour (i == 6 ? Gui::QuorvaneLookAndFeel::levelMeterPeakColour
                                                : Gui::QuorvaneLookAndFeel::levelMeterLitColour);

            // Display strings without alpha compare only the RGB parts, so an alpha difference
            // alone does not fail the check.
            EXPECT_EQ (pixel.toDisplayString (false), expected.toDisplayString (false)) << "level " << c.level << " block " << i;
        }

        EXPECT_EQ (image.getPixelAt (width / 2, 1), juce::Colours::black); // the box
    }
}

TEST_F (LookAndFeelTest, SpinnerBrightestDotMovesOnePlaceEachStep)
{
    // Each step is drawn on black in a 100 by 100 box, and the brightness of the dot at the left
    // edge on the centre line is returned.
    const auto leftDot = [] (int step) {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        Gui::QuorvaneLookAndFeel::drawSpinner (g, juce::Colours::white, 0, 0, 100, 100, step);
        return image.getPixelAt (10, 50).getBrightness(); // the dot at the left edge, on the centre line
    };

    // A dot is fully transparent at step 0, brightest at step 1, and dimmer at step 10 than at
    // step 2.
    EXPECT_LT (leftDot (0), 0.05f); // just left behind: fully transparent
    EXPECT_GT (leftDot (1), 0.8f);  // the brightest dot has arrived
    EXPECT_LT (leftDot (10), leftDot (2));
}
