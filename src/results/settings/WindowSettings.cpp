/*
 * Turns the stored "Application" text into a new element that holds only the root's attributes,
 * parsed with ArchiveReader::parseEvents. It also turns such an element into WindowSettings,
 * checking each value: whole numbers for the sizes and the full-screen flag, a finite decimal for
 * the zoom. readElement always returns an element, empty on failure, with the reason in problem
 * when asked; fromElement clamps rather than rejects, and lists each attribute it corrected.
 */
#include "results/settings/WindowSettings.h"

#include "results/archive/ArchiveReader.h"

#include <cmath>
#include <cstring>

namespace
{
// Holds the name and attributes of the first depth-0 element only; found makes later calls no-ops.
struct RootAttributes
{
    bool found = false;
    bool isApplication = false;
    juce::StringPairArray attributes;
};

void onElement (void* context, const char* name, int depth, const char** attributes, int count)
{
    auto& root = *static_cast<RootAttributes*> (context);

    if (depth != 0 || root.found)
        return;

    root.found = true;
    root.isApplication = std::strcmp (name, "Application") == 0;

    // set keeps the last value when a name is repeated.
    for (int i = 0; i < count; ++i)
        root.attributes.set (juce::String::fromUTF8 (attributes[2 * i]), juce::String::fromUTF8 (attributes[2 * i + 1]));
}

/** A whole number as written ("840", "-3"), saturated far beyond any size; nothing else. */
std::optional<juce::int64> wholeNumber (const juce::String& text)
{
    const auto t = text.trim();
    const auto negative = t.startsWithChar ('-');
    const auto digits = negative || t.startsWithChar ('+') ? t.substring (1) : t;

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return std::nullopt;

    // More than 12 digits saturates to 10^12 before conversion, so getLargeIntValue cannot
    // overflow; "99999999999999" becomes 1000000000000 and is then clamped to maximumSize.
    const auto magnitude = digits.length() > 12 ? (juce::int64) 1'000'000'000'000 : digits.getLargeIntValue();
    return negative ? -magnitude : magnitude;
}

/** A decimal number as written ("1.25", "1e1"); NaN, infinities and other text give nothing. */
std::optional<double> decimalNumber (const juce::String& text)
{
    const auto t = text.trim();

    // The character filter rejects "nan" and "inf" before conversion; isfinite then catches
    // overflow such as "1e999".
    if (t.isEmpty() || ! t.containsOnly ("0123456789.eE+-"))
        return std::nullopt;

    const auto value = t.getDoubleValue();
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}
} // namespace

std::unique_ptr<juce::XmlElement> WindowSettings::readElement (const juce::String& storedText, juce::String* problem)
{
    // Created first so that every early return still yields an "Application" element, with no
    // attributes.
    auto element = std::make_unique<juce::XmlElement> ("Application");

    if (storedText.isEmpty())
        return element;

    RootAttributes root;
    juce::String why;
    const auto* utf8 = storedText.toRawUTF8();

    if (! ArchiveReader::parseEvents (utf8, std::strlen (utf8), &root, onElement, why))
    {
        if (problem != nullptr)
            *problem = why.isNotEmpty() ? why : juce::String ("it is not XML");

        return element;
    }

    if (! root.isApplication)
    {
        if (problem != nullptr)
            *problem = "it is no \"Application\" element";

        return element;
    }

    // Names that XmlElement would not accept as attribute names are dropped.
    for (int i = 0; i < root.attributes.size(); ++i)
        if (juce::XmlElement::isValidXmlName (root.attributes.getAllKeys()[i]))
            element->setAttribute (root.attributes.getAllKeys()[i], root.attributes.getAllValues()[i]);

    return element;
}

WindowSettings WindowSettings::fromElement (const juce::XmlElement& element, juce::StringArray* corrected)
{
    WindowSettings s;

    // Records the attribute as it was stored, before any correction.
    const auto note = [corrected, &element] (const char* name) {
        if (corrected != nullptr)
            corrected->add (juce::String (name) + "=\"" + element.getStringAttribute (name) + "\"");
    };

    // A missing size is the minimum with no note. For WindowWidth, "500" becomes 840 and "12000"
    // becomes 10000, both noted; "abc" gives 840, noted.
    const auto size = [&] (const char* name, int minimum) {
        if (! element.hasAttribute (name))
            return minimum;

        const auto value = wholeNumber (element.getStringAttribute (name));

        if (! value.has_value() || *value < minimum || *value > maximumSize)
            note (name);

        return value.has_value() ? (int) juce::jlimit<juce::int64> (minimum, maximumSize, *value) : minimum;
    };

    s.width = size ("WindowWidth", minimumWidth);
    s.height = size ("WindowHeight", minimumHeight);

    if (element.hasAttribute ("WindowFullScreen"))
    {
        const auto value = wholeNumber (element.getStringAttribute ("WindowFullScreen"));
        // Only exactly 1 means full screen: "0" is windowed and not noted, while "2" is windowed
        // and noted.
        s.fullScreen = value.has_value() && *value == 1;

        if (! value.has_value() || (*value != 0 && *value != 1))
            note ("WindowFullScreen");
    }

    if (element.hasAttribute ("DesktopScaleFactor"))
    {
        const auto value = decimalNumber (element.getStringAttribute ("DesktopScaleFactor"));

        // Zero, negative or unreadable gives 1.0; "3" is clamped to 2.0 and noted.
        if (! value.has_value() || *value <= 0.0)
            s.zoom = 1.0f;
        else
            s.zoom = (float) juce::jlimit ((double) minimumZoom, (double) maximumZoom, *value);

        // Written from a float: a stored value within the range reads back as it was.
        if (! value.has_value() || *value < minimumZoom - 1.0e-6 || *value > maximumZoom + 1.0e-6)
            note ("DesktopScaleFactor");
    }

    return s;
}
