#include "gui/MainComponent.h"

#include "BinaryData.h"
#include "gui/AboutComponent.h"
#include "results/ProductIdentity.h"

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
    setTooltip (TRANS ("Use Ctrl + Mouse Wheel to zoom, double click to reset to 100%"));

    addAndMakeVisible (tabs);
    tabs.setTabBarDepth (30);

    tabs.addTab (TRANS ("Main"), pageBackground, &mainTab, false);
    tabs.addTab (TRANS ("Log"), pageBackground, &logTab, false);
    tabs.addTab (TRANS ("About"), pageBackground, new AboutComponent(), true);
    tabs.setCurrentTabIndex (0);
    tabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);

    engine.addChangeListener (this);

    addAndMakeVisible (zoomInButton);
    zoomInButton.setTooltip (TRANS ("Zoom in"));
    zoomInButton.setButtonText (TRANS ("+"));
    zoomInButton.onClick = [this] { changeZoom (true); };

    addAndMakeVisible (zoomOutButton);
    zoomOutButton.setTooltip (TRANS ("Zoom out"));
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
    const auto wanted = juce::jlimit (minZoom, maxZoom, zoomIn ? current + 0.1f : current - 0.1f);

    if (! juce::approximatelyEqual (wanted, current))
        setZoom (wanted);
}

void MainComponent::setZoom (float newZoom)
{
    juce::Desktop::getInstance().setGlobalScaleFactor (newZoom);

    // The framework keeps a window's screen pixels when the scale changes, so zooming in shrinks
    // the window in logical pixels, below the size its fixed layout needs, and the bottom of the
    // pages slips behind the tab bar. The window's own size limits grow it back.
    if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
        if (window->isOnDesktop() && ! window->isFullScreen() && ! window->isMinimised())
            window->setBoundsConstrained (window->getBounds());
}

void MainComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! juce::approximatelyEqual (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f))
        setZoom (1.0f);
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

    const auto result = engine.latestResult;
    mainTab.measurementFinished (result);
    logTab.addResult (result);

    if (const auto alert = alertFor (result))
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                alert->title, alert->message, "OK",
                                                nullptr, nullptr);
}
