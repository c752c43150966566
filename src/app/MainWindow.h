#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/PageServices.h"
#include "results/settings/WindowSettings.h"

class MainComponent;

/** The only top-level window: shows the MainComponent, restores and stores its size,
    full-screen state and the desktop scale, and turns the close button into a quit request. */
class MainWindow : public juce::DocumentWindow
{
public:
    /** Reads and writes the window settings in the given settings file; the pages are given
        the services. */
    MainWindow (juce::PropertiesFile& settings, const PageServices& services);

    ~MainWindow() override;

    void closeButtonPressed() override;
    void paint (juce::Graphics& g) override;

    /** Called once, soon after the window has first been painted (not from inside the paint). */
    std::function<void()> onFirstPaint;

    bool hasBeenPainted() const noexcept { return painted; }

    /** Forwards to the main component once the audio device is open. */
    void rebuildDeviceSelector();

    /** Forwards why no device measures after the start-up to the main page. */
    void showDeviceStartupProblem (const juce::String& problem);

    MainComponent* getMainComponent() const noexcept { return mainComponent; }

    static constexpr int minimumWidth = WindowSettings::minimumWidth;
    static constexpr int minimumHeight = WindowSettings::minimumHeight;

private:
    void storeSettings();

    juce::PropertiesFile& settings;
    MainComponent* mainComponent = nullptr;
    bool painted = false;
    std::unique_ptr<juce::XmlElement> settingsXml;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
