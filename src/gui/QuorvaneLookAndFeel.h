#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
/** The application's look and feel: the embedded "Open Sans" and "Russo One" typefaces
    (hinted at small sizes), the application's colours and a handful of its own drawings. */
class QuorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QuorvaneLookAndFeel();

    /** Sends the default sans-serif font, "Open Sans" (plain, bold, italic) and plain "Russo One"
        to the embedded faces; every other font resolves as the framework resolves it. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** To be called when the zoom (or the display's scale) has changed. Small text is hinted
        for its height in device pixels, so its layout depends on the drawing scale; the
        framework keeps the layouts of recently drawn strings keyed by font, text and area
        only, and would draw the ones laid out at the previous scale. This drops them. */
    static void drawingScaleChanged();

    /** True when getTypefaceForFont sends this font to the embedded faces. */
    static bool isRoutedToEmbeddedFaces (const juce::Font& font);

    void drawSpinningWaitAnimation (juce::Graphics&, const juce::Colour& colour, int x, int y, int w, int h) override;

    /** The spinner for one animation step (0 to 17); the override picks the step from the clock. */
    static void drawSpinner (juce::Graphics&, juce::Colour colour, int x, int y, int w, int h, int step);

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** The combo box's arrow: open path of three points near the right edge. */
    static juce::Path createComboBoxArrow (int width, int height);

    void drawLabel (juce::Graphics&, juce::Label&) override;
    /** The bar as the framework draws it, with its text in white: the framework's contrasting
        colour vanishes on the blue fill. */
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;
    juce::Font getLabelFont (juce::Label&) override;

    /** The font a label's text is drawn with: the label's font at 0.7 x the label's height. */
    static juce::Font getLabelDrawingFont (juce::Label&);

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The tooltip text: 14-pixel plain text, left-aligned, lines balanced within 400 pixels. */
    static juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

    /** The sort triangle of a header column: up when sorted forwards, down when backwards. */
    static juce::Path createSortTriangle (float right, int height, bool forwards);

    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

    /** Colours of the level meter's blocks. */
    static constexpr juce::uint32 levelMeterLitColour = 0xff9882af;
    static constexpr juce::uint32 levelMeterPeakColour = 0xffff0000;
    static constexpr juce::uint32 levelMeterUnlitColour = 0x99705090;

private:
    void registerEmbeddedFonts();
    void applyColourTable();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneLookAndFeel)
};
} // namespace Gui
