#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/MatrixView.h"
#include "gui/MonitorPlot.h"
#include "measurement/MonitorSettings.h"

/** The main page's monitor and matrix: how often and how long to measure, whether to reopen the device
    before each run, the button that starts it, and the plot of its runs with its figures. It
    takes the place of the device settings while it shows; "Device settings" brings them back.
    The page starts the monitor through the session and hands the plot its figures. */
class MonitorPanel : public juce::Component
{
public:
    MonitorPanel();

    /** The intervals and durations offered, in seconds (a duration of 0: until stopped). */
    static constexpr double intervals[] = { 1.0, 2.0, 5.0, 10.0, 30.0, 60.0, 300.0, 600.0 };
    static constexpr double durations[] = { 60.0, 300.0, 600.0, 1800.0, 3600.0, 0.0 };

    /** "1 s", "5 min", "1 h", "until stopped" */
    static juce::String durationText (double seconds);

    /** The settings as chosen. */
    MonitorSettings getSettings() const;
    void setSettings (const MonitorSettings& settings);

    /** "Start monitor" clicked / "Matrix" clicked / "Device settings" clicked. */
    std::function<void()> onStart;
    std::function<void()> onMatrix;
    std::function<void()> onClose;

    MonitorPlot& getPlot() noexcept { return plot; }
    MatrixView& getMatrixView() noexcept { return matrixView; }
    juce::TextButton& getMatrixButton() noexcept { return matrixButton; }

    /** Shows the matrix in the plot's place, or the plot again. */
    void showMatrix (bool shouldShow);
    bool isShowingMatrix() const noexcept { return matrixView.isVisible(); }
    juce::TextButton& getStartButton() noexcept { return startButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::ComboBox& getIntervalBox() noexcept { return intervalBox; }
    juce::ComboBox& getDurationBox() noexcept { return durationBox; }
    juce::ToggleButton& getReopenButton() noexcept { return reopenButton; }

    void resized() override;

private:
    juce::Label everyLabel, forLabel;
    juce::ComboBox intervalBox, durationBox;
    juce::ToggleButton reopenButton;
    juce::TextButton startButton, matrixButton, closeButton;
    MonitorPlot plot;
    MatrixView matrixView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorPanel)
};
