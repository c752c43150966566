/*
 * Builds the monitor panel's controls and maps them to and from MonitorSettings: the combo boxes
 * list the entries of intervals and durations in order, so an item's index is the index into those
 * arrays, which getSettings and setSettings both rely on. Button clicks forward to the onStart,
 * onMatrix and onClose callbacks, but only when those are set. resized lays out two rows of
 * controls above one area that the plot and the matrix view share, and showMatrix decides which of
 * the two is visible.
 */
#include "gui/MonitorPanel.h"

// Picks the largest whole unit: 3600 gives "1 h", 300 gives "5 min", 90 gives "90 s" because it is
// not a whole number of minutes, and 2.5 gives "2.5 s"; zero or negative means until stopped.
juce::String MonitorPanel::durationText (double seconds)
{
    if (seconds <= 0.0)
        return TRANS ("until stopped");
    if (seconds >= 3600.0 && std::fmod (seconds, 3600.0) == 0.0)
        return juce::String ((int) (seconds / 3600.0)) + " h";
    if (seconds >= 60.0 && std::fmod (seconds, 60.0) == 0.0)
        return juce::String ((int) (seconds / 60.0)) + " min";
    // Whole seconds print without decimals, any other value with one.
    return juce::String (seconds, seconds == std::floor (seconds) ? 0 : 1) + " s";
}

MonitorPanel::MonitorPanel()
{
    for (auto* label : { &everyLabel, &forLabel })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (*label);
    }
    everyLabel.setText (TRANS ("Every"), juce::dontSendNotification);
    forLabel.setText (TRANS ("for"), juce::dontSendNotification);

    // ComboBox item IDs start at 1 because JUCE reserves 0 for no selection; getSettings reads the
    // selected index, not the ID.
    int id = 1;
    for (auto s : intervals)
        intervalBox.addItem (durationText (s), id++);
    id = 1;
    for (auto s : durations)
        durationBox.addItem (durationText (s), id++);

    intervalBox.setTooltip (TRANS ("How often the monitor measures"));
    durationBox.setTooltip (TRANS ("How long the monitor runs; \"until stopped\" runs until \"Stop series\" or Escape"));
    addAndMakeVisible (intervalBox);
    addAndMakeVisible (durationBox);

    reopenButton.setButtonText (TRANS ("Reopen"));
    reopenButton.setTooltip (TRANS ("Close and reopen the device before each run: the spread across restarts (without it, the spread within one stream)"));
    reopenButton.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    reopenButton.setColour (juce::ToggleButton::tickColourId, juce::Colours::white);
    addAndMakeVisible (reopenButton);

    startButton.setButtonText (TRANS ("Start monitor"));
    startButton.setTooltip (TRANS ("Measures every interval and plots the latency against time, with its drift and jumps; every run is stored in the log"));
    startButton.onClick = [this] { if (onStart != nullptr) onStart(); };
    addAndMakeVisible (startButton);

    closeButton.setButtonText (TRANS ("Device settings"));
    closeButton.setTooltip (TRANS ("Back to the device settings"));
    closeButton.onClick = [this] { if (onClose != nullptr) onClose(); };
    addAndMakeVisible (closeButton);

    matrixButton.setButtonText (TRANS ("Matrix"));
    matrixButton.setTooltip (TRANS ("Plays the pattern on one active output at a time and records every active input: each pair's latency, level and polarity"));
    matrixButton.onClick = [this] { if (onMatrix != nullptr) onMatrix(); };
    addAndMakeVisible (matrixButton);

    addAndMakeVisible (plot);
    addChildComponent (matrixView);
    // Selects the entries nearest to default-constructed settings, so each box has a selection
    // from the start.
    setSettings ({});
}

MonitorSettings MonitorPanel::getSettings() const
{
    MonitorSettings s;
    // An index of -1 (nothing selected) is clamped to the first entry, so the array is never read
    // out of range.
    s.intervalSeconds = intervals[juce::jlimit (0, (int) std::size (intervals) - 1, intervalBox.getSelectedItemIndex())];
    s.durationSeconds = durations[juce::jlimit (0, (int) std::size (durations) - 1, durationBox.getSelectedItemIndex())];
    s.reopenBeforeEachRun = reopenButton.getToggleState();
    return s;
}

void MonitorPanel::setSettings (const MonitorSettings& s)
{
    // Returns the index of the entry closest to the value; on a tie the earlier entry wins because
    // the comparison is strict, e.g. 3.5 s lies 1.5 from both 2 and 5 and selects 2. A duration of
    // 0 matches the "until stopped" entry exactly.
    const auto nearest = [] (const auto& list, double value) {
        int best = 0;
        for (int i = 0; i < (int) std::size (list); ++i)
            if (std::abs (list[i] - value) < std::abs (list[best] - value))
                best = i;
        return best;
    };
    intervalBox.setSelectedItemIndex (nearest (intervals, s.intervalSeconds), juce::dontSendNotification);
    durationBox.setSelectedItemIndex (nearest (durations, s.durationSeconds), juce::dontSendNotification);
    reopenButton.setToggleState (s.reopenBeforeEachRun, juce::dontSendNotification);
}

void MonitorPanel::resized()
{
    auto area = getLocalBounds();
    // Top row from the left: 44 + 70 + 30 + 110 + 6 + 80 pixels for the labels, boxes, gap and
    // toggle; the close button takes 112 pixels from the right.
    auto row = area.removeFromTop (24);
    everyLabel.setBounds (row.removeFromLeft (44));
    intervalBox.setBounds (row.removeFromLeft (70));
    forLabel.setBounds (row.removeFromLeft (30));
    durationBox.setBounds (row.removeFromLeft (110));
    row.removeFromLeft (6);
    reopenButton.setBounds (row.removeFromLeft (80));
    closeButton.setBounds (row.removeFromRight (112));
    area.removeFromTop (4);
    auto buttons = area.removeFromTop (24);
    matrixButton.setBounds (buttons.removeFromRight (112));
    buttons.removeFromRight (6);
    startButton.setBounds (buttons);
    area.removeFromTop (6);
    // The plot and the matrix view get the same area; showMatrix keeps exactly one of them
    // visible.
    plot.setBounds (area);
    matrixView.setBounds (area);
}

void MonitorPanel::showMatrix (bool shouldShow)
{
    matrixView.setVisible (shouldShow);
    plot.setVisible (! shouldShow);
}
