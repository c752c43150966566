#pragma once

#include "results/record/ResultAlert.h"
#include "results/record/RtlResult.h"
#include "results/record/SeriesStatistics.h"

#include <optional>
#include <vector>

/** A run of measurements back to back: how many are wanted, what came back, and when to stop.

    One measurement is a series of one and behaves as a single click always did: its alert is
    shown at once. In a longer series the alerts of single results are collected and told in
    one summary at the end, so a run of twenty does not stack twenty windows. A stopped,
    restarted or failing device ends the series at once: the next measurement would only fail
    the same way. A stop asked for by the user ends it after the measurement under way.
*/
class MeasurementSeries
{
public:
    /** The lengths offered to the user. */
    static constexpr int lengths[] = { 1, 3, 5, 10, 20 };

    /** Starts a new series of the given length (at least one), forgetting the last. A monitor
        that reopens the device before each run carries on past a device fault. */
    void begin (int length, bool endAtDeviceFault = true);

    /** Records a finished measurement; true when the next one should start. */
    bool add (const RtlResult& result);

    /** Ends the series after the measurement under way. */
    void requestStop() noexcept;

    /** Ends it now, between two measurements. */
    void end() noexcept { running = false; }

    bool isRunning() const noexcept { return running; }
    bool isStopRequested() const noexcept { return stopRequested; }
    bool endedByDevice() const noexcept { return deviceEnded; }
    int getLength() const noexcept { return length; }
    int getNumDone() const noexcept { return (int) results.size(); }

    /** The measurement under way, counted from 1. */
    int getCurrentNumber() const noexcept { return getNumDone() + 1; }

    const std::vector<RtlResult>& getResults() const noexcept { return results; }
    SeriesStatistics statistics() const { return SeriesStatistics::of (results); }

    /** What to tell the user now that a result has arrived: for a single measurement its own
        alert; within a series nothing until it ends, then one summary of every collected
        alert (none when all went well). */
    std::optional<ResultAlert> alertAfter (const RtlResult& result) const;

    /** The summary of a finished series' collected alerts; none when there were none. */
    std::optional<ResultAlert> summaryAlert() const;

    /** One line on how a series of more than one measurement ended and its spread: "Series of 5:
        …", "Series stopped after 2 of 20: …" or "Series ended by the device after 3 of 10: …";
        empty for a single measurement. */
    juce::String summaryLine() const;

    /** True when a device fault in this result ends any series; a change of buffer size or rate
        does not (the device runs on with the new settings). */
    static bool isDeviceFault (const RtlResult& result) noexcept;

private:
    struct CollectedAlert
    {
        int measurementNumber;
        ResultAlert alert;
    };

    int length = 1;
    bool running = false;
    bool stopRequested = false;
    bool deviceEnded = false;
    bool endsAtDeviceFault = true;
    std::vector<RtlResult> results;
    std::vector<CollectedAlert> alerts;
};
