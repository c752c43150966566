#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The zoom of the whole interface: the framework's global scale factor, which scales every
    window of the application, in steps of 0.1 between minZoom and maxZoom.

    A step keeps the main window within its display: zooming in stops at the largest zoom at
    which the window's minimum size still fits, and the size the user chose comes back when the
    zoom goes down again. The look and feel is told of every change. Message thread.
*/
class WindowZoom
{
public:
    static constexpr float minZoom = 0.7f;
    static constexpr float maxZoom = 2.0f;

    /** The zoom now. */
    static float current();

    /** Makes the zoom the global scale factor and tells the look and feel; nothing else. */
    static void apply (float zoom);

    /** One step of 0.1 in or out, kept within minZoom ... maxZoom (and, zooming in, within what
        fits), for the window that holds the component. */
    void step (bool zoomIn, juce::Component& inWindow);

    /** Back to 100 %, unless it is already. */
    void reset (juce::Component& inWindow);

    /** Makes the zoom the global scale factor, keeping the window that holds the component
        within its size limits and its display. */
    void set (float newZoom, juce::Component& inWindow);

    /** The largest zoom step at which the minimum size of the window that holds the component
        (or is it) still fits the user area of its display; maxZoom without such a window. */
    float largestThatFits (juce::Component& inWindow) const;

    /** The bounds made to fit the display's user area (logical pixels at the current zoom),
        moved and then shrunk as needed, clear of the area's rounded last pixel. */
    static juce::Rectangle<int> keptWithin (juce::Rectangle<int> bounds, juce::Rectangle<int> userArea);
    static juce::Rectangle<int> usableArea (juce::Rectangle<int> userArea);

private:
    /** The window when its size may follow the zoom (on the desktop, neither full screen nor
        minimised). */
    static juce::ResizableWindow* zoomableWindowOf (juce::Component& component);

    juce::Point<int> preZoomSize;
    float preZoomZoom = 1.0f;
};
