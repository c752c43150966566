/*
 * A rounded note drawn over other controls that shows a problem text under a fixed title, without
 * taking mouse clicks. It is visible only while a problem text is set and the current device
 * cannot measure. Both setProblem and every change message from the device manager re-run that
 * check, so opening a device with active inputs and outputs hides the note with no further calls.
 */
#include "gui/DeviceProblemNote.h"

const char* const DeviceProblemNote::title = "Measuring is unavailable";

DeviceProblemNote::DeviceProblemNote (juce::AudioDeviceManager& dm) : deviceManager (dm)
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    deviceManager.addChangeListener (this);
}

DeviceProblemNote::~DeviceProblemNote() { deviceManager.removeChangeListener (this); }

void DeviceProblemNote::setProblem (const juce::String& problemText)
{
    problem = problemText;
    updateVisibility();
    repaint();
}

void DeviceProblemNote::updateVisibility()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    const auto canMeasure = device != nullptr && ! device->getActiveInputChannels().isZero()
                         && ! device->getActiveOutputChannels().isZero();
    setVisible (problem.isNotEmpty() && ! canMeasure);
}

void DeviceProblemNote::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (0xff202020));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colour (0xffffa500));
    g.drawRoundedRectangle (area, 6.0f, 1.5f);

    auto text = getLocalBounds().reduced (10, 6);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (TRANS (title), text.removeFromTop (20), juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white);
    g.setFont (13.0f);
    // The line limit is the text area's height divided by 15, and at least 1. For example, a
    // 64-pixel-high area allows 4 lines.
    g.drawFittedText (problem, text, juce::Justification::topLeft, juce::jmax (1, text.getHeight() / 15), 1.0f);
}
