#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/MainTab.h"
#include "gui/log/LogTab.h"
#include "results/ResultsLog.h"
#include "results/record/ResultAlert.h"
#include "results/record/RtlResult.h"

#include <optional>

/** The window's content: the painted header, the "Main", "Log" and "About" pages with the
    tab bar at the bottom, the zoom buttons, Ctrl + wheel zoom and the double-click reset.

    It is also where a finished measurement reaches the user interface: every change message
    of the engine hands the latest result to the main page and the log, and a failed or
    disturbed measurement is explained in an alert.
*/
class MainComponent : public juce::Component,
                      public juce::SettableTooltipClient,
                      public juce::ChangeListener
{
public:
    /** The pages are given the engine, the device manager and the results they show. */
    MainComponent (SweepTester& engine, juce::AudioDeviceManager& deviceManager, DeviceRecovery& deviceRecovery,
                   ResultsLog& results);
    ~MainComponent() override;

    /** Replaces the device settings panel of the main page once the device is open. */
    void rebuildDeviceSelector();

    /** One zoom step of 0.1 in or out, kept within minZoom ... maxZoom. */
    void changeZoom (bool zoomIn);

    /** The warning that explains a measurement, if it needs one. */
    using Alert = ResultAlert;
    static std::optional<Alert> alertFor (const RtlResult& result) { return ResultAlert::forResult (result); }

    /** The largest zoom step at which the window's minimum size still fits the user area of
        its display; maxZoom without a window. */
    float largestZoomThatFits() const;

    /** The bounds made to fit the display's user area (logical pixels at the current zoom),
        moved and then shrunk as needed, clear of the area's rounded last pixel. */
    static juce::Rectangle<int> keptWithin (juce::Rectangle<int> bounds, juce::Rectangle<int> userArea);
    static juce::Rectangle<int> usableArea (juce::Rectangle<int> userArea);

    /** Back to 100 % (a double click on the header, or Ctrl + '0'). */
    void resetZoom();

    /** Ctrl + '+', Ctrl + '-' and Ctrl + '0' zoom in, out and back to 100 %; other keys go to
        the main page when it is showing. */
    bool keyPressed (const juce::KeyPress& key) override;

    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    MainTab& getMainTab() noexcept { return mainTab; }
    LogTab& getLogTab() noexcept { return logTab; }
    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    juce::TextButton& getZoomInButton() noexcept { return zoomInButton; }
    juce::TextButton& getZoomOutButton() noexcept { return zoomOutButton; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }

    static constexpr int headerHeight = 112;

private:
    /** Makes the zoom the framework's global scale factor, keeping the window within its size limits. */
    void setZoom (float newZoom);

    /** The main window when its size may follow the zoom (on the desktop, neither full screen
        nor minimised). */
    juce::ResizableWindow* getZoomableWindow() const;

    /** The framework repaints a resized tooltip only within its previous size and leaves the rest
        to the X server's expose event, which the Linux window layer sometimes fails to act on:
        moving from one tip straight to a wider one then shows the new text cut off. Repainting
        the whole window once it has its new size avoids that. */
    struct TooltipWindowThatRepaintsWhenResized : public juce::TooltipWindow
    {
        using juce::TooltipWindow::TooltipWindow;
        void resized() override { repaint(); }
    };

    SweepTester& engine;
    TooltipWindowThatRepaintsWhenResized tooltipWindow { nullptr, 700 };
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtBottom };
    MainTab mainTab;
    LogTab logTab;
    juce::TextButton zoomInButton;
    juce::TextButton zoomOutButton;
    const float minZoom = 0.7f;
    const float maxZoom = 2.0f;
    juce::Point<int> preZoomSize;
    float preZoomZoom = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
