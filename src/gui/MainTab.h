#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "gui/CorrelationPlot.h"
#include "gui/DeviceProblemNote.h"
#include "gui/MeasurementProgressOverlay.h"
#include "gui/MonitorPanel.h"
#include "gui/MostRecentResultPanel.h"
#include "measurement/DeviceRecovery.h"
#include "measurement/MeasurementSession.h"
#include "results/record/ResultAlert.h"
#include "results/record/RtlResult.h"

/** The page "Main": the device settings panel, the result panel and the buttons that start a
    measurement, step the sample rate and buffer size, reset the device and store a result
    for comparison.

    Until the application has opened its audio device the page shows a spinner and blocks its
    controls; while a measurement runs the controls are blocked again. The measurements
    themselves are the session's: the page asks it to measure and to stop, and shows what it
    tells.
*/
class MainTab : public juce::Component,
                public juce::Timer,
                public juce::ChangeListener,
                private MeasurementSession::Listener
{
public:
    /** The page shows and drives the session, reads the engine's progress and changes the
        device manager's settings it is given. */
    MainTab (SweepTester& engine, juce::AudioDeviceManager& deviceManager, DeviceRecovery& deviceRecovery,
             MeasurementSession& session);
    ~MainTab() override;

    /** Replaces the device settings panel; called once the audio device is open. */
    void rebuildDeviceSelector();

    /** Shows a result that arrived: the panel, the correlation plot, the series' figures so far. */
    void measurementFinished (RtlResult result, std::shared_ptr<const CorrelationTrace> trace = {});

    /** Where the page's alerts about results go (the window shows them); none: not shown. The
        session decides which: a single measurement's own, or one summary at a series' end. */
    std::function<void (const ResultAlert&)> showAlert;

    /** Shows the engine's capture progress in the overlay of a running measurement; the
        timer's work while measuring. */
    void updateProgress();

    /** Where the progress bar of a measurement sits: over "Measure RTL" and "Ext". */
    static juce::Rectangle<int> progressBarBounds() noexcept { return { 16, 352, 302, 32 }; }

    /** The start-up found no device that measures: why, and what to do, shown in the plot's place
        until a device measures (empty: nothing shown). */
    void showDeviceStartupProblem (const juce::String& problem) { deviceProblemNote->setProblem (problem); }
    DeviceProblemNote& getDeviceProblemNote() noexcept { return *deviceProblemNote; }

    /** Enables or blocks the measuring controls. */
    void setControlsEnabled (bool enabled);

    /** Enables "Measure RTL" only when a measurement can start, its tooltip saying which
        channels to tick when not; the work of a device-manager change. */
    void updateMeasureButton();

    // Click actions.
    void measure();
    void selectNextSampleRate();
    void selectNextBufferSize();
    void resetAudioDevice();

    /** The title of the alert that says a reset did not bring the user's device back. */
    static constexpr const char* resetAlertTitle = "Audio device reset";
    void storeOrClearComparison();

    /** Ends a running series after the measurement under way ("Stop series", Escape); a monitor
        waiting for its next run ends at once. */
    void stopSeries();

    /** The monitor in the place of the device settings ("Monitor"), or the settings back. */
    void showMonitor (bool shouldShow);
    bool isShowingMonitor() const noexcept { return monitorPanel->isVisible(); }

    /** Starts the monitor as chosen in its panel ("Start monitor"). */
    void startMonitor();

    /** Measures every output against every input ("Matrix"), the grid in the plot's place. */
    void startMatrix();

    /** The number of measurements "Measure RTL" makes, as chosen beside it. */
    int getSeriesLength() const noexcept;
    void setSeriesLength (int length);

    /** The lowest control of the device settings panel, in the page's coordinates. */
    int deviceSettingsContentBottom() const noexcept;

    static constexpr int seriesRowHeight = 62;

    /** The series row (the lengths, the count of valid results, their spread): under the
        device settings panel's controls. */
    juce::Rectangle<int> seriesRowBounds() const noexcept;

    /** The correlation plot's place: the rest of the right-hand column under the series row,
        down to the foot of the buttons on the left. */
    juce::Rectangle<int> correlationPlotBounds() const noexcept;

    /** Less height than this leaves too little of a plot to read: it is hidden. */
    static constexpr int minimumPlotHeight = 60;

    /** Where the stop button of a series sits: over "Next sample rate" and "Next buffer size". */
    static juce::Rectangle<int> stopSeriesButtonBounds() noexcept { return { 16, 396, 288, 24 }; }

    /** Space or Return starts "Measure RTL" when it could be clicked and no text editor has the
        keyboard focus. */
    bool keyPressed (const juce::KeyPress& key) override;
    void childBoundsChanged (juce::Component* child) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    bool isInitialising() const noexcept { return initialising; }
    bool isBlocked() const noexcept { return busyOverlay != nullptr && busyOverlay->getParentComponent() == this; }
    bool isComparingWithStored() const noexcept { return compareWithStored; }
    const RtlResult& getStoredResult() const noexcept { return storedResult; }
    const RtlResult& getLastResult() const noexcept { return lastResult; }

    juce::Component* getBusyOverlay() const noexcept { return busyOverlay.get(); }
    MeasurementProgressOverlay* getProgressOverlay() const noexcept { return busyOverlay.get(); }
    juce::AudioDeviceSelectorComponent* getDeviceSelector() const noexcept { return deviceSelector.get(); }
    juce::TextButton& getMeasureButton() noexcept { return *measureButton; }
    juce::ToggleButton& getExtendedButton() noexcept { return *extendedButton; }
    MostRecentResultPanel& getResultPanel() noexcept { return *resultPanel; }
    juce::TextButton& getNextSampleRateButton() noexcept { return *nextSampleRateButton; }
    juce::TextButton& getNextBufferSizeButton() noexcept { return *nextBufferSizeButton; }
    juce::TextButton& getResetDeviceButton() noexcept { return *resetDeviceButton; }
    juce::TextButton& getStoreCompareButton() noexcept { return *storeCompareButton; }
    juce::TextButton& getSeriesLengthButton (int index) noexcept { return *seriesLengthButtons.getUnchecked (index); }
    juce::Label& getSeriesCountLabel() noexcept { return *seriesCountLabel; }
    juce::Label& getSeriesSamplesLabel() noexcept { return *seriesSamplesLabel; }
    juce::Label& getSeriesMillisecondsLabel() noexcept { return *seriesMillisecondsLabel; }
    const MeasurementSeries& getSeries() const noexcept { return session.getSeries(); }
    CorrelationPlot& getCorrelationPlot() noexcept { return *correlationPlot; }
    MonitorPanel& getMonitorPanel() noexcept { return *monitorPanel; }
    juce::TextButton& getMonitorButton() noexcept { return *monitorButton; }

    /** The index in the list that follows the current value, wrapping round; -1 when the
        current value is not listed. */
    static const char* const measureTooltip;
    static const char* const measureKeysText;

    static int nextSampleRateIndex (const juce::Array<double>& rates, double current);
    static int nextBufferSizeIndex (const juce::Array<int>& sizes, int current);

private:
    /** Tells the outcome of a reset that reopened the user's set-up or tried to. */
    void resetFinished (const DeviceRecovery::Outcome& outcome);

    SweepTester& engine;
    juce::AudioDeviceManager& deviceManager;
    DeviceRecovery& deviceRecovery;
    MeasurementSession& session;
    void showNoDeviceAlert();

    // MeasurementSession::Listener
    /** A measurement of the series has started: the page blocked, the progress showing. */
    void runStarted (int number, int of) override;
    void resultArrived (const RtlResult& result, std::shared_ptr<const CorrelationTrace> trace) override;
    /** The page after the last measurement of a series (or a single one). */
    void seriesEnded (const SeriesSummary& summary) override;
    void monitorUpdated (const MonitorAnalysis& analysis) override;
    void matrixUpdated (const LatencyMatrix& matrix) override;

    void showSeriesStatistics();

    /** Before the first measurement on an input and an output of two devices: an alert that
        their clocks can drift apart, once for each such pair. */
    void noteSeparateClocks();
    juce::String clocksNotedFor;
    /** The series row and the plot under the settings panel's lowest control. */
    void layoutUnderDeviceSettings();

    /** Applies a change to the current device's set-up with the controls blocked meanwhile;
        without a device, the no-device alert. The change returns false to leave it alone. */
    void changeDeviceSetup (const std::function<bool (juce::AudioIODevice&, juce::AudioDeviceManager::AudioDeviceSetup&)>& change);

    template <typename ButtonType>
    std::unique_ptr<ButtonType> createButton (const juce::String& text, const juce::String& tooltip, std::function<void()> onClick);

    RtlResult lastResult;
    RtlResult storedResult;
    bool compareWithStored = false;
    std::unique_ptr<MeasurementProgressOverlay> busyOverlay;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> deviceSelector;
    std::unique_ptr<juce::TextButton> measureButton;
    std::unique_ptr<juce::ToggleButton> extendedButton;
    std::unique_ptr<MostRecentResultPanel> resultPanel;
    std::unique_ptr<juce::TextButton> nextSampleRateButton;
    std::unique_ptr<juce::TextButton> nextBufferSizeButton;
    std::unique_ptr<juce::TextButton> resetDeviceButton;
    std::unique_ptr<juce::TextButton> storeCompareButton;
    std::unique_ptr<juce::Label> seriesLabel;
    juce::OwnedArray<juce::TextButton> seriesLengthButtons;
    std::unique_ptr<juce::Label> seriesCountLabel;
    std::unique_ptr<juce::Label> seriesSamplesLabel;
    std::unique_ptr<juce::Label> seriesMillisecondsLabel;
    std::unique_ptr<CorrelationPlot> correlationPlot;
    std::unique_ptr<DeviceProblemNote> deviceProblemNote;
    std::unique_ptr<juce::TextButton> monitorButton;
    std::unique_ptr<MonitorPanel> monitorPanel;
    bool initialising = true;
    bool controlsEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainTab)
};
