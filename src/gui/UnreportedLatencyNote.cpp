/*
 * Shows a result's unreported latency as short label text, keeps the full lines as details for the
 * tooltip, and copies them to the clipboard on a click. A result whose unreported latency is not
 * known clears and hides the label.
 */
#include "gui/UnreportedLatencyNote.h"

#include "measurement/UnreportedLatency.h"

UnreportedLatencyNote::UnreportedLatencyNote()
{
    setFont (juce::Font (12.0f).withTypefaceStyle ("Regular"));
    setJustificationType (juce::Justification::centred);
    setMinimumHorizontalScale (0.7f);
    setColour (juce::Label::textColourId, juce::Colour (0xff9fd3ff));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Hidden until showResult gets a known value.
    setVisible (false);
}

void UnreportedLatencyNote::showResult (const RtlResult& result)
{
    // The panel knows the result, not the device manager: the result's device stands for both directions.
    const UnreportedLatency unreported (result, AudioServer::forDeviceType (result.deviceTypeName), result.deviceName, result.deviceName);

    if (! unreported.isKnown())
    {
        // Clearing removes the text and details of any earlier result.
        clear();
        return;
    }

    details = unreported.lines().joinIntoString ("\n");
    setText (unreported.shortText(), juce::dontSendNotification);
    setTooltip (details + "\n\n" + TRANS ("Click to copy this text."));
    setVisible (true);
}

void UnreportedLatencyNote::clear()
{
    details.clear();
    setText ({}, juce::dontSendNotification);
    setTooltip ({});
    setVisible (false);
}

void UnreportedLatencyNote::mouseUp (const juce::MouseEvent& event)
{
    // Only a plain click copies, and nothing once cleared.
    if (details.isNotEmpty() && ! event.mouseWasDraggedSinceMouseDown())
        juce::SystemClipboard::copyTextToClipboard (details);
}
