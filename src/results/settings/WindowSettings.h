#pragma once

#include <juce_core/juce_core.h>

/** The main window's stored settings: the value of the key "Application" in the settings file,
    one XML element "Application" with the window's size, its full-screen state and the zoom
    (the desktop's scale factor).

    The text comes from a file anything may have damaged: it is read with the hardened XML
    reader (see ArchiveReader::parseEvents), never with the framework's recursive parser, and
    every value is checked against its range before it reaches the window or the scale factor.
*/
struct WindowSettings
{
    int width = minimumWidth;
    int height = minimumHeight;
    bool fullScreen = false;
    float zoom = 1.0f;

    static constexpr int minimumWidth = 840;
    static constexpr int minimumHeight = 640;
    static constexpr int maximumSize = 10000;
    static constexpr float minimumZoom = 0.7f;
    static constexpr float maximumZoom = 2.0f;

    /** The stored element: "Application" with the attributes of the text's root element, read
        with the hardened reader (any nested content is left out). An empty, damaged or foreign
        text gives an empty element. */
    static std::unique_ptr<juce::XmlElement> readElement (const juce::String& storedText, juce::String* problem = nullptr);

    /** The settings of the element, each within its range: a size below the minimum is raised to
        it and one above the maximum lowered; a zoom outside its range is brought into it, and one
        that is not a positive number (0, negative, NaN, infinite, unreadable) is 1.0; the window
        is full screen only when "WindowFullScreen" is 1. Each value that was out of range or
        unreadable is named in `corrected`. */
    static WindowSettings fromElement (const juce::XmlElement& element, juce::StringArray* corrected = nullptr);
};
