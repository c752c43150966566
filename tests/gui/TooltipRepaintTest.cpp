#include <gtest/gtest.h>

// The X11 declarations of the framework's window layer, to flush its requests to the X server
// (after the test framework: Xlib's macros would clash with its names).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "MainPageTestEnvironment.h"
#include "gui/MainComponent.h"

namespace
{
class TooltipRepaintTest : public MainPageTestEnvironment
{
};

::Display* frameworkDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

/** Sends what the framework has queued for the X server and waits until the server has done it,
    without handling any event the server sent back. */
void flushFrameworkRequests()
{
    XSync (frameworkDisplay(), False);
}

void movePointerTo (juce::Point<int> screenPosition)
{
    auto* display = frameworkDisplay();
    XWarpPointer (display, 0, DefaultRootWindow (display), 0, 0, 0, 0, screenPosition.x, screenPosition.y);
    XSync (display, False);
}

/** One row of a window's pixels as the X server holds them. */
juce::Array<juce::Colour> windowRow (juce::ComponentPeer& peer, int y)
{
    auto* display = frameworkDisplay();
    const auto window = (::Window) peer.getNativeHandle();
    XWindowAttributes attributes;
    juce::Array<juce::Colour> row;

    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return row;

    if (auto* image = XGetImage (display, window, 0, y, (unsigned int) attributes.width, 1, AllPlanes, ZPixmap))
    {
        for (int x = 0; x < attributes.width; ++x)
        {
            const auto value = XGetPixel (image, x, 0);
            row.add (juce::Colour ((juce::uint8) ((value & image->red_mask) >> 16),
                                   (juce::uint8) ((value & image->green_mask) >> 8),
                                   (juce::uint8) (value & image->blue_mask)));
        }

        XDestroyImage (image);
    }

    return row;
}
} // namespace

TEST_F (TooltipRepaintTest, aTooltipThatGrowsIsPaintedWholeWithoutWaitingForTheXServer)
{
    // The framework repaints a resized tooltip only within its previous size and relies on the X
    // server's expose event for the rest, which does not always reach the window's painter: the
    // tip must be whole from the first paint after it grew.
    juce::LookAndFeel::setDefaultLookAndFeel (&app().lookAndFeel);
    MainComponent component (app().pages());
    component.setBounds (0, 0, 840, 640);
    component.addToDesktop (0);
    component.setVisible (true);
    pumpMessages (300);
    // A tip shown by hand stays while the framework believes the mouse is over a window of
    // ours. It learns that from X motion events, which depend on where earlier tests left the
    // pointer: put the pointer there and tell the window's peer directly as well.
    movePointerTo ({ 400, 50 });
    component.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 400.0f, 50.0f }, {},
                                           juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());

    auto& tip = component.getTooltipWindow();
    tip.displayTip ({ 300, 600 }, "Use this to make a measurement based on the current device selection and settings - results will be added to the log");
    pumpMessages (300);
    ASSERT_NE (tip.getPeer(), nullptr);
    const auto narrowWidth = tip.getWidth();

    tip.displayTip ({ 400, 280 }, "Use Ctrl + Mouse Wheel to zoom, double click to reset to 100%");
    ASSERT_GT (tip.getWidth(), narrowWidth + 8);
    tip.getPeer()->performAnyPendingRepaintsNow();
    flushFrameworkRequests();

    const auto row = windowRow (*tip.getPeer(), 2);
    ASSERT_EQ (row.size(), tip.getWidth());
    for (auto x : { narrowWidth / 2, narrowWidth + 2, row.size() - 4 })
        EXPECT_EQ (row[x], juce::Colour (0xffeeeebb)) << "x = " << x << " of " << row.size();

    tip.hideTip();
    component.removeFromDesktop();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
