#include "app/MainWindow.h"

#include "gui/MainComponent.h"
#include "results/product/ProductIdentity.h"
#include "results/settings/SettingsFile.h"
#include "results/settings/WindowSettings.h"

#include <utility>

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

    // Read with the hardened reader and every value checked against its range: a
    // damaged or hostile settings file must neither crash the start nor reach the scale factor.
    juce::String problem;
    settingsXml = WindowSettings::readElement (settings.getValue ("Application"), &problem);
    juce::StringArray corrected;
    const auto stored = WindowSettings::fromElement (*settingsXml, &corrected);

    if (problem.isNotEmpty() || ! corrected.isEmpty())
        juce::Logger::writeToLog ("Window settings " + (problem.isNotEmpty() ? "unreadable (" + problem + ")" : "out of range: " + corrected.joinIntoString (", "))
                                  + "; the defaults or the nearest allowed values are used");

    const auto width = stored.width;
    const auto height = stored.height;
    const auto fullScreen = stored.fullScreen;
    const auto scale = stored.zoom;

    if (! juce::approximatelyEqual (scale, WindowZoom::current()))
        WindowZoom::apply (scale);

    // A zoom stored on a larger display (or by a version that let the window grow past the
    // screen) would put the window partly off this one: the largest zoom that fits instead.
    const auto zoomToFit = [this, &services] {
        const auto fits = services.zoom.largestThatFits (*this);

        if (WindowZoom::current() <= fits + 1.0e-4f)
            return false;

        WindowZoom::apply (fits);
        return true;
    };

    if (fullScreen)
    {
        // Full screen too: its content cannot be smaller than the window's minimum size.
        zoomToFit();

        juce::Component::SafePointer<MainWindow> safeThis (this);
        juce::Timer::callAfterDelay (20, [safeThis] {
            if (safeThis != nullptr)
                safeThis->setFullScreen (true);
        });
    }
    else
    {
        centreWithSize (width, height);

        if (zoomToFit())
            centreWithSize (width, height);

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

    // Through the checked write (synced, all or nothing, through a link), not the framework's.
    const juce::ScopedLock sl (settings.getLock());

    if (settings.needsToBeSaved())
    {
        const auto written = SettingsFile::write (settings.getFile(), settings.getAllProperties());

        if (written.wasOk())
            settings.setNeedsToBeSaved (false);
        else
            juce::Logger::writeToLog ("Settings could not be saved to \"" + settings.getFile().getFullPathName() + "\" (" + written.getErrorMessage() + ")");
    }
}

void MainWindow::paint (juce::Graphics& g)
{
    juce::DocumentWindow::paint (g);

    if (painted)
        return;

    painted = true;

    if (onFirstPaint != nullptr)
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MainWindow> (this)] {
            if (safeThis != nullptr && safeThis->onFirstPaint != nullptr)
                std::exchange (safeThis->onFirstPaint, nullptr)();
        });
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
