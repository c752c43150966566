/*
 * The window's content component. It paints the header (a shaded corner, the title band, the
 * product name in a gradient, the logo and the maker line) and a black strip along the bottom. It
 * hosts the three pages in a tab component below the header. Zoom requests from the two buttons,
 * Ctrl + keys, Ctrl + wheel and double clicks all go to the shared zoom object. It listens to the
 * engine from construction to destruction and turns the engine's warnings into asynchronous
 * alerts.
 */
#include "gui/MainComponent.h"

#include "BinaryData.h"
#include "gui/AboutComponent.h"
#include "results/product/ProductIdentity.h"

namespace
{
const juce::Colour pageBackground (0xff303030);
const juce::Colour titleBand (0xff202020);
const juce::Colour zoomButtonFill (0x20ffffff);

// Both toggle states get the same faint fill and white text, so the buttons look the same whether
// toggled or not.
void styleZoomButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, zoomButtonFill);
    button.setColour (juce::TextButton::buttonOnColourId, zoomButtonFill);
    button.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}
} // namespace

MainComponent::MainComponent (const PageServices& services)
    : engine (services.sweepTester),
      zoom (services.zoom),
      mainTab (services.sweepTester, services.deviceManager, services.deviceRecovery, services.session),
      logTab (services.results, services.desktopOpener)
{
    setTooltip (TRANS ("Use Ctrl + Mouse Wheel to zoom, double click to reset to 100%") + "\n"
                + TRANS ("Keys: Ctrl + '+' zooms in, Ctrl + '-' zooms out, Ctrl + '0' resets to 100%"));

    addAndMakeVisible (tabs);
    tabs.setTabBarDepth (30);

    // The Main and Log pages are members, so the tab component must not delete them (false). The
    // About page is created here and owned by the tab component (true).
    tabs.addTab (TRANS ("Main"), pageBackground, &mainTab, false);
    tabs.addTab (TRANS ("Log"), pageBackground, &logTab, false);
    tabs.addTab (TRANS ("About"), pageBackground, new AboutComponent(), true);
    tabs.setCurrentTabIndex (0);
    tabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);

    engine.addListener (this);

    // The main page calls this for series alerts, matrix and monitor start failures, and the
    // two-clocks note.
    mainTab.showAlert = [] (const ResultAlert& alert) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, alert.title, alert.message, "OK",
                                                nullptr, nullptr);
    };

    addAndMakeVisible (zoomInButton);
    zoomInButton.setTooltip (TRANS ("Zoom in") + " (Ctrl + '+')");
    zoomInButton.setButtonText (TRANS ("+"));
    zoomInButton.onClick = [this] { changeZoom (true); };

    addAndMakeVisible (zoomOutButton);
    zoomOutButton.setTooltip (TRANS ("Zoom out") + " (Ctrl + '-')");
    zoomOutButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")));
    zoomOutButton.onClick = [this] { changeZoom (false); };

    styleZoomButton (zoomInButton);
    styleZoomButton (zoomOutButton);

    // A starting size only; resized lays out whatever size the component is given later.
    setSize (200, 200);
}

MainComponent::~MainComponent()
{
    // The engine outlives the window: nothing may reach this object once it is gone.
    engine.removeListener (this);
}

void MainComponent::rebuildDeviceSelector()
{
    mainTab.rebuildDeviceSelector();
}

void MainComponent::changeZoom (bool zoomIn)
{
    zoom.step (zoomIn, *this);
}

void MainComponent::resetZoom()
{
    zoom.reset (*this);
}

void MainComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    resetZoom();
}

// With Ctrl held and Alt not held, only the zoom keys are taken and every other key returns false,
// so Ctrl shortcuts never reach the main page. Keys without Ctrl, and Ctrl + Alt combinations, go
// on to the page routing below.
bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    if (mods.isCtrlDown() && ! mods.isAltDown())
    {
        // '+' is Shift + '=' on most layouts: both zoom in, as does the number pad's key.
        if (code == '+' || code == '=' || code == juce::KeyPress::numberPadAdd)
        {
            changeZoom (true);
            return true;
        }

        // In the same way, '_' (Shift + '-') and the number pad's minus both zoom out.
        if (code == '-' || code == '_' || code == juce::KeyPress::numberPadSubtract)
        {
            changeZoom (false);
            return true;
        }

        if (code == '0' || code == juce::KeyPress::numberPad0)
        {
            resetZoom();
            return true;
        }

        return false;
    }

    // With nothing focused the keys arrive here: the page that is showing gets its own keys.
    if (tabs.getCurrentContentComponent() == &mainTab)
        return mainTab.keyPressed (key);

    return false;
}

void MainComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Inertial events are skipped. Each remaining event is one zoom step, and a deltaY of exactly
    // 0 counts as zooming in.
    if (e.mods.isCtrlDown() && ! wheel.isInertial)
        changeZoom (wheel.deltaY >= 0.0f);
}

void MainComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (pageBackground);

    // The shape runs down the left edge to the header's bottom, then curves back to (224, 0). It
    // is filled with half-transparent black.
    juce::Path corner;
    corner.startNewSubPath (0.0f, 0.0f);
    corner.lineTo (0.0f, (float) headerHeight);
    corner.cubicTo (0.0f, 56.0f, 112.0f, 0.0f, 224.0f, 0.0f);
    corner.closeSubPath();
    g.setColour (juce::Colour (0x80000000));
    g.fillPath (corner);

    juce::Path band;
    band.addRoundedRectangle (juce::Rectangle<float> (0.0f, 18.0f, 350.0f, 50.0f), 10.0f);
    g.setColour (titleBand);
    g.fillPath (band);

    g.setColour (juce::Colours::black);
    // The bottom 100 pixels are black; the zoom buttons sit in the lowest 25 of them.
    g.fillRect (0, h - 100, w, 100);

    const auto productName = ProductIdentity::getName();
    const juce::Font titleFont ("Russo One", 40.0f, juce::Font::plain);
    // The width is rounded up so the non-truncating drawText gets a box just wide enough. The
    // gradient runs from 20 % to 50 % of that width. For a 200-pixel title it goes from grey at x
    // 40 to white at x 100.
    const auto titleWidth = (int) std::ceil (titleFont.getStringWidthFloat (productName));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffaaaaaa), 0.2f * (float) titleWidth, 0.0f,
                                             juce::Colours::white, 0.5f * (float) titleWidth, 40.0f,
                                             false));
    g.setFont (titleFont);
    g.drawText (productName, 10, 22, titleWidth, 40, juce::Justification::bottomLeft, false);

    const auto logo = juce::ImageCache::getFromMemory (BinaryData::vantorel_icon__256_png,
                                                       BinaryData::vantorel_icon__256_pngSize);
    // The logo is 80 x 80 and placed from the right edge. At a width of 800 it starts at x 571,
    // and the maker line at x 645.
    g.drawImage (logo, juce::Rectangle<float> ((float) (w - 229), 12.0f, 80.0f, 80.0f),
                 juce::RectanglePlacement::fillDestination);

    const juce::String makerName ("VANTOREL AUDIO");
    const juce::Font makerFont (20.0f);
    g.setColour (juce::Colours::white);
    g.setFont (makerFont);
    g.drawText (makerName, w - 155, 44,
                (int) std::ceil (makerFont.getStringWidthFloat (makerName)), juce::roundToInt (makerFont.getHeight()),
                juce::Justification::bottomLeft, false);
}

void MainComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The tabs fill everything under the header. The zoom buttons are 21-pixel squares at the
    // bottom right, minus left of plus. At a width of 800, minus is at x 730 and plus at x 753.
    tabs.setBounds (0, headerHeight, w, h - headerHeight);
    zoomInButton.setBounds (w - 47, h - 25, 21, 21);
    zoomOutButton.setBounds (w - 70, h - 25, 21, 21);
}

void MainComponent::warningRaised (const juce::String& title, const juce::String& message)
{
    // The alert is asynchronous, so the engine's callback returns at once.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK");
}
