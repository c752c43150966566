#include "gui/MeasurementProgressOverlay.h"

MeasurementProgressOverlay::MeasurementProgressOverlay()
{
    setMouseCursor (juce::MouseCursor::WaitCursor);

    // The bar only shows; clicks on it still belong to the overlay.
    addChildComponent (progressBar);
    progressBar.setInterceptsMouseClicks (false, false);
    progressBar.setPercentageDisplay (false);
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff202020));
    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff3a8ee6));

    // The one control that works while the page is blocked.
    addChildComponent (stopSeriesButton);
    stopSeriesButton.setButtonText (TRANS ("Stop series"));
    stopSeriesButton.setTooltip (TRANS ("Ends the series after the measurement under way (key: Escape)"));
    stopSeriesButton.setMouseCursor (juce::MouseCursor::NormalCursor);
    stopSeriesButton.setWantsKeyboardFocus (false);
    stopSeriesButton.onClick = [this] {
        if (onStopSeries != nullptr)
            onStopSeries();
    };
}

MeasurementProgressOverlay::~MeasurementProgressOverlay() = default;

void MeasurementProgressOverlay::showProgress (juce::Rectangle<int> barBounds)
{
    progressBar.setBounds (barBounds);
    setProgress (0.0, -1.0);
    progressBar.setVisible (true);
}

juce::String MeasurementProgressOverlay::secondsLeftText (double secondsLeft)
{
    // Rounded up, so the bar never says 0.0 s while there is still something to record.
    const auto tenths = juce::jmax (0.0, std::ceil (secondsLeft * 10.0 - 1.0e-9));
    return juce::String (tenths / 10.0, 1) + " " + TRANS ("s left");
}

void MeasurementProgressOverlay::showSeries (int number, int length, juce::Rectangle<int> stopButtonBounds)
{
    // A monitor that runs until stopped has no count to reach.
    seriesText = length > 0 ? juce::String (number) + " " + TRANS ("of") + " " + juce::String (length) : TRANS ("run") + " " + juce::String (number);
    stopSeriesButton.setBounds (stopButtonBounds);
    stopSeriesButton.setButtonText (TRANS ("Stop series"));
    stopSeriesButton.setEnabled (true);
    stopSeriesButton.setVisible (true);
    setProgress (progress, -1.0);
}

void MeasurementProgressOverlay::showStopping()
{
    stopSeriesButton.setButtonText (TRANS ("Stopping after this measurement"));
    stopSeriesButton.setEnabled (false);
}

void MeasurementProgressOverlay::setProgress (double fraction, double secondsLeft)
{
    progress = juce::jlimit (0.0, 1.0, fraction);
    // A device that has not told its rate yet gives no time.
    progressText = secondsLeft < 0.0 ? TRANS ("Measuring...") : TRANS ("Measuring:") + " " + secondsLeftText (secondsLeft);

    // "Measuring 3 of 5: 1.2 s left" still fits the bar over the two buttons.
    if (seriesText.isNotEmpty())
        progressText = TRANS ("Measuring") + " " + seriesText + (secondsLeft < 0.0 ? juce::String ("...") : ": " + secondsLeftText (secondsLeft));

    progressBar.setTextToDisplay (progressText);
    progressBar.repaint();
}
