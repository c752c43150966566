#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main page's busy overlay: transparent, it takes every click on the page while the
    controls are blocked. While a measurement runs it also shows how far the capture has come
    and the seconds left, in a progress bar over the measuring buttons; during a series, which
    measurement of how many, and a button that stops the series. */
class MeasurementProgressOverlay : public juce::Component
{
public:
    MeasurementProgressOverlay();
    ~MeasurementProgressOverlay() override;

    /** Shows the progress bar at the given place (in the overlay's coordinates), empty. */
    void showProgress (juce::Rectangle<int> barBounds);

    /** The capture's progress, 0 … 1, and the seconds it still takes (negative: unknown). */
    void setProgress (double fraction, double secondsLeft);

    /** Shows "Measurement n of m" in the bar and the stop button at the given place, enabled. */
    void showSeries (int number, int length, juce::Rectangle<int> stopButtonBounds);

    /** The stop button's click: the series ends after the measurement under way. */
    std::function<void()> onStopSeries;

    /** The stop button shows that the stop was taken. */
    void showStopping();

    /** "3.2 s left" for the bar's text. */
    static juce::String secondsLeftText (double secondsLeft);

    bool isShowingProgress() const noexcept { return progressBar.isVisible(); }
    double getProgress() const noexcept { return progress; }
    const juce::String& getProgressText() const noexcept { return progressText; }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
    juce::TextButton& getStopSeriesButton() noexcept { return stopSeriesButton; }

private:
    double progress = 0.0;
    juce::String progressText;
    juce::ProgressBar progressBar { progress };
    juce::String seriesText;
    juce::TextButton stopSeriesButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasurementProgressOverlay)
};
