#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "results/settings/WindowSettings.h"

class MainComponent;

/** The only top-level window: shows the MainComponent, restores and stores its size,
    full-screen state and the desktop scale, and turns the close button into a quit request. */
class MainWindow : public juce::DocumentWindow
{
public:
    /** Reads the window settings from the application's user settings. */
    MainWindow();

    /** Reads and writes the window settings in the given settings file (used by tests). */
    explicit MainWindow (juce::PropertiesFile& settings);

    ~MainWindow() override;

    void closeButtonPressed() override;

    /** Forwards to the main component once the audio device is open. */
    void rebuildDeviceSelector();

    MainComponent* getMainComponent() const noexcept { return mainComponent; }

    static constexpr int minimumWidth = WindowSettings::minimumWidth;
    static constexpr int minimumHeight = WindowSettings::minimumHeight;

private:
    void storeSettings();

    juce::PropertiesFile& settings;
    MainComponent* mainComponent = nullptr;
    std::unique_ptr<juce::XmlElement> settingsXml;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
