// A result's whole route without a window: the session starts the engine on the stand-in
// driver, stores every result in the table, the archive and the results file, counts it in its
// series, ends the series at its length, at a device fault or after a stop, and tells its
// listeners in that order.
#include "EngineTestRig.h"
#include "ResultTestTools.h"

#include "measurement/MeasurementSession.h"
#include "results/ResultsLog.h"
#include "results/csv/CsvText.h"

#include <gtest/gtest.h>

namespace
{
using From = TestAudioDevice::From;

/** Everything the session and the results tell, in order. */
struct Recorder : MeasurementSession::Listener, ResultsLog::Listener
{
    // Records the run number and the planned count, for example "started 2 of 3"; runsStarted
    // counts these entries.
    void runStarted (int number, int of) override { events.add ("started " + juce::String (number) + " of " + juce::String (of)); }

    // Results and traces are pushed together, so results[i] and traces[i] always belong to the
    // same arrival.
    void resultArrived (const RtlResult& result, std::shared_ptr<const CorrelationTrace> trace) override
    {
        events.add ("arrived");
        results.push_back (result);
        traces.push_back (trace);
    }

    void seriesEnded (const SeriesSummary& s) override
    {
        events.add ("ended");
        summaries.push_back (s);
    }

    // This comes from ResultsLog, not from the session, so the position of "stored" in events
    // shows whether the log had the result before the session's own listeners were told.
    void resultAdded (const RtlResult&) override { events.add ("stored"); }

    // Counts only the "started" entries; the fault tests poll this number to inject their fault
    // while the second measurement is under way.
    int runsStarted() const
    {
        int n = 0;
        for (auto& e : events)
            n += e.startsWith ("started") ? 1 : 0;
        return n;
    }

    juce::StringArray events;
    std::vector<RtlResult> results;
    std::vector<std::shared_ptr<const CorrelationTrace>> traces;
    std::vector<SeriesSummary> summaries;
};

// Members are declared in the order they are built: results takes its paths from home, and session
// takes the rig's engine and manager plus a pointer to results, so home, rig and results must
// exist before session.
class MeasurementSessionTest : public testing::Test
{
protected:
    MeasurementSessionTest()
    {
        // Every test here measures this 300-sample loop, which is why the results expect
        // latencySamples to be 300.
        rig.setLoopback (300);
        results.addListener (&recorder);
        session.addListener (&recorder);
    }

    ~MeasurementSessionTest() override
    {
        // Listeners are removed in the destructor body, which runs before any member is destroyed,
        // so neither the session nor the log is left holding a pointer to a destroyed recorder.
        session.removeListener (&recorder);
        results.removeListener (&recorder);
    }

    /** Starts a series and waits for its end. */
    bool measureSeries (int length, int timeoutMs = 30000)
    {
        // Counting summaries beforehand means a summary left from an earlier series cannot end the
        // wait; if measure refuses to start, no wait happens and false is returned.
        const auto before = recorder.summaries.size();
        if (! session.measure (length))
            return false;
        return pumpMessagesUntil ([&] { return recorder.summaries.size() > before; }, timeoutMs);
    }

    // Both files sit in the temporary home directory, so the tests read back only what these
    // sessions wrote there.
    juce::File archiveFile() const { return home.getHome().getChildFile ("archive.xml"); }
    juce::File resultsFile() const { return home.getHome().getChildFile ("results.txt"); }

    TemporaryHome home;
    EngineTestRig rig;
    ResultsLog results { archiveFile(), resultsFile() };
    MeasurementSession session { *rig.engine, rig.manager, &results };
    Recorder recorder;
};
} // namespace

TEST_F (MeasurementSessionTest, AResultLandsInTheTableTheArchiveAndTheResultsFileBeforeAnyoneIsTold)
{
    ASSERT_TRUE (measureSeries (1));

    // The order checked here: the run starts, the log stores the result, the session's listeners
    // hear of it, and then the series ends.
    EXPECT_EQ (recorder.events, juce::StringArray ({ "started 1 of 1", "stored", "arrived", "ended" }));
    ASSERT_EQ (recorder.results.size(), 1u);
    const auto& result = recorder.results[0];
    EXPECT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, 300);
    EXPECT_NE (recorder.traces[0], nullptr) << "the correlation comes with the result";

    // The table, the archive as it reads back, and the results file's last line.
    ASSERT_EQ (results.getTableData().getNumResults(), 1);
    EXPECT_EQ (results.getTableData().getResult (0)->latencySamples, 300);

    const auto archived = readStoredResults (archiveFile());
    ASSERT_EQ (archived.size(), 1u);
    expectSameResult (result, archived[0]);

    juce::StringArray lines;
    // trimEnd drops the trailing line break, so the last two entries are the header and this
    // result's line.
    lines.addLines (resultsFile().loadFileAsString().trimEnd());
    // The results file is expected to hold a header line directly above the line for this result.
    EXPECT_EQ (lines[lines.size() - 2], CsvText::header (createResultColumnCatalogue()));
    EXPECT_EQ (lines[lines.size() - 1], CsvText::line (createResultColumnCatalogue(), result));

    // A single measurement that went well: nothing to tell, no series line.
    const auto& summary = recorder.summaries[0];
    EXPECT_EQ (summary.ending, SeriesSummary::Ending::completed);
    EXPECT_EQ (summary.numDone, 1);
    EXPECT_FALSE (summary.alert.has_value());
    EXPECT_TRUE (summary.line.isEmpty());
    EXPECT_FALSE (session.isRunning());
}

TEST_F (MeasurementSessionTest, ASeriesRunsItsLengthAndWritesItsSpreadToTheMeasurementLog)
{
    ASSERT_TRUE (measureSeries (3));

    EXPECT_EQ (recorder.runsStarted(), 3);
    // Each run gives its own started, stored and arrived entries, and there is a single "ended"
    // after the third.
    EXPECT_EQ (recorder.events, juce::StringArray ({ "started 1 of 3", "stored", "arrived", "started 2 of 3", "stored", "arrived",
                                                     "started 3 of 3", "stored", "arrived", "ended" }));
    EXPECT_EQ (results.getTableData().getNumResults(), 3);
    EXPECT_EQ (readStoredResults (archiveFile()).size(), 3u);

    const auto& summary = recorder.summaries.back();
    EXPECT_EQ (summary.ending, SeriesSummary::Ending::completed);
    EXPECT_EQ (summary.statistics.numValid, 3);
    // The loop has a fixed 300-sample delay, so the minimum and maximum are both 300.
    EXPECT_EQ (summary.statistics.samples.minimum, 300.0);
    EXPECT_EQ (summary.statistics.samples.maximum, 300.0);
    EXPECT_TRUE (summary.whyEndedEarly().isEmpty());
    // The line is "Series of 3: ", then the count text, the samples text and the milliseconds
    // text, joined by "; ".
    EXPECT_EQ (summary.line, "Series of 3: 3 of 3 valid; " + summary.statistics.samplesText() + "; " + summary.statistics.millisecondsText());
    // The same line reaches the rig's log behind the "RTL Measurement: " prefix.
    EXPECT_TRUE (rig.log.getLines().contains ("RTL Measurement: " + summary.line));
}

// One device fault per case: how to inject it into the driver type, the failure the second result
// must carry, and the title the summary must give.
struct FaultCase
{
    const char* name;
    std::function<bool (TestAudioDeviceType&)> inject;
    ResultVerdict::Failure fault;
    const char* title;
};

// gtest prints a parameter through this operator, so failure messages name the case instead of
// dumping its bytes.
std::ostream& operator<< (std::ostream& os, const FaultCase& c) { return os << c.name; }

class SessionDeviceFault : public MeasurementSessionTest,
                           public testing::WithParamInterface<FaultCase>
{
};

TEST_P (SessionDeviceFault, EndsTheSeriesAtOnceAndSaysWhy)
{
    const auto& c = GetParam();
    ASSERT_TRUE (session.measure (10));

    // The fault strikes the second measurement, while it records.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.runsStarted() == 2; }, 20000));
    // inject returns false if the driver type refused the fault, and the test stops there.
    ASSERT_TRUE (c.inject (*rig.type));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! recorder.summaries.empty(); }, 20000));

    EXPECT_EQ (recorder.runsStarted(), 2) << "no measurement after the fault";
    ASSERT_EQ (recorder.results.size(), 2u);
    // deviceFaultOf reads the fault back from the stored result, so each case checks that its own
    // fault reached the result.
    EXPECT_EQ (ResultVerdict::deviceFaultOf (recorder.results[1]), c.fault);
    EXPECT_EQ (readStoredResults (archiveFile()).size(), 2u) << "the faulty result is stored too";

    const auto& summary = recorder.summaries[0];
    EXPECT_EQ (summary.ending, SeriesSummary::Ending::endedByDevice);
    EXPECT_EQ (summary.numDone, 2);
    EXPECT_EQ (summary.deviceFault, c.fault);
    EXPECT_EQ (summary.whyEndedEarly(), juce::String (c.title));
    ASSERT_TRUE (summary.alert.has_value());
    // The title joins where the series stopped with the description of the fault.
    EXPECT_EQ (summary.alert->title, "Series ended after measurement 2 of 10: " + juce::String (c.title));
    EXPECT_TRUE (summary.line.startsWith ("Series ended by the device after 2 of 10: ")) << summary.line;
    EXPECT_FALSE (session.isRunning());
}

// The error text passed to injectError does not appear in the expected title; every error case
// shares the same fixed description.
const FaultCase faultCases[] = {
    { "stop", [] (TestAudioDeviceType& type) { return type.injectStop(); }, ResultVerdict::Failure::deviceStopped, "Device was stopped during test" },
    { "restart", [] (TestAudioDeviceType& type) { return type.injectRestart(); }, ResultVerdict::Failure::deviceRestarted, "Device was restarted during test" },
    { "error", [] (TestAudioDeviceType& type) { return type.injectError ("Sample clock lost"); }, ResultVerdict::Failure::deviceError, "Device error occurred during test" },
};

// The name generator appends each case's name to the instantiated test, for example "/stop", so a
// failing fault can be seen in the test list.
INSTANTIATE_TEST_SUITE_P (Faults, SessionDeviceFault, testing::ValuesIn (faultCases),
                          [] (const testing::TestParamInfo<FaultCase>& faultInfo) { return std::string (faultInfo.param.name); });

TEST_F (MeasurementSessionTest, AStopEndsTheSeriesAfterTheMeasurementUnderWay)
{
    ASSERT_TRUE (session.measure (20));
    ASSERT_TRUE (session.isRunning());
    // A second measure while a series runs returns false and leaves the running series unchanged.
    EXPECT_FALSE (session.measure (3)) << "one series at a time";

    // The stop arrives during the first measurement, so that one finishes and no second run
    // starts: runsStarted and numDone both stay at 1.
    session.requestStop();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! recorder.summaries.empty(); }, 20000));

    EXPECT_EQ (recorder.runsStarted(), 1);
    const auto& summary = recorder.summaries[0];
    EXPECT_EQ (summary.ending, SeriesSummary::Ending::stoppedByUser);
    EXPECT_EQ (summary.numDone, 1);
    EXPECT_TRUE (summary.line.startsWith ("Series stopped after 1 of 20: ")) << summary.line;
    EXPECT_FALSE (summary.alert.has_value());
}

TEST_F (MeasurementSessionTest, NothingStartsWithoutAnOpenDeviceWithAnInputAndAnOutput)
{
    // With no device open, whyMeasuringIsUnavailable gives a reason, measure refuses, the engine
    // is not started and no listener hears anything.
    rig.manager.closeAudioDevice();
    EXPECT_EQ (session.whyMeasuringIsUnavailable(), "No audio device is open: choose one in the device settings on the right");
    EXPECT_FALSE (session.measure (1));
    EXPECT_FALSE (session.isRunning());
    EXPECT_FALSE (rig.engine->isMeasuring());
    EXPECT_TRUE (recorder.events.isEmpty());
}

TEST_F (MeasurementSessionTest, AResultTheSessionDidNotAskForIsStoredAndToldAsASingleMeasurement)
{
    // A copy of validResult with only its validity cleared, which the session then reports as an
    // undetected signal.
    auto failed = validResult();
    failed.validMeasurement = false;
    // Calling measurementFinished directly, with no series started, still stores the result and
    // ends a one-measurement series; no "started" entry appears because no run was begun.
    session.measurementFinished (failed, nullptr);

    EXPECT_EQ (recorder.events, juce::StringArray ({ "stored", "arrived", "ended" }));
    ASSERT_TRUE (recorder.summaries[0].alert.has_value());
    EXPECT_EQ (recorder.summaries[0].alert->title, "Couldn't reliably detect test signal");
    EXPECT_EQ (results.getTableData().getNumResults(), 1);
}
