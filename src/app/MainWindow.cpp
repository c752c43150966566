#include "app/MainWindow.h"

#include "gui/MainComponent.h"
#include "results/product/ProductIdentity.h"

MainWindow::MainWindow (juce::PropertiesFile& settingsFile, const PageServices& services)
    : juce::DocumentWindow (ProductIdentity::getName(), juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true),
      settings (settingsFile)
{
    // Resizable before the native title bar: once a window uses the native title bar, making it
    // resizable replaces its native window, and on Linux the framework maps each new one at
    // once. The window first seen would vanish again, and a close request sent to it be lost.
    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, 10000, 10000);
    setUsingNativeTitleBar (true);

    mainComponent = new MainComponent (services);
    setContentOwned (mainComponent, true);

    settingsXml = settings.getXmlValue ("Application");
    if (settingsXml == nullptr)
        settingsXml = std::make_unique<juce::XmlElement> ("Application");

    const auto width = juce::jmax (settingsXml->getIntAttribute ("WindowWidth", minimumWidth), minimumWidth);
    const auto height = juce::jmax (settingsXml->getIntAttribute ("WindowHeight", minimumHeight), minimumHeight);
    const auto fullScreen = settingsXml->getIntAttribute ("WindowFullScreen", 0) == 1;
    const auto scale = (float) settingsXml->getDoubleAttribute ("DesktopScaleFactor", 1.0);

    if (! juce::approximatelyEqual (scale, WindowZoom::current()))
        WindowZoom::apply (scale);

    if (fullScreen)
    {
        juce::Component::SafePointer<MainWindow> safeThis (this);
        juce::Timer::callAfterDelay (20, [safeThis] {
            if (safeThis != nullptr)
                safeThis->setFullScreen (true);
        });
    }
    else
    {
        centreWithSize (width, height);

        // A zoom stored on a larger display (or by a version that let the window grow past the
        // screen) would put the window partly off this one: the largest zoom that fits instead.
        const auto fits = services.zoom.largestThatFits (*this);
        if (WindowZoom::current() > fits + 1.0e-4f)
        {
            WindowZoom::apply (fits);
            centreWithSize (width, height);
        }

        // The stored size may be too large for the display at this zoom.
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
            if (! WindowZoom::usableArea (display->userArea).contains (getBounds()))
                setBounds (WindowZoom::keptWithin (getBounds(), display->userArea));
    }

    setVisible (true);
}

MainWindow::~MainWindow()
{
    storeSettings();
    settingsXml.reset();
    clearContentComponent();
}

void MainWindow::storeSettings()
{
    if (settingsXml == nullptr)
        settingsXml = std::make_unique<juce::XmlElement> ("Application");

    const auto* peer = getPeer();
    const auto fullScreen = (peer != nullptr && isOnDesktop()) ? peer->isFullScreen() : isFullScreen();

    if (! fullScreen)
    {
        settingsXml->setAttribute ("WindowWidth", getWidth());
        settingsXml->setAttribute ("WindowHeight", getHeight());
    }

    settingsXml->setAttribute ("WindowFullScreen", fullScreen ? 1 : 0);
    settingsXml->setAttribute ("DesktopScaleFactor", (double) WindowZoom::current());

    settings.setValue ("Application", settingsXml.get());

    const juce::ScopedLock sl (settings.getLock());
    settings.saveIfNeeded();
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void MainWindow::rebuildDeviceSelector()
{
    if (mainComponent != nullptr)
        mainComponent->rebuildDeviceSelector();
}

void MainWindow::showDeviceStartupProblem (const juce::String& problem)
{
    if (mainComponent != nullptr)
        mainComponent->getMainTab().showDeviceStartupProblem (problem);
}
