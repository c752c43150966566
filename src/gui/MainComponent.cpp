#include "gui/MainComponent.h"

#include "BinaryData.h"
#include "gui/AboutComponent.h"
#include "gui/QuorvaneLookAndFeel.h"
#include "results/product/ProductIdentity.h"

namespace
{
const juce::Colour pageBackground (0xff303030);
const juce::Colour titleBand (0xff202020);
const juce::Colour zoomButtonFill (0x20ffffff);

void styleZoomButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, zoomButtonFill);
    button.setColour (juce::TextButton::buttonOnColourId, zoomButtonFill);
    button.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}
} // namespace

MainComponent::MainComponent (SweepTester& engineToUse, juce::AudioDeviceManager& deviceManager, DeviceRecovery& deviceRecovery,
                              ResultsLog& results)
    : engine (engineToUse), mainTab (engineToUse, deviceManager, deviceRecovery), logTab (results)
{
    setTooltip (TRANS ("Use Ctrl + Mouse Wheel to zoom, double click to reset to 100%") + "\n"
                + TRANS ("Keys: Ctrl + '+' zooms in, Ctrl + '-' zooms out, Ctrl + '0' resets to 100%"));

    addAndMakeVisible (tabs);
    tabs.setTabBarDepth (30);

    tabs.addTab (TRANS ("Main"), pageBackground, &mainTab, false);
    tabs.addTab (TRANS ("Log"), pageBackground, &logTab, false);
    tabs.addTab (TRANS ("About"), pageBackground, new AboutComponent(), true);
    tabs.setCurrentTabIndex (0);
    tabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);

    engine.addChangeListener (this);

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

    setSize (200, 200);
}

MainComponent::~MainComponent()
{
    // The engine outlives the window: no change message may reach this object once it is gone.
    engine.removeChangeListener (this);
}

void MainComponent::rebuildDeviceSelector()
{
    mainTab.rebuildDeviceSelector();
}

void MainComponent::changeZoom (bool zoomIn)
{
    auto& desktop = juce::Desktop::getInstance();
    const auto current = desktop.getGlobalScaleFactor();

    if (zoomIn)
    {
        const auto wanted = juce::jmin (current + 0.1f, maxZoom, largestZoomThatFits());

        if (wanted > current && ! juce::approximatelyEqual (wanted, current))
            setZoom (wanted);

        return;
    }

    const auto wanted = juce::jlimit (minZoom, maxZoom, current - 0.1f);

    if (! juce::approximatelyEqual (wanted, current))
        setZoom (wanted);
}

namespace
{
juce::BorderSize<int> windowFrame (juce::Component& window)
{
    if (auto* peer = window.getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            return *frame;

    return {};
}
} // namespace

juce::Rectangle<int> MainComponent::usableArea (juce::Rectangle<int> userArea)
{
    // At a fractional zoom the logical user area is the screen's divided by the zoom and
    // rounded: its last logical pixel may reach one screen pixel past the edge.
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();

    if (juce::approximatelyEqual (scale, std::round (scale)))
        return userArea;

    return userArea.withTrimmedRight (1).withTrimmedBottom (1);
}

juce::Rectangle<int> MainComponent::keptWithin (juce::Rectangle<int> bounds, juce::Rectangle<int> userArea)
{
    const auto usable = usableArea (userArea);
    return bounds.withSize (juce::jmin (bounds.getWidth(), usable.getWidth()), juce::jmin (bounds.getHeight(), usable.getHeight()))
        .constrainedWithin (usable);
}

juce::ResizableWindow* MainComponent::getZoomableWindow() const
{
    auto* window = findParentComponentOfClass<juce::ResizableWindow>();

    if (window == nullptr || ! window->isOnDesktop() || window->isFullScreen() || window->isMinimised())
        return nullptr;

    return window;
}

float MainComponent::largestZoomThatFits() const
{
    auto* window = getZoomableWindow();
    if (window == nullptr)
        return maxZoom;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
    auto* constrainer = window->getConstrainer();
    if (display == nullptr || constrainer == nullptr)
        return maxZoom;

    // The user area in logical pixels shrinks as the zoom grows: at zoom z the window's minimum
    // size takes z times as many screen pixels. Whole steps only, so the zoom stays on its grid.
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto frame = windowFrame (*window);
    const auto usable = usableArea (display->userArea);
    const auto screenWidth = (float) usable.getWidth() * scale;
    const auto screenHeight = (float) usable.getHeight() * scale;
    const auto fit = juce::jmin (screenWidth / (float) (constrainer->getMinimumWidth() + frame.getLeftAndRight()),
                                 screenHeight / (float) (constrainer->getMinimumHeight() + frame.getTopAndBottom()));

    return juce::jlimit (minZoom, maxZoom, std::floor (fit * 10.0f + 1.0e-3f) / 10.0f);
}

void MainComponent::setZoom (float newZoom)
{
    auto& desktop = juce::Desktop::getInstance();
    const auto oldZoom = desktop.getGlobalScaleFactor();
    auto* window = getZoomableWindow();

    // The size the user chose comes back when the zoom goes down again.
    if (window != nullptr && newZoom > oldZoom && preZoomSize.isOrigin())
    {
        preZoomSize = { window->getWidth(), window->getHeight() };
        preZoomZoom = oldZoom;
    }

    desktop.setGlobalScaleFactor (newZoom);
    Gui::QuorvaneLookAndFeel::drawingScaleChanged();

    if (window == nullptr)
        return;

    // The framework keeps a window's pixels on the screen when the scale changes, so zooming in
    // shrinks the window in logical pixels, below the size its fixed layout needs, and zooming
    // out leaves it larger than the user had it. Back to the size from before zooming in (never
    // below the limits), within the display's user area.
    auto bounds = window->getBounds();

    if (newZoom < oldZoom && ! preZoomSize.isOrigin())
    {
        bounds.setSize (preZoomSize.x, preZoomSize.y);

        if (newZoom <= preZoomZoom + 1.0e-4f)
            preZoomSize = {};
    }

    if (auto* constrainer = window->getConstrainer())
        bounds.setSize (juce::jmax (bounds.getWidth(), constrainer->getMinimumWidth()),
                        juce::jmax (bounds.getHeight(), constrainer->getMinimumHeight()));

    if (const auto* display = desktop.getDisplays().getDisplayForRect (window->getScreenBounds()))
    {
        const auto frame = windowFrame (*window);
        bounds = keptWithin (bounds, frame.subtractedFrom (display->userArea));
    }

    window->setBounds (bounds);
}

void MainComponent::resetZoom()
{
    if (! juce::approximatelyEqual (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f))
        setZoom (1.0f);
}

void MainComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    resetZoom();
}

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
    if (e.mods.isCtrlDown() && ! wheel.isInertial)
        changeZoom (wheel.deltaY >= 0.0f);
}

void MainComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (pageBackground);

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
    g.fillRect (0, h - 100, w, 100);

    const auto productName = ProductIdentity::getName();
    const juce::Font titleFont ("Russo One", 40.0f, juce::Font::plain);
    const auto titleWidth = (int) std::ceil (titleFont.getStringWidthFloat (productName));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffaaaaaa), 0.2f * (float) titleWidth, 0.0f,
                                             juce::Colours::white, 0.5f * (float) titleWidth, 40.0f,
                                             false));
    g.setFont (titleFont);
    g.drawText (productName, 10, 22, titleWidth, 40, juce::Justification::bottomLeft, false);

    const auto logo = juce::ImageCache::getFromMemory (BinaryData::vantorel_icon__256_png,
                                                       BinaryData::vantorel_icon__256_pngSize);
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

    tabs.setBounds (0, headerHeight, w, h - headerHeight);
    zoomInButton.setBounds (w - 47, h - 25, 21, 21);
    zoomOutButton.setBounds (w - 70, h - 25, 21, 21);
}

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &engine)
        return;

    // The log has every result first; the page then shows it, starts the next measurement of
    // a series, and says what went wrong when it should (see MainTab::showAlert).
    const auto result = engine.latestResult;
    logTab.addResult (result);
    mainTab.measurementFinished (result, engine.latestTrace);
}
