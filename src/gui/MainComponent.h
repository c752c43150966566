#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/MainTab.h"
#include "gui/PageServices.h"
#include "gui/log/LogTab.h"

/** The window's content: the painted header, the "Main", "Log" and "About" pages with the
    tab bar at the bottom, the zoom buttons, Ctrl + wheel zoom and the double-click reset.

    The pages show what the measurement session and the results tell them; the alerts that
    explain a result come from the main page, the engine's warnings about a device from here.
*/
class MainComponent : public juce::Component,
                      public juce::SettableTooltipClient,
                      private SweepTester::Listener
{
public:
    /** The pages are given the services they drive, show and use. */
    explicit MainComponent (const PageServices& services);
    ~MainComponent() override;

    /** Replaces the device settings panel of the main page once the device is open. */
    void rebuildDeviceSelector();

    /** One zoom step of 0.1 in or out (see WindowZoom). */
    void changeZoom (bool zoomIn);

    /** Back to 100 % (a double click on the header, or Ctrl + '0'). */
    void resetZoom();

    /** Ctrl + '+', Ctrl + '-' and Ctrl + '0' zoom in, out and back to 100 %; other keys go to
        the main page when it is showing. */
    bool keyPressed (const juce::KeyPress& key) override;

    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    MainTab& getMainTab() noexcept { return mainTab; }
    LogTab& getLogTab() noexcept { return logTab; }
    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    juce::TextButton& getZoomInButton() noexcept { return zoomInButton; }
    juce::TextButton& getZoomOutButton() noexcept { return zoomOutButton; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }

    static constexpr int headerHeight = 112;

private:
    // SweepTester::Listener: results reach the pages through the session.
    void measurementFinished (const RtlResult&, std::shared_ptr<const CorrelationTrace>) override {}
    void warningRaised (const juce::String& title, const juce::String& message) override;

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
    WindowZoom& zoom;
    TooltipWindowThatRepaintsWhenResized tooltipWindow { nullptr, 700 };
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtBottom };
    MainTab mainTab;
    LogTab logTab;
    juce::TextButton zoomInButton;
    juce::TextButton zoomOutButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
