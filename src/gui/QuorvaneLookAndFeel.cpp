/*
 * Sets up the application's look and feel: embedded typefaces, colours and a set of custom
 * drawings over the framework's V4 defaults. The constructor points the font hinting at the
 * window's drawing scale, registers four embedded font files for heights 5 to 20, applies the
 * colour table and enlarges the framework's typeface cache. getTypefaceForFont routes chosen font
 * names to those embedded faces. If the exact style is missing, it falls back to the nearest "Open
 * Sans" style and then to the framework. drawingScaleChanged must be called after a zoom or
 * display-scale change, because it pushes stale text layouts out of the framework's caches.
 * getTooltipBounds and drawTooltip share layoutTooltipText, so a tooltip's box always matches the
 * text drawn in it.
 */
#include "gui/QuorvaneLookAndFeel.h"

#include "gui/fonts/FreeTypeFaces.h"

#include <BinaryData.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <utility>
#include <vector>

namespace Gui
{
namespace
{
// The pixel-height range passed with each embedded file to FreeTypeFaces::addFaceFromMemory; the
// constructor's comment relies on it covering 5 to 20.
constexpr float minHintedHeight = 5.0f;
constexpr float maxHintedHeight = 20.0f;
// 64 is the 16 heights from 5 to 20 times the four files registered in registerEmbeddedFonts.
constexpr int typefaceCacheSize = 64;

// Family names compared in isRoutedToEmbeddedFaces and set on the fonts handed to
// FreeTypeFaces::createTypefaceForFont.
const juce::String openSans ("Open Sans");
const juce::String russoOne ("Russo One");

using ColourTable = std::vector<std::pair<int, juce::uint32>>;

// Applied on top of the base's dark scheme, in this order.
const ColourTable& colourTable()
{
    // Built once, on the first call. Each pair is a colour id and a 32-bit ARGB value with alpha
    // in the top byte, so 0x80ffffff is half-transparent white and 0x00000000 is fully
    // transparent.
    static const ColourTable table {
        { juce::TextButton::buttonColourId, 0xffbbbbcc },
        { juce::TextButton::buttonOnColourId, 0xff4444ff },
        { juce::TextButton::textColourOnId, 0xff000000 },
        { juce::TextButton::textColourOffId, 0xff000000 },

        { juce::ToggleButton::textColourId, 0xff000000 },
        { juce::ToggleButton::tickColourId, 0xff000000 },
        { juce::ToggleButton::tickDisabledColourId, 0xffbbbbcc },

        { juce::ComboBox::buttonColourId, 0xffbbbbff },
        { juce::ComboBox::outlineColourId, 0x80ffffff },
        { juce::ComboBox::textColourId, 0xffffffff },
        { juce::ComboBox::backgroundColourId, 0xff000000 },
        { juce::ComboBox::arrowColourId, 0xc0ffffff },

        { juce::TextEditor::backgroundColourId, 0xff000000 },
        { juce::TextEditor::textColourId, 0xffffffff },
        { juce::TextEditor::highlightColourId, 0xffffffff },
        { juce::TextEditor::highlightedTextColourId, 0xff000000 },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0xffbbbbcc },
        { juce::TextEditor::shadowColourId, 0x38000000 },

        { juce::CaretComponent::caretColourId, 0xffffffff },

        { juce::Label::backgroundColourId, 0x00000000 },
        { juce::Label::textColourId, 0xffffffff },
        { juce::Label::outlineColourId, 0x00000000 },
        { juce::Label::backgroundWhenEditingColourId, 0xffffffff },
        { juce::Label::textWhenEditingColourId, 0xff000000 },
        { juce::Label::outlineWhenEditingColourId, 0x00000000 },

        { juce::ScrollBar::thumbColourId, 0xff303030 },

        { juce::TreeView::linesColourId, 0x4c000000 },
        { juce::TreeView::backgroundColourId, 0x00000000 },
        { juce::TreeView::dragAndDropIndicatorColourId, 0x80ff0000 },

        { juce::PopupMenu::backgroundColourId, 0xffffffff },
        { juce::PopupMenu::textColourId, 0xff000000 },
        { juce::PopupMenu::headerTextColourId, 0xff000000 },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x991111aa },

        { juce::ListBox::backgroundColourId, 0xffffffff },
        { juce::ListBox::outlineColourId, 0x80ffffff },
        { juce::ListBox::textColourId, 0xff000000 },

        { juce::Slider::backgroundColourId, 0x00000000 },
        { juce::Slider::thumbColourId, 0xffbbbbcc },
        { juce::Slider::trackColourId, 0xff555555 },
        { juce::Slider::rotarySliderFillColourId, 0xff9535a5 },
        { juce::Slider::rotarySliderOutlineColourId, 0xffffd040 },
        { juce::Slider::textBoxTextColourId, 0xffffffff },
        { juce::Slider::textBoxBackgroundColourId, 0xff000000 },
        { juce::Slider::textBoxHighlightColourId, 0xffffffff },
        { juce::Slider::textBoxOutlineColourId, 0x80ffffff },

        { juce::ResizableWindow::backgroundColourId, 0xff777777 },

        { juce::AlertWindow::backgroundColourId, 0xffededed },
        { juce::AlertWindow::textColourId, 0xff000000 },
        { juce::AlertWindow::outlineColourId, 0xff666666 },

        { juce::ProgressBar::backgroundColourId, 0xffeeeeee },
        { juce::ProgressBar::foregroundColourId, 0xffaaaaee },

        { juce::TooltipWindow::backgroundColourId, 0xffeeeebb },
        { juce::TooltipWindow::textColourId, 0xff000000 },
        { juce::TooltipWindow::outlineColourId, 0x4c000000 },

        { juce::TabbedComponent::backgroundColourId, 0x00000000 },
        { juce::TabbedComponent::outlineColourId, 0xff777777 },

        { juce::TabbedButtonBar::tabOutlineColourId, 0x80ffffff },
        { juce::TabbedButtonBar::frontOutlineColourId, 0x90ffffff },
        { juce::TabbedButtonBar::tabTextColourId, 0xd9ffffff },
        { juce::TabbedButtonBar::frontTextColourId, 0xffffffff },

        { juce::Toolbar::backgroundColourId, 0xfff6f8f9 },
        { juce::Toolbar::separatorColourId, 0x4c000000 },
        { juce::Toolbar::buttonMouseOverBackgroundColourId, 0x4c0000ff },
        { juce::Toolbar::buttonMouseDownBackgroundColourId, 0x800000ff },
        { juce::Toolbar::labelTextColourId, 0xff000000 },
        { juce::Toolbar::editingModeOutlineColourId, 0xffff0000 },

        { juce::HyperlinkButton::textColourId, 0xcc1111ee },

        { juce::GroupComponent::outlineColourId, 0x66000000 },
        { juce::GroupComponent::textColourId, 0xff000000 },

        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xffffffff },
        { juce::DirectoryContentsDisplayComponent::textColourId, 0xff000000 },

        { juce::LassoComponent<int>::lassoFillColourId, 0x66dddddd },
        { juce::LassoComponent<int>::lassoOutlineColourId, 0x99111111 },

        { juce::CodeEditorComponent::backgroundColourId, 0xffffffff },
        { juce::CodeEditorComponent::highlightColourId, 0xffffffff },
        { juce::CodeEditorComponent::defaultTextColourId, 0xff000000 },

        { juce::ColourSelector::backgroundColourId, 0xffe5e5e5 },
        { juce::ColourSelector::labelTextColourId, 0xff000000 },

        { juce::KeyMappingEditorComponent::backgroundColourId, 0x00000000 },
        { juce::KeyMappingEditorComponent::textColourId, 0xff000000 },

        { juce::FileSearchPathListComponent::backgroundColourId, 0xffffffff },

        { juce::FileChooserDialogBox::titleTextColourId, 0xff000000 },

        { juce::DrawableButton::textColourId, 0xff000000 },
    };

    // The table is a function-local static, so the reference stays valid for the rest of the
    // program.
    return table;
}

// Nearest registered styles of "Open Sans" for a request that has no face of its own: keep the
// weight before the slant (bold-italic falls back to bold), then plain.
juce::Typeface::Ptr nearestOpenSansFace (const juce::Font& font)
{
    // Only bold and italic steer the search; underline and any other flags are dropped.
    const auto flags = font.getStyleFlags() & (juce::Font::bold | juce::Font::italic);
    // For bold-italic this tries bold-italic, bold, italic and plain, in that order. For plain,
    // all four entries are plain and the same request simply repeats.
    const int candidates[] = { flags, flags & juce::Font::bold, flags & juce::Font::italic, juce::Font::plain };

    for (auto candidate : candidates)
    {
        // The copy keeps the request's height and other attributes; only the family name and the
        // style change.
        juce::Font substitute (font);
        substitute.setTypefaceName (openSans);
        substitute.setStyleFlags (candidate);

        // The first candidate that FreeTypeFaces can create wins.
        if (auto typeface = FreeTypeFaces::createTypefaceForFont (substitute))
            return typeface;
    }

    // An empty pointer tells getTypefaceForFont to hand the font back to the framework.
    return {};
}

// What the window's text is drawn at on the device: the zoom times the display's own scale (the
// framework's display scale already includes the zoom).
float windowDrawingScale()
{
    auto& desktop = juce::Desktop::getInstance();

    // Only the primary display is consulted. When there is none, the desktop's global scale factor
    // is returned on its own.
    if (const auto* display = desktop.getDisplays().getPrimaryDisplay())
        return (float) display->scale;

    return desktop.getGlobalScaleFactor();
}
} // namespace

QuorvaneLookAndFeel::QuorvaneLookAndFeel()
{
    // Small text is hinted for its height in device pixels, so the faces follow the zoom.
    FreeTypeFaces::setRenderScaleSource (windowDrawingScale);
    // The base class constructor has already run at this point, so the colour table below
    // overrides the V4 scheme it set.
    registerEmbeddedFonts();
    applyColourTable();

    // Every text height from 5 to 20 pixels has a face of its own: the framework's cache of ten
    // typefaces would keep dropping and re-making them (and re-loading their glyphs) as the user
    // moves between pages.
    juce::Typeface::setTypefaceCacheSize (typefaceCacheSize);
}

void QuorvaneLookAndFeel::registerEmbeddedFonts()
{
    // Pointer and size of each font file compiled into BinaryData. There is no bold-italic "Open
    // Sans" file, which is why nearestOpenSansFace exists.
    const std::pair<const char*, int> files[] = {
        { BinaryData::RussoOneRegular_ttf, BinaryData::RussoOneRegular_ttfSize },
        { BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize },
        { BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize },
        { BinaryData::OpenSansItalic_ttf, BinaryData::OpenSansItalic_ttfSize },
    };

    // Every file gets the same hinted height range.
    for (const auto& [data, size] : files)
        FreeTypeFaces::addFaceFromMemory (minHintedHeight, maxHintedHeight, data, size);
}

void QuorvaneLookAndFeel::applyColourTable()
{
    // Entries are applied in table order, so a repeated id would keep its last value.
    for (const auto& [id, argb] : colourTable())
        setColour (id, juce::Colour (argb));
}

void QuorvaneLookAndFeel::drawingScaleChanged()
{
    // The framework's caches of laid-out text (one per text-drawing call, the last 128 strings
    // each) can only be emptied by pushing their entries out: as many strings of a height no
    // page uses, drawn into a one-pixel image.
    constexpr int layoutsCachedPerCall = 128;
    // A one-channel 1 x 1 image that is never cleared or read back; it only gives the drawing
    // calls below a target.
    juce::Image scratch (juce::Image::SingleChannel, 1, 1, false);
    juce::Graphics g (scratch);
    // Height 1 is never used by a page, so the flush entries can never be reused for real text.
    g.setFont (juce::Font (1.0f));

    // Each of the four drawing calls below has its own cache of 128 entries, so 128 passes replace
    // every entry in each of them.
    for (int i = 0; i < layoutsCachedPerCall; ++i)
    {
        // A different string on each pass ("0" to "127") adds a new entry instead of hitting one
        // already cached.
        const auto text = juce::String (i);
        g.drawSingleLineText (text, 0, 0);
        g.drawMultiLineText (text, 0, 0, 1);
        g.drawText (text, juce::Rectangle<float> (1.0f, 1.0f), juce::Justification::left, false);
        g.drawFittedText (text, juce::Rectangle<int> (1, 1), juce::Justification::left, 1);
    }
}

//==============================================================================
bool QuorvaneLookAndFeel::isRoutedToEmbeddedFaces (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    const auto flags = font.getStyleFlags();

    // With the framework's flag values (plain 0, bold 1, italic 2, underlined 4), bold-italic is 3
    // and fails the test, as does any underlined font. The default sans-serif name passes whatever
    // its style; a bold-italic request then lands on bold through nearestOpenSansFace.
    return name == juce::Font::getDefaultSansSerifFontName()
        || (name == openSans && flags <= juce::Font::italic) // plain, bold or italic; not bold-italic, not underlined
        || (name == russoOne && flags == juce::Font::plain);
}

juce::Typeface::Ptr QuorvaneLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (! isRoutedToEmbeddedFaces (font))
        return juce::LookAndFeel::getTypefaceForFont (font);

    juce::Font embedded (font);
    // Everything routed that is not "Russo One" becomes "Open Sans", including the default
    // sans-serif font.
    embedded.setTypefaceName (font.getTypefaceName() == russoOne ? russoOne : openSans);

    if (auto typeface = FreeTypeFaces::createTypefaceForFont (embedded))
        return typeface;

    // No face for this style (there is no bold-italic "Open Sans"), or its file failed to load.
    if (auto typeface = nearestOpenSansFace (embedded))
        return typeface;

    // The original, unrenamed font is passed on, so the default sans-serif name still resolves to
    // a system face here.
    return juce::LookAndFeel::getTypefaceForFont (font);
}

//==============================================================================
void QuorvaneLookAndFeel::drawSpinningWaitAnimation (juce::Graphics& g, const juce::Colour& colour, int x, int y, int w, int h)
{
    // The step advances every 50 ms and wraps at 18, so one turn takes 900 ms. For example, a
    // counter of 1234 gives 24 % 18 = 6. Nothing here schedules a repaint; the caller must keep
    // repainting.
    const auto step = (int) ((juce::Time::getMillisecondCounter() / 50) % 18);
    drawSpinner (g, colour, x, y, w, h, step);
}

void QuorvaneLookAndFeel::drawSpinner (juce::Graphics& g, juce::Colour colour, int x, int y, int w, int h, int step)
{
    // Eighteen dots, each 20 degrees apart, make a full 360-degree circle.
    constexpr int numDots = 18;
    const auto cx = (float) x + (float) w * 0.5f;
    const auto cy = (float) y + (float) h * 0.5f;
    // The dot is a tenth of the shorter side; a 40 x 30 area gives 3-pixel dots.
    const auto dotSize = 0.1f * (float) juce::jmin (w, h);

    juce::Path dot;
    // A single rounded square at the left edge, centred vertically, is rotated about the centre to
    // place every dot.
    dot.addRoundedRectangle ((float) x + dotSize * 0.5f, cy - dotSize * 0.5f, dotSize, dotSize, dotSize * 0.5f);

    for (int i = 0; i < numDots; ++i)
    {
        // With step 6, dot 6 gets n = 0 and is invisible, while dot 5 gets n = 17 and is
        // brightest. The brightness falls off around the circle from there, and squaring it makes
        // the tail fade quickly.
        const auto n = (i + numDots - step) % numDots;
        const auto brightness = (float) n / (float) numDots;

        g.setColour (colour.withMultipliedAlpha (brightness * brightness));
        // Dot i is turned by i x 20 degrees about (cx, cy).
        g.fillPath (dot, juce::AffineTransform::rotation (juce::degreesToRadians ((float) i * 20.0f), cx, cy));
    }
}

//==============================================================================
juce::Font QuorvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Text is 0.6 of the button's height, capped at 15. A 20-pixel button gets 12, and a 30-pixel
    // one gets 15 instead of 18.
    return juce::Font (juce::jmin (15.0f, 0.6f * (float) buttonHeight));
}

void QuorvaneLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                       bool ticked, bool isEnabled, bool highlighted, bool down)
{
    LookAndFeel_V4::drawTickBox (g, component, x, y, w, h, ticked, isEnabled, highlighted, down);
}

juce::Font QuorvaneLookAndFeel::getAlertWindowMessageFont() { return juce::Font (18.0f); }
juce::Font QuorvaneLookAndFeel::getAlertWindowFont() { return juce::Font (12.0f); }

void QuorvaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    LookAndFeel_V4::drawPopupMenuBackground (g, width, height);
}

juce::Font QuorvaneLookAndFeel::getPopupMenuFont() { return juce::Font (13.0f); }

juce::Font QuorvaneLookAndFeel::getMenuBarFont (juce::MenuBarComponent& menuBar, int, const juce::String&)
{
    // The menu bar's text is 0.7 of the bar's height.
    return juce::Font ((float) menuBar.getHeight() * 0.7f);
}

//==============================================================================
juce::Path QuorvaneLookAndFeel::createComboBoxArrow (int width, int height)
{
    // Integer division: a height of 25 gives c = 12. The three points form a V 9 pixels wide and 5
    // deep, ending 8 pixels from the right edge.
    const auto c = height / 2;
    juce::Path arrow;
    arrow.startNewSubPath ((float) (width - 17), (float) (c - 2));
    arrow.lineTo ((float) (width - 13), (float) (c + 3));
    arrow.lineTo ((float) (width - 8), (float) (c - 2));
    return arrow;
}

void QuorvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // Inside a property panel the box sits flush with its neighbours.
    const auto corner = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // The half-pixel inset puts the 1-pixel stroke on whole pixels. jmax keeps the size at zero or
    // more for an empty box.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), corner, 1.0f);

    // withAlpha replaces the table's 0xc0 alpha: 0.9 when enabled, 0.2 when disabled.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (createComboBoxArrow (width, height),
                  juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font QuorvaneLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The box's text is three quarters of its height.
    return juce::Font (0.75f * (float) box.getHeight());
}

//==============================================================================
juce::Font QuorvaneLookAndFeel::getLabelDrawingFont (juce::Label& label)
{
    // Every label's text scales with the label, whatever height its font was given.
    return label.getFont().withHeight (0.7f * (float) label.getHeight());
}

void QuorvaneLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is being edited, its text is not drawn here.
    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelDrawingFont (label);

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // With the font at 0.7 x the label's height, this comes out as one line; a 20-pixel label
        // gives 20 / 14 = 1.43, which truncates to 1.
        const auto maxLines = juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight()));

        g.drawFittedText (label.getText(), textArea, label.getJustificationType(), maxLines,
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    // The outline is drawn around the whole label in every state.
    g.drawRect (label.getLocalBounds());
}

void QuorvaneLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                           const juce::String& textToShow)
{
    // The base draws the bar with no text, so only the white text below shows.
    LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, {});

    if (textToShow.isEmpty())
        return;

    g.setColour (juce::Colours::white);
    // The text is half the bar's height, capped at 16 pixels.
    g.setFont (juce::jmin (16.0f, (float) height * 0.5f));
    g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
}

juce::Font QuorvaneLookAndFeel::getLabelFont (juce::Label& label)
{
    // Returns the label's own font unchanged, unlike getLabelDrawingFont, which rescales it.
    return label.getFont();
}

//==============================================================================
juce::TextLayout QuorvaneLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString attributed;
    // A single run in one font and one colour.
    attributed.append (text, juce::Font (14.0f), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, 400.0f);
    return layout;
}

juce::Rectangle<int> QuorvaneLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int> parentArea)
{
    // Uses the same layout as drawTooltip, so the box fits the drawn text; the colour has no
    // effect on the size.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // The 14 and 6 pixels of padding match drawTooltip's text offset of 6 across and 2 down.
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);

    // The box opens on the side of the cursor away from the parent's centre. With a centre x of
    // 500, a cursor at 700 and w = 200, x = 488; a cursor at 300 gives x = 324.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6;

    // After placement, the box is moved and shrunk as needed to stay inside the parent area.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void QuorvaneLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, { 6.0f, 2.0f, (float) width, (float) height });
}

//==============================================================================
void QuorvaneLookAndFeel::drawTabButtonText (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto area = button.getTextArea().toFloat();
    const auto length = area.getWidth();
    const auto depth = area.getHeight();

    juce::Font font (0.6f * depth);
    // The underline marks the tab that has keyboard focus.
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::Colour colour;

    // Colour order: the front-tab colour if set on the button or on this look and feel, then the
    // tab text colour, and only then a colour contrasting with the tab's background.
    if (button.isFrontTab() && (button.isColourSpecified (juce::TabbedButtonBar::frontTextColourId) || isColourSpecified (juce::TabbedButtonBar::frontTextColourId)))
        colour = findColour (juce::TabbedButtonBar::frontTextColourId);
    else if (button.isColourSpecified (juce::TabbedButtonBar::tabTextColourId)
             || isColourSpecified (juce::TabbedButtonBar::tabTextColourId))
        colour = findColour (juce::TabbedButtonBar::tabTextColourId);
    else
        colour = button.getTabBackgroundColour().contrasting (1.0f);

    // Alpha is 0.8 at rest and 1.0 when hovered or pressed, times 0.3 when disabled; a disabled
    // tab at rest gets 0.24.
    const auto alpha = (isMouseOver || isMouseDown ? 1.0f : 0.8f) * (button.isEnabled() ? 1.0f : 0.3f);

    g.setColour (colour.withMultipliedAlpha (alpha));
    g.setFont (font);
    // The translation lets the text be fitted from (0, 0) within the text area.
    g.addTransform (juce::AffineTransform::translation (area.getX(), area.getY()));
    // One line per 12 pixels of depth, at least one: a 30-pixel tab allows 2 lines.
    g.drawFittedText (button.getButtonText().trim(), 0, 0, (int) length, (int) depth,
                      juce::Justification::centred, juce::jmax (1, (int) depth / 12));
}

//==============================================================================
juce::Path QuorvaneLookAndFeel::createSortTriangle (float right, int height, bool forwards)
{
    const auto h = (float) height;
    // k = 0.35 puts the apex at 0.35 of the height and the base at 0.65, so the triangle points
    // up; 0.65 flips it to point down.
    const auto k = forwards ? 0.35f : 0.65f;
    // For a height of 20, x0 = right - 12.5, giving a triangle 10 wide that ends 2.5 pixels short
    // of right.
    const auto x0 = right - 1.25f * (h * 0.5f);

    juce::Path triangle;
    triangle.addTriangle (x0, h * (1.0f - k), x0 + 0.25f * h, h * k, x0 + 0.5f * h, h * (1.0f - k));
    return triangle;
}

void QuorvaneLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                                 int, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags)
{
    if (isMouseDown)
        g.fillAll (juce::Colour (0x8899aadd));
    else if (isMouseOver)
        g.fillAll (juce::Colour (0x5599aadd));

    // A 4-pixel margin on the right.
    auto right = width - 4;

    if ((columnFlags & (juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards)) != 0)
    {
        const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
        const auto triangle = createSortTriangle ((float) right, height, forwards);

        g.setColour (juce::Colour (0x99000000));
        g.fillPath (triangle);
        // The name's area loses the triangle's footprint of 0.625 x height, so the text never runs
        // under it.
        right = (int) ((float) right - 1.25f * ((float) height * 0.5f));
    }

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (13.0f));
    // The name starts 4 pixels in and ends at the adjusted right edge.
    g.drawText (columnName, juce::Rectangle<int> (4, 0, right - 4, height), juce::Justification::centredLeft, false);
}

//==============================================================================
void QuorvaneLookAndFeel::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    constexpr int numBlocks = 7;

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 178));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 2.5f, 1.0f);

    // level is scaled to a block count and rounded, so 0.45 gives 3.15, which rounds to 3 lit
    // blocks. Any value from about 0.93 up lights all 7 blocks.
    const auto lit = juce::roundToInt (level * (float) numBlocks);
    // Each side is inset 3 pixels; a 76-pixel meter gives 70 / 7 = 10 pixels per block.
    const auto blockWidth = (float) (width - 6) / (float) numBlocks;

    for (int i = 0; i < numBlocks; ++i)
    {
        // Blocks at or beyond lit stay dim. The last block shows the peak colour only when all
        // seven are lit.
        if (i >= lit)
            g.setColour (juce::Colour (levelMeterUnlitColour));
        else
            g.setColour (juce::Colour (i < numBlocks - 1 ? levelMeterLitColour : levelMeterPeakColour));

        // Each block fills the middle 80 % of its slot, with a 10 % gap on either side and corners
        // of 0.4 x block width.
        g.fillRoundedRectangle (3.0f + (float) i * blockWidth + 0.1f * blockWidth, 3.0f,
                                0.8f * blockWidth, (float) height - 6.0f, 0.4f * blockWidth);
    }
}
} // namespace Gui
