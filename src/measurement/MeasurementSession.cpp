/*
 * Routes every engine result through one place. measure(), monitor() and measureMatrix() check the
 * device, begin the shared series and set the mode, then start a run. measurementFinished()
 * annotates each result, stores it, counts it in the series and tells the listeners. It then picks
 * the next step by mode: series and matrix runs go on through an async update, monitor runs
 * through a timer kept to an interval grid. Every ending goes through end(), which returns to
 * idle. A monitor may reopen the device before each run from a set-up captured when it started.
 */
#include "measurement/MeasurementSession.h"

#include "measurement/MeasurementLog.h"
#include "results/ResultsLog.h"

#include <limits>

MeasurementSession::MeasurementSession (SweepTester& engineToUse, juce::AudioDeviceManager& deviceManagerToUse, ResultsLog* resultsToUse)
    : engine (engineToUse), deviceManager (deviceManagerToUse), results (resultsToUse)
{
    // Results reach measurementFinished() through this registration; the destructor removes it.
    engine.addListener (this);
}

MeasurementSession::~MeasurementSession()
{
    // The timer and any pending update are cancelled first, so no next run can start on a session
    // being destroyed.
    stopTimer();
    cancelPendingUpdate();
    engine.removeListener (this);
}

juce::String MeasurementSession::whyMeasuringIsUnavailable (const juce::AudioDeviceManager& manager)
{
    if (manager.getCurrentAudioDevice() == nullptr)
        return TRANS ("No audio device is open: choose one in the device settings on the right");

    const auto setup = manager.getAudioDeviceSetup();
    const auto noInput = setup.inputChannels.countNumberOfSetBits() <= 0;
    const auto noOutput = setup.outputChannels.countNumberOfSetBits() <= 0;

    // With both kinds missing, one message names both rather than only the first found.
    if (noInput && noOutput)
        return TRANS ("Tick at least one output channel and one input channel in the device settings on the right to measure");

    if (noOutput)
        return TRANS ("Tick at least one output channel in the device settings on the right to measure");

    if (noInput)
        return TRANS ("Tick at least one input channel in the device settings on the right to measure");

    return {};
}

juce::String MeasurementSession::separateClocksNote (const juce::AudioDeviceManager& manager)
{
    const auto setup = manager.getAudioDeviceSetup();

    // The note needs an open device and two named, differing input and output devices; an empty
    // name on either side means no note.
    if (manager.getCurrentAudioDevice() == nullptr || setup.inputDeviceName.isEmpty() || setup.outputDeviceName.isEmpty()
        || setup.inputDeviceName == setup.outputDeviceName)
        return {};

    return TRANS ("the input and output are different devices; their clocks can drift apart: use Monitor to see how fast");
}

void MeasurementSession::sayWhenClocksAreSeparate() const
{
    if (const auto note = separateClocksNote (deviceManager); note.isNotEmpty())
        MeasurementLog::write ("Note: " + note);
}

bool MeasurementSession::measure (int seriesLength)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isRunning() || whyMeasuringIsUnavailable().isNotEmpty())
        return false;

    sayWhenClocksAreSeparate();

    // A plain series ends at any device fault.
    series.begin (seriesLength);
    mode = Mode::series;
    startRun();
    return true;
}

bool MeasurementSession::monitor (const MonitorSettings& settings)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (settings.problem().isNotEmpty() || isRunning() || whyMeasuringIsUnavailable().isNotEmpty())
        return false;

    sayWhenClocksAreSeparate();
    monitorSettings = settings;
    // Each reopening opens this set-up, not whatever the manager holds later.
    monitorDeviceSetup = deviceManager.getAudioDeviceSetup();
    monitorAnalysis.clear();
    const auto planned = settings.plannedRuns();
    // With no planned runs the length is the largest int, so only a stop or a fault ends it. When
    // reopening, a device fault no longer ends the series.
    series.begin (planned > 0 ? planned : std::numeric_limits<int>::max(), ! settings.reopenBeforeEachRun);
    mode = Mode::monitor;
    runsStarted = 0;
    runSeconds = 0.0;
    // The start of the interval grid that monitorAfter() schedules against.
    monitorStartMs = juce::Time::getMillisecondCounterHiRes();
    startMonitorRun();
    return true;
}

bool MeasurementSession::measureMatrix()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isRunning() || whyMeasuringIsUnavailable().isNotEmpty())
        return false;

    auto* device = deviceManager.getCurrentAudioDevice();
    // Walks the active bits up to the highest set one; an active channel with an empty name is
    // called by its 1-based index, so bit 1 becomes "Channel 2".
    const auto activeNames = [] (const juce::StringArray& names, const juce::BigInteger& bits) {
        juce::StringArray active;
        for (int i = 0; i <= bits.getHighestBit(); ++i)
            if (bits[i])
                active.add (names[i].isNotEmpty() ? names[i] : "Channel " + juce::String (i + 1));
        return active;
    };
    const auto outputs = activeNames (device->getOutputChannelNames(), device->getActiveOutputChannels());
    const auto inputs = activeNames (device->getInputChannelNames(), device->getActiveInputChannels());

    sayWhenClocksAreSeparate();
    matrix = LatencyMatrix (outputs, inputs);
    matrixOutput = 0;
    // One run per active output, the series counting them.
    series.begin (outputs.size());
    mode = Mode::matrix;
    // Output 0 plays first; matrixOutput follows it as the grid's row.
    engine.setPlayedOutput (0);
    startRun();
    return true;
}

void MeasurementSession::requestStop()
{
    if (mode == Mode::idle)
        return;

    // Only a flag: a run under way still finishes, and its result ends the series.
    series.requestStop();

    // A monitor waiting for its next run has nothing under way to wait for.
    if (mode == Mode::monitor && isTimerRunning())
    {
        // The series is ended before end() so that a later timer or update finds it no longer
        // running.
        stopTimer();
        series.end();
        end (monitorSummary (SeriesSummary::Ending::stoppedByUser));
    }
}

//==============================================================================
void MeasurementSession::startRun()
{
    // getCurrentNumber() is the count done plus one, so the first run reports 1 of the length.
    engine.startMeasurement();
    listeners.call ([this] (Listener& l) { l.runStarted (series.getCurrentNumber(), series.getLength()); });
}

void MeasurementSession::measurementFinished (const RtlResult& engineResult, std::shared_ptr<const CorrelationTrace> trace)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto result = engineResult;
    // Taken afresh for each result, since the device may have changed since the start.
    const auto separateClocks = separateClocksNote (deviceManager);

    // Two devices run on two clocks: every result says so where it is listed, and once a
    // monitor has measured them drifting apart, the results are suspect for it.
    if (separateClocks.isNotEmpty())
        result.notes = result.notes.isEmpty() ? separateClocks : result.notes + "; " + separateClocks;

    if (mode == Mode::monitor)
    {
        // runSeconds was set by startMonitorRun() for this run, so the point lands on the
        // monitor's time axis.
        monitorAnalysis.add (runSeconds, result);

        // Only valid results from two devices are marked, and only once the monitor judges the
        // drift measurable.
        if (separateClocks.isNotEmpty() && result.validMeasurement && monitorAnalysis.getDrift().isMeasurable())
        {
            result.suspectReasons.add (ResultVerdict::Suspicion::clockDrift);
            result.suspectResult = true;
            result.notes << "; the monitor measures a drift of " << MonitorAnalysis::driftText (monitorAnalysis.getDrift());
            MeasurementLog::write ("Result suspect: " + ResultVerdict::describe (ResultVerdict::Suspicion::clockDrift) + " ("
                                   + MonitorAnalysis::driftText (monitorAnalysis.getDrift()) + ")");
        }
    }

    // A matrix's run is named by the output that played; the grid takes every input's figures.
    if (mode == Mode::matrix)
    {
        // The output's name goes before any notes already there, such as the separate-clocks note.
        const auto name = "Matrix: played on " + matrix.getOutputNames()[matrixOutput];
        result.notes = result.notes.isEmpty() ? name : name + "; " + result.notes;

        // A run with a device fault leaves its row of the grid unfilled.
        if (ResultVerdict::deviceFaultOf (result) == ResultVerdict::Failure::none)
            matrix.setRow (matrixOutput, engine.analyseEachInput());
    }

    // Stored first: whatever a listener does with it, the result is already in every file.
    if (results != nullptr)
        results->addResult (result);

    // An idle session did not ask for this result, so it is neither counted nor allowed to start
    // another run.
    const auto asked = mode != Mode::idle;
    // The series counts the result before the listeners hear of it, as resultArrived promises.
    const auto anotherRun = asked && seriesWantsAnotherRun (result);

    listeners.call ([&] (Listener& l) { l.resultArrived (result, trace); });

    if (mode == Mode::monitor)
    {
        // A monitor always returns here: it either waits for its next slot or ends.
        listeners.call ([this] (Listener& l) { l.monitorUpdated (monitorAnalysis); });
        if (anotherRun)
            monitorAfter (result);
        else
            end (monitorSummary (series.isStopRequested() ? SeriesSummary::Ending::stoppedByUser
                                 : series.endedByDevice() ? SeriesSummary::Ending::endedByDevice
                                                          : SeriesSummary::Ending::completed));
        return;
    }

    if (! asked)
    {
        // Not the session's measurement: told as a single one.
        SeriesSummary single;
        // A lone result is summed up from itself alone; the mode stays idle, so end() is not
        // called and no summary line is logged.
        single.numDone = 1;
        single.alert = ResultAlert::forResult (result);
        single.statistics = SeriesStatistics::of ({ result });

        single.deviceFault = ResultVerdict::deviceFaultOf (result);

        listeners.call ([&] (Listener& l) { l.seriesEnded (single); });
        return;
    }

    if (mode == Mode::matrix)
    {
        listeners.call ([this] (Listener& l) { l.matrixUpdated (matrix); });

        // Moves to the next output's row; -1 leaves no output chosen to play.
        if (anotherRun)
            engine.setPlayedOutput (++matrixOutput);
        else
            engine.setPlayedOutput (-1);
    }

    if (anotherRun)
    {
        // The next run starts once every listener is done with this result.
        triggerAsyncUpdate();
        return;
    }

    // A requested stop is named before a device fault when both apply.
    const auto ending = series.isStopRequested() ? SeriesSummary::Ending::stoppedByUser
                      : series.endedByDevice()   ? SeriesSummary::Ending::endedByDevice
                                                 : SeriesSummary::Ending::completed;
    // alertAfter() gives a single measurement its own alert and a finished series its summary.
    auto summary = seriesSummary (ending, series.alertAfter (result));
    if (mode == Mode::matrix)
    {
        // The matrix line replaces the series line: four outputs by two inputs, stopped after two,
        // reads "Matrix of 4 outputs by 2 inputs (ended after 2)", then any notes from the matrix.
        summary.line = "Matrix of " + juce::String (matrix.getOutputNames().size()) + " outputs by " + juce::String (matrix.getInputNames().size())
                     + " inputs" + (series.getNumDone() < series.getLength() ? " (ended after " + juce::String (series.getNumDone()) + ")" : juce::String())
                     + (matrix.notes().isEmpty() ? juce::String() : ": " + matrix.notes().joinIntoString ("; "));
    }
    end (std::move (summary));
}

void MeasurementSession::handleAsyncUpdate()
{
    // An update still pending after the session ended or changed mode does nothing.
    if ((mode != Mode::series && mode != Mode::matrix) || ! series.isRunning())
        return;

    // A stop taken between two measurements, or a device that went away meanwhile, ends it.
    if (series.isStopRequested() || whyMeasuringIsUnavailable().isNotEmpty())
    {
        const auto ending = series.isStopRequested() ? SeriesSummary::Ending::stoppedByUser : SeriesSummary::Ending::deviceUnavailable;
        // Ended before summing up, so the summary sees a series no longer running.
        series.end();
        end (seriesSummary (ending, series.summaryAlert()));
        return;
    }

    startRun();
}

// The mode falls to idle before the listeners are told, so a listener may start a new series from
// seriesEnded.
void MeasurementSession::end (SeriesSummary summary)
{
    if (mode == Mode::matrix)
        engine.setPlayedOutput (-1);

    mode = Mode::idle;
    // No monitor run stays due after the end.
    stopTimer();

    if (summary.line.isNotEmpty())
        MeasurementLog::write (summary.line);

    listeners.call ([&] (Listener& l) { l.seriesEnded (summary); });
}

//==============================================================================
bool MeasurementSession::seriesWantsAnotherRun (const RtlResult& result)
{
    return series.add (result);
}

SeriesSummary MeasurementSession::seriesSummary (SeriesSummary::Ending ending, std::optional<ResultAlert> alert) const
{
    SeriesSummary summary;
    summary.ending = ending;
    summary.length = series.getLength();
    summary.numDone = series.getNumDone();
    summary.alert = std::move (alert);
    summary.line = series.summaryLine();
    summary.statistics = series.statistics();

    // The fault named is the last result's, the one that ended the series.
    if (ending == SeriesSummary::Ending::endedByDevice && ! series.getResults().empty())
        summary.deviceFault = ResultVerdict::deviceFaultOf (series.getResults().back());

    return summary;
}

//==============================================================================
void MeasurementSession::monitorAfter (const RtlResult&)
{
    // Runs keep to the grid of the first one's start, so that a slow run does not shift the
    // rest; one that overran its interval is followed at once.
    const auto dueMs = monitorStartMs + runsStarted * monitorSettings.intervalSeconds * 1000.0;
    // runsStarted already counts the run just finished, so the next run is due one interval later
    // per run: with a 10 s interval, after two runs it is due at 20000 ms. A run finished at 23000
    // ms gives a negative wait, and the 1 ms floor starts the next at once.
    const auto waitMs = dueMs - juce::Time::getMillisecondCounterHiRes();
    startTimer (juce::jmax (1, (int) std::ceil (waitMs)));
}

void MeasurementSession::timerCallback()
{
    // One shot per slot: monitorAfter() starts the timer again after each result.
    stopTimer();

    // A callback left over after the end or a mode change does nothing.
    if (mode != Mode::monitor || ! series.isRunning())
        return;

    if (series.isStopRequested())
    {
        series.end();
        end (monitorSummary (SeriesSummary::Ending::stoppedByUser));
        return;
    }

    // A device that went away ends a monitor that keeps it open; one that reopens it tries.
    if (! monitorSettings.reopenBeforeEachRun && whyMeasuringIsUnavailable().isNotEmpty())
    {
        // Ended before summing up, so no further run is started.
        series.end();
        end (monitorSummary (SeriesSummary::Ending::deviceUnavailable));
        return;
    }

    startMonitorRun();
}

void MeasurementSession::startMonitorRun()
{
    // The first run uses the device as it was opened at the start; reopening starts from the
    // second run.
    const auto reopen = monitorSettings.reopenBeforeEachRun && runsStarted > 0;

    juce::String reopenError;
    if (reopen)
    {
        // The set-up taken when the monitor started, not the manager's last one: a failed open
        // makes the manager forget its devices, and a server back after a restart must be found.
        deviceManager.closeAudioDevice();
        // The false argument leaves the set-up marked as not chosen by the user; the returned text
        // is empty when the open succeeded.
        reopenError = deviceManager.setAudioDeviceSetup (monitorDeviceSetup, false);
    }

    // Taken before the increment: monitorRunSeconds() treats a count of zero as the first run, at
    // time 0.
    runSeconds = monitorRunSeconds();
    ++runsStarted;
    const auto planned = monitorSettings.plannedRuns();

    if (reopen)
    {
        if (auto why = whyMeasuringIsUnavailable(); why.isNotEmpty() || reopenError.isNotEmpty())
        {
            // Only the first line of the open error is kept as the reason, in place of the device
            // check's.
            if (reopenError.isNotEmpty())
                why = reopenError.upToFirstOccurrenceOf ("\n", false, false);
            // The run fails like a measurement on a failing device, and the monitor carries on.
            listeners.call ([&] (Listener& l) { l.runStarted (runsStarted, planned); });
            // The failed result goes through measurementFinished() like any other, so it is
            // stored, counted and followed by the next slot.
            auto failed = engine.createResult();
            failed.deviceError = true;
            failed.notes = "The device could not be reopened: " + why;
            measurementFinished (failed, {});
            return;
        }
    }

    engine.startMeasurement();
    // As in startRun(), the engine starts before the listeners hear of the run.
    listeners.call ([&] (Listener& l) { l.runStarted (runsStarted, planned); });
}

double MeasurementSession::monitorRunSeconds()
{
    const auto nowMs = juce::Time::getMillisecondCounterHiRes();
    const auto stream = engine.getStreamPosition();
    auto seconds = 0.0;

    if (runsStarted > 0)
    {
        // The same stream, its sample count not gone back and its rate the same and positive:
        // 96000 samples more at 48000 Hz add 2.0 s. Anything else falls back to the wall clock's
        // gap.
        const auto sameStream = stream.stream == lastRunStream.stream && stream.samples >= lastRunStream.samples
                             && stream.sampleRateHz == lastRunStream.sampleRateHz && stream.sampleRateHz > 0.0;
        seconds = runSeconds + (sameStream ? (double) (stream.samples - lastRunStream.samples) / stream.sampleRateHz : (nowMs - lastRunWallMs) / 1000.0);
    }

    // Remembered so that the next run measures its time from this one's start.
    lastRunStream = stream;
    lastRunWallMs = nowMs;
    return seconds;
}

SeriesSummary MeasurementSession::monitorSummary (SeriesSummary::Ending ending) const
{
    SeriesSummary summary;
    summary.ending = ending;
    // A monitor without planned runs reports the runs done as its length.
    summary.length = monitorSettings.plannedRuns() > 0 ? monitorSettings.plannedRuns() : series.getNumDone();
    summary.numDone = series.getNumDone();
    summary.alert = series.summaryAlert();
    summary.statistics = series.statistics();

    // The interval is shown to one decimal, so 2.5 reads " every 2.5 s".
    const auto every = " every " + juce::String (monitorSettings.intervalSeconds, 1) + " s"
                     + (monitorSettings.reopenBeforeEachRun ? ", reopened before each run" : "");
    summary.line = (ending == SeriesSummary::Ending::stoppedByUser   ? "Monitor stopped"
                    : ending == SeriesSummary::Ending::completed     ? "Monitor"
                    : ending == SeriesSummary::Ending::endedByDevice ? "Monitor ended by the device"
                                                                     : "Monitor ended: the device went away")
                 + every + ": " + monitorAnalysis.summaryText();

    // As for a series, the fault named is that of the last result.
    if (ending == SeriesSummary::Ending::endedByDevice && ! series.getResults().empty())
        summary.deviceFault = ResultVerdict::deviceFaultOf (series.getResults().back());

    return summary;
}
