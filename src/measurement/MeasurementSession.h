#pragma once

#include "measurement/MeasurementSeries.h"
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
                           private juce::AsyncUpdater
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

        /** The series (or single measurement) has ended. */
        virtual void seriesEnded (const SeriesSummary& summary) { juce::ignoreUnused (summary); }
    };

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Why a measurement cannot start with the device as it is now (no device, no active output
        or no active input channel), or an empty text when it can. */
    static juce::String whyMeasuringIsUnavailable (const juce::AudioDeviceManager& deviceManager);
    juce::String whyMeasuringIsUnavailable() const { return whyMeasuringIsUnavailable (deviceManager); }

    /** Starts a series of the given length (1 for a single measurement). False, and nothing
        started, while a series runs or when the device cannot measure. */
    bool measure (int seriesLength);

    /** Ends a running series after the measurement under way. */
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
        and sums up at the end. A series is the one mode so far. */
    enum class Mode
    {
        idle,
        series
    };

    // The run loop, whatever the mode.
    void startRun();
    void handleAsyncUpdate() override; // the next run, once every listener has the last result
    void end (SeriesSummary summary);

    // The series mode.
    bool seriesWantsAnotherRun (const RtlResult& result);
    SeriesSummary seriesSummary (SeriesSummary::Ending ending, std::optional<ResultAlert> alert) const;

    SweepTester& engine;
    juce::AudioDeviceManager& deviceManager;
    ResultsLog* results;
    juce::ListenerList<Listener> listeners;
    MeasurementSeries series;
    Mode mode = Mode::idle;

    JUCE_DECLARE_NON_COPYABLE (MeasurementSession)
};
