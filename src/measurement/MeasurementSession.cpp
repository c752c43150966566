#include "measurement/MeasurementSession.h"

#include "measurement/MeasurementLog.h"
#include "results/ResultsLog.h"

MeasurementSession::MeasurementSession (SweepTester& engineToUse, juce::AudioDeviceManager& deviceManagerToUse, ResultsLog* resultsToUse)
    : engine (engineToUse), deviceManager (deviceManagerToUse), results (resultsToUse)
{
    engine.addListener (this);
}

MeasurementSession::~MeasurementSession()
{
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

    if (noInput && noOutput)
        return TRANS ("Tick at least one output channel and one input channel in the device settings on the right to measure");

    if (noOutput)
        return TRANS ("Tick at least one output channel in the device settings on the right to measure");

    if (noInput)
        return TRANS ("Tick at least one input channel in the device settings on the right to measure");

    return {};
}

bool MeasurementSession::measure (int seriesLength)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isRunning() || whyMeasuringIsUnavailable().isNotEmpty())
        return false;

    series.begin (seriesLength);
    mode = Mode::series;
    startRun();
    return true;
}

void MeasurementSession::requestStop()
{
    if (mode == Mode::series)
        series.requestStop();
}

//==============================================================================
void MeasurementSession::startRun()
{
    engine.startMeasurement();
    listeners.call ([this] (Listener& l) { l.runStarted (series.getCurrentNumber(), series.getLength()); });
}

void MeasurementSession::measurementFinished (const RtlResult& result, std::shared_ptr<const CorrelationTrace> trace)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Stored first: whatever a listener does with it, the result is already in every file.
    if (results != nullptr)
        results->addResult (result);

    const auto asked = mode != Mode::idle;
    const auto anotherRun = asked && seriesWantsAnotherRun (result);

    listeners.call ([&] (Listener& l) { l.resultArrived (result, trace); });

    if (! asked)
    {
        // Not the session's measurement: told as a single one.
        SeriesSummary single;
        single.numDone = 1;
        single.alert = ResultAlert::forResult (result);
        single.statistics = SeriesStatistics::of ({ result });

        single.deviceFault = ResultVerdict::deviceFaultOf (result);

        listeners.call ([&] (Listener& l) { l.seriesEnded (single); });
        return;
    }

    if (anotherRun)
    {
        // The next run starts once every listener is done with this result.
        triggerAsyncUpdate();
        return;
    }

    const auto ending = series.isStopRequested() ? SeriesSummary::Ending::stoppedByUser
                      : series.endedByDevice()   ? SeriesSummary::Ending::endedByDevice
                                                 : SeriesSummary::Ending::completed;
    end (seriesSummary (ending, series.alertAfter (result)));
}

void MeasurementSession::handleAsyncUpdate()
{
    if (mode != Mode::series || ! series.isRunning())
        return;

    // A stop taken between two measurements, or a device that went away meanwhile, ends it.
    if (series.isStopRequested() || whyMeasuringIsUnavailable().isNotEmpty())
    {
        const auto ending = series.isStopRequested() ? SeriesSummary::Ending::stoppedByUser : SeriesSummary::Ending::deviceUnavailable;
        series.end();
        end (seriesSummary (ending, series.summaryAlert()));
        return;
    }

    startRun();
}

void MeasurementSession::end (SeriesSummary summary)
{
    mode = Mode::idle;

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

    if (ending == SeriesSummary::Ending::endedByDevice && ! series.getResults().empty())
        summary.deviceFault = ResultVerdict::deviceFaultOf (series.getResults().back());

    return summary;
}
