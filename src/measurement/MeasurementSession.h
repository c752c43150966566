#pragma once

#include "measurement/LatencyMatrix.h"
#include "measurement/MeasurementSeries.h"
#include "measurement/MonitorAnalysis.h"
#include "measurement/MonitorSettings.h"
#include "measurement/SeriesSummary.h"
#include "measurement/SweepTester.h"

class ResultsLog;

/** The engine's use for one purpose, from the request to the last result: the route every
    result takes, whoever asked for it.

    measure() starts a series (one measurement is a series of one); each result the engine
    publishes is stored (table, archive and results file, through the ResultsLog given), handed
    to the listeners, and counted in the series, which then either starts the next measurement or
    ends: at its length, at a device fault (restart, stop, error: the next run would only fail the
    same way; a buffer size or rate that changed is no such fault, the series goes on), when the device is no longer usable between two runs, or after the measurement under
    way once a stop was asked for. The end is written to the measurement log and told with its
    summary. A result the session did not ask for (a measurement started elsewhere) is stored and
    told as a single measurement.

    The pages and the console program drive it and listen; neither stores nor counts anything
    itself. Message thread.
*/
class MeasurementSession : private SweepTester::Listener,
                           private juce::AsyncUpdater,
                           private juce::Timer
{
public:
    /** Drives the engine on the device manager; every result goes to the results given (none:
        results are only told, as the console program wants them). */
    MeasurementSession (SweepTester& engine, juce::AudioDeviceManager& deviceManager, ResultsLog* results = nullptr);
    ~MeasurementSession() override;

    /** Told on the message thread, in the order of a run: started, result, and at the end the summary. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Measurement `number` of `of` has started. */
        virtual void runStarted (int number, int of) { juce::ignoreUnused (number, of); }

        /** A result has arrived and is stored; the series has counted it. */
        virtual void resultArrived (const RtlResult& result, std::shared_ptr<const CorrelationTrace> trace)
        {
            juce::ignoreUnused (result, trace);
        }

        /** A matrix's grid, after each output's run. */
        virtual void matrixUpdated (const LatencyMatrix& matrix) { juce::ignoreUnused (matrix); }

        /** A monitor's figures, after each of its results. */
        virtual void monitorUpdated (const MonitorAnalysis& analysis) { juce::ignoreUnused (analysis); }

        /** The series (or single measurement, or monitor) has ended. */
        virtual void seriesEnded (const SeriesSummary& summary) { juce::ignoreUnused (summary); }
    };

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Why a measurement cannot start with the device as it is now (no device, no active output
        or no active input channel), or an empty text when it can. */
    static juce::String whyMeasuringIsUnavailable (const juce::AudioDeviceManager& deviceManager);
    juce::String whyMeasuringIsUnavailable() const { return whyMeasuringIsUnavailable (deviceManager); }

    /** "the input and output are different devices; their clocks can drift apart: use Monitor to
        see how fast" when the open device's input and output are two devices (the ALSA type
        allows it), else an empty text. It is written to the measurement log as a measurement
        starts, added to every result's notes, and a pair of devices that a monitor finds
        drifting apart (a drift larger than its uncertainty) makes its results suspect. */
    static juce::String separateClocksNote (const juce::AudioDeviceManager& deviceManager);

    /** Starts a series of the given length (1 for a single measurement). False, and nothing
        started, while a series runs or when the device cannot measure. */
    bool measure (int seriesLength);

    /** Starts a monitor: a run now and one every interval after it (a run that takes longer
        than the interval is followed at once by the next), for the duration or until stopped.
        Each run is a result like any other; the monitor's figures are told after each. With
        the device left open a device fault ends it, as it ends a series; with reopening asked
        it does not, and a device that cannot be reopened gives a failed run, not an end.
        False, and nothing started, for settings with a problem, while anything runs, or when the
        device cannot measure. */
    bool monitor (const MonitorSettings& settings);

    /** Every output against every input: a run per active output, the pattern on that output
        alone and every active input recorded; each run a result named by its output (in its
        notes), the grid told after each. False, and nothing started, while anything runs or
        when the device cannot measure. */
    bool measureMatrix();
    const LatencyMatrix& getMatrix() const noexcept { return matrix; }

    /** The current or last monitor's figures. Each run's time is on the device's own clock
        while one stream runs on, and on the wall clock across a restart or reopening. */
    const MonitorAnalysis& getMonitor() const noexcept { return monitorAnalysis; }
    const MonitorSettings& getMonitorSettings() const noexcept { return monitorSettings; }
    bool isMonitoring() const noexcept { return mode == Mode::monitor; }

    /** Ends a running series or monitor after the measurement under way (a monitor waiting for
        its next run ends at once). */
    void requestStop();

    /** From measure() until the series has ended. */
    bool isRunning() const noexcept { return mode != Mode::idle; }
    bool isStopRequested() const noexcept { return series.isStopRequested(); }

    /** The current or last series: its results and their spread. */
    const MeasurementSeries& getSeries() const noexcept { return series; }

    /** The engine's result, as the engine hands it over; a test hands one in the same way. */
    void measurementFinished (const RtlResult& result, std::shared_ptr<const CorrelationTrace> trace) override;

private:
    /** What the runs are for: the mode decides after each result whether another run follows
        and sums up at the end. */
    enum class Mode
    {
        idle,
        series,
        monitor,
        matrix
    };

    void sayWhenClocksAreSeparate() const;

    // The run loop, whatever the mode.
    void startRun();
    void handleAsyncUpdate() override; // the next run, once every listener has the last result
    void end (SeriesSummary summary);

    // The series mode.
    bool seriesWantsAnotherRun (const RtlResult& result);
    SeriesSummary seriesSummary (SeriesSummary::Ending ending, std::optional<ResultAlert> alert) const;

    // The monitor mode.
    void timerCallback() override; // the monitor's next run is due
    void startMonitorRun();
    double monitorRunSeconds();
    void monitorAfter (const RtlResult& result);
    SeriesSummary monitorSummary (SeriesSummary::Ending ending) const;

    SweepTester& engine;
    juce::AudioDeviceManager& deviceManager;
    ResultsLog* results;
    juce::ListenerList<Listener> listeners;
    MeasurementSeries series;
    Mode mode = Mode::idle;

    LatencyMatrix matrix;
    int matrixOutput = 0;

    MonitorSettings monitorSettings;
    juce::AudioDeviceManager::AudioDeviceSetup monitorDeviceSetup; // what each reopening opens
    MonitorAnalysis monitorAnalysis;
    double monitorStartMs = 0.0; // wall clock, at the first run
    double runSeconds = 0.0;     // the run under way, on the monitor's time axis
    double lastRunWallMs = 0.0;  // when the last run started
    SweepTester::StreamPosition lastRunStream;
    int runsStarted = 0;

    JUCE_DECLARE_NON_COPYABLE (MeasurementSession)
};
