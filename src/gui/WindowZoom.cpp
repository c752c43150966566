#include "gui/WindowZoom.h"

#include "gui/QuorvaneLookAndFeel.h"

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

float WindowZoom::current()
{
    return juce::Desktop::getInstance().getGlobalScaleFactor();
}

void WindowZoom::apply (float zoom)
{
    juce::Desktop::getInstance().setGlobalScaleFactor (zoom);
    Gui::QuorvaneLookAndFeel::drawingScaleChanged();
}

void WindowZoom::step (bool zoomIn, juce::Component& inWindow)
{
    const auto now = current();

    if (zoomIn)
    {
        const auto wanted = juce::jmin (now + 0.1f, maxZoom, largestThatFits (inWindow));

        if (wanted > now && ! juce::approximatelyEqual (wanted, now))
            set (wanted, inWindow);

        return;
    }

    const auto wanted = juce::jlimit (minZoom, maxZoom, now - 0.1f);

    if (! juce::approximatelyEqual (wanted, now))
        set (wanted, inWindow);
}

void WindowZoom::reset (juce::Component& inWindow)
{
    if (! juce::approximatelyEqual (current(), 1.0f))
        set (1.0f, inWindow);
}

juce::Rectangle<int> WindowZoom::usableArea (juce::Rectangle<int> userArea)
{
    // At a fractional zoom the logical user area is the screen's divided by the zoom and
    // rounded: its last logical pixel may reach one screen pixel past the edge.
    const auto scale = current();

    if (juce::approximatelyEqual (scale, std::round (scale)))
        return userArea;

    return userArea.withTrimmedRight (1).withTrimmedBottom (1);
}

juce::Rectangle<int> WindowZoom::keptWithin (juce::Rectangle<int> bounds, juce::Rectangle<int> userArea)
{
    const auto usable = usableArea (userArea);
    return bounds.withSize (juce::jmin (bounds.getWidth(), usable.getWidth()), juce::jmin (bounds.getHeight(), usable.getHeight()))
        .constrainedWithin (usable);
}

juce::ResizableWindow* WindowZoom::zoomableWindowOf (juce::Component& component)
{
    auto* window = dynamic_cast<juce::ResizableWindow*> (&component);

    if (window == nullptr)
        window = component.findParentComponentOfClass<juce::ResizableWindow>();

    if (window == nullptr || ! window->isOnDesktop() || window->isFullScreen() || window->isMinimised())
        return nullptr;

    return window;
}

float WindowZoom::largestThatFits (juce::Component& inWindow) const
{
    auto* window = zoomableWindowOf (inWindow);
    if (window == nullptr)
        return maxZoom;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
    auto* constrainer = window->getConstrainer();
    if (display == nullptr || constrainer == nullptr)
        return maxZoom;

    // The user area in logical pixels shrinks as the zoom grows: at zoom z the window's minimum
    // size takes z times as many screen pixels. Whole steps only, so the zoom stays on its grid.
    const auto scale = current();
    const auto frame = windowFrame (*window);
    const auto usable = usableArea (display->userArea);
    const auto screenWidth = (float) usable.getWidth() * scale;
    const auto screenHeight = (float) usable.getHeight() * scale;
    const auto fit = juce::jmin (screenWidth / (float) (constrainer->getMinimumWidth() + frame.getLeftAndRight()),
                                 screenHeight / (float) (constrainer->getMinimumHeight() + frame.getTopAndBottom()));

    return juce::jlimit (minZoom, maxZoom, std::floor (fit * 10.0f + 1.0e-3f) / 10.0f);
}

void WindowZoom::set (float newZoom, juce::Component& inWindow)
{
    const auto oldZoom = current();
    auto* window = zoomableWindowOf (inWindow);

    // The size the user chose comes back when the zoom goes down again.
    if (window != nullptr && newZoom > oldZoom && preZoomSize.isOrigin())
    {
        preZoomSize = { window->getWidth(), window->getHeight() };
        preZoomZoom = oldZoom;
    }

    apply (newZoom);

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

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds()))
    {
        const auto frame = windowFrame (*window);
        bounds = keptWithin (bounds, frame.subtractedFrom (display->userArea));
    }

    window->setBounds (bounds);
}
