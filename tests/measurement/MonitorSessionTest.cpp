// A monitor without a window, on the stand-in driver with the simulated loop as its cable: runs
// every interval, each stored like any result; a clock drift measured to within 2 ppm on the
// device's own clock (the stand-in runs eight times faster than real time, so a minute of the
// loop takes eight seconds); a jump in the middle found with its size and time; a stop between
// two runs; reopening the device before each run; settings it refuses.
#include "EngineTestRig.h"
#include "TemporaryHome.h"

#include "measurement/MeasurementSession.h"
#include "results/ResultsLog.h"

#include <gtest/gtest.h>

namespace
{
// onResult is called with the number of results so far, inside resultArrived, so a test can change
// the loop or the driver settings between one run and the next.
struct MonitorRecorder : MeasurementSession::Listener
{
    void runStarted (int number, int of) override { events.add ("started " + juce::String (number) + " of " + juce::String (of)); }

    void resultArrived (const RtlResult& result, std::shared_ptr<const CorrelationTrace>) override
    {
        results.push_back (result);
        // onResult is optional; most tests leave it empty.
        if (onResult)
            onResult ((int) results.size());
    }

    // Keeps the run count the analysis holds at each update; a monitor of nine runs is expected to
    // give 1 through 9 in order.
    void monitorUpdated (const MonitorAnalysis& analysis) override { updates.push_back (analysis.getNumRuns()); }
    void seriesEnded (const SeriesSummary& s) override { summaries.push_back (s); }

    std::function<void (int)> onResult;
    juce::StringArray events;
    std::vector<RtlResult> results;
    std::vector<int> updates;
    std::vector<SeriesSummary> summaries;
};

// Each test chooses its own loop; the engine runs at eight times real time, so a monitor covers
// long device time in a short test.
class MonitorSession : public testing::Test
{
protected:
    MonitorSession() { session.addListener (&recorder); }
    ~MonitorSession() override { session.removeListener (&recorder); }

    // Reported input and output latencies are zero here; the two-device test sets them to 400 each
    // instead.
    static EngineTestRig::Options eightTimesRealTime()
    {
        EngineTestRig::Options o;
        o.speed = 8.0;
        o.sampleRate = 48000.0;
        o.inputLatency = o.outputLatency = 0;
        return o;
    }

    /** The simulated loop from the first output into every input, new from its sample 0. */
    void setSimulatedLoop (double delaySamples, double driftPpm)
    {
        TestLoopback loop;
        loop.enabled = true;
        loop.simulated = true;
        loop.simulation.sampleRate = 48000.0;
        loop.simulation.delaySamples = delaySamples;
        loop.simulation.driftPpm = driftPpm;
        loop.simulation.noiseDb = -90.0;
        // Ten minutes at 48 kHz, 28,800,000 samples; the int64 cast makes the product 64-bit.
        loop.simulationLength = (juce::int64) 48000 * 600;
        rig.type->setLoopback (loop);
    }

    bool runMonitor (const MonitorSettings& settings, int timeoutMs = 60000)
    {
        if (! session.monitor (settings))
            return false;
        return pumpMessagesUntil ([&] { return ! recorder.summaries.empty(); }, timeoutMs);
    }

    TemporaryHome home;
    EngineTestRig rig { eightTimesRealTime() };
    ResultsLog results { home.getHome().getChildFile ("archive.xml"), home.getHome().getChildFile ("results.txt") };
    MeasurementSession session { *rig.engine, rig.manager, &results };
    MonitorRecorder recorder;
};
} // namespace

TEST_F (MonitorSession, AClockDriftOf20PpmIsMeasuredWithin2PpmOverAMinuteOfTheLoop)
{
    // 20 ppm at 48 kHz moves the delay by 0.96 samples per second of device time.
    setSimulatedLoop (1000.3, 20.0);

    MonitorSettings settings;
    settings.intervalSeconds = 1.0;
    settings.durationSeconds = 9.0; // nine runs about eight seconds apart on the device's clock
    ASSERT_TRUE (runMonitor (settings));

    ASSERT_EQ (recorder.summaries.size(), 1u);
    const auto& summary = recorder.summaries[0];
    EXPECT_EQ (summary.ending, SeriesSummary::Ending::completed);
    EXPECT_EQ (summary.numDone, 9);
    EXPECT_EQ (recorder.events[0], "started 1 of 9");
    // The monitor listener is told once per run, each time with one more run in the analysis.
    EXPECT_EQ (recorder.updates, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ (results.getTableData().getNumResults(), 9) << "every run is stored like any result";

    const auto& monitor = session.getMonitor();
    ASSERT_EQ (monitor.getNumRuns(), 9);
    EXPECT_EQ (monitor.getSpread().numValid, 9);
    // Nine runs about eight device seconds apart span about 64 s, well above the 40 s that
    // wall-clock times could not reach.
    const auto span = monitor.getPoints().back().seconds - monitor.getPoints().front().seconds;
    EXPECT_GT (span, 40.0) << "the runs' times are on the device's clock";

    const auto& drift = monitor.getDrift();
    ASSERT_TRUE (drift.known);
    EXPECT_NEAR (drift.ppm, 20.0, 2.0) << monitor.summaryText();
    EXPECT_TRUE (drift.isMeasurable());
    EXPECT_TRUE (monitor.getJumps().empty()) << monitor.summaryText();
    // The spread must match the drift over the span: for example a 64-second span at 0.96 samples
    // per second gives about 61.4 samples, with 0.2 allowed either way.
    EXPECT_NEAR (monitor.getSpread().max - monitor.getSpread().min, 20.0e-6 * 48000.0 * span, 0.2);

    std::cout << "drift over " << span << " s: " << monitor.summaryText() << std::endl;
    // The summary line starts with the interval and the run counts, here "Monitor every 1.0 s: 9
    // runs, 9 valid; ".
    EXPECT_TRUE (summary.line.startsWith ("Monitor every 1.0 s: 9 runs, 9 valid; ")) << summary.line;
    EXPECT_TRUE (rig.log.getLines().contains ("RTL Measurement: " + summary.line));
}

TEST_F (MonitorSession, AJumpInTheMiddleIsFoundWithItsSizeAndTime)
{
    setSimulatedLoop (1000.3, 0.0);
    // After the fourth result the loop delay moves from 1000.3 to 1001.1 samples, a step of 0.8
    // that the fifth run is the first to see.
    recorder.onResult = [this] (int count) {
        if (count == 4)
            setSimulatedLoop (1001.1, 0.0); // before the fifth run
    };

    MonitorSettings settings;
    settings.intervalSeconds = 1.0;
    settings.durationSeconds = 8.0;
    ASSERT_TRUE (runMonitor (settings));

    const auto& monitor = session.getMonitor();
    ASSERT_EQ (monitor.getNumRuns(), 8);
    EXPECT_EQ (monitor.getSpread().numValid, 8);
    ASSERT_EQ (monitor.getJumps().size(), 1u) << monitor.summaryText();
    const auto& jump = monitor.getJumps()[0];
    EXPECT_EQ (jump.run, 5);
    EXPECT_NEAR (jump.sizeSamples, 0.8, 0.05);
    // The jump carries the time of the first run after the step, which is point index 4.
    EXPECT_DOUBLE_EQ (jump.seconds, monitor.getPoints()[4].seconds);
    EXPECT_GT (jump.seconds, 0.0);
    EXPECT_TRUE (monitor.getDrift().known);
    // The steady runs before and after the step keep the fitted drift under 1 ppm.
    EXPECT_LT (std::abs (monitor.getDrift().ppm), 1.0) << "the jump does not pass for drift: " << monitor.summaryText();
    EXPECT_TRUE (recorder.summaries[0].line.contains ("1 jump: +0.8")) << recorder.summaries[0].line;
}

TEST_F (MonitorSession, AStopBetweenTwoRunsEndsItAtOnceAndReopeningStartsEachRunOnAFreshStream)
{
    // A fixed 300-sample loop, so every successful run here measures 300.
    rig.setLoopback (300);

    // Until stopped, once every ten seconds: the stop comes while it waits.
    recorder.onResult = [this] (int count) {
        // The stop is posted rather than called inside resultArrived, so it lands after the first
        // run's notifications, while the monitor waits out its ten-second interval.
        if (count == 1)
            juce::MessageManager::callAsync ([this] { session.requestStop(); });
    };

    MonitorSettings settings;
    settings.intervalSeconds = 10.0;
    ASSERT_TRUE (session.monitor (settings));
    EXPECT_TRUE (session.isMonitoring());
    // measure is refused while the monitor runs, just as a second series would be.
    EXPECT_FALSE (session.measure (1)) << "one thing at a time";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! recorder.summaries.empty(); }, 30000));
    EXPECT_EQ (recorder.summaries[0].ending, SeriesSummary::Ending::stoppedByUser);
    EXPECT_EQ (session.getMonitor().getNumRuns(), 1);
    // With no duration set, the monitor plans no count, so the runs are announced as "of 0".
    EXPECT_EQ (recorder.events[0], "started 1 of 0") << "no planned count until stopped";
    EXPECT_FALSE (session.isRunning());

    // Reopened before each run: each on a new stream, the times on the wall clock.
    recorder = {};
    settings.intervalSeconds = 1.0;
    settings.durationSeconds = 3.0;
    settings.reopenBeforeEachRun = true;
    // Three runs with reopening are expected to advance the stream number by two.
    const auto streamBefore = rig.engine->getStreamPosition().stream;
    ASSERT_TRUE (runMonitor (settings));
    EXPECT_EQ (recorder.summaries[0].ending, SeriesSummary::Ending::completed);
    ASSERT_EQ (recorder.results.size(), 3u);
    for (const auto& r : recorder.results)
        EXPECT_EQ (r.latencySamples, 300);
    EXPECT_EQ (rig.engine->getStreamPosition().stream, streamBefore + 2);
    // The third run's time is about 2 s, on the wall clock, not about 16 s on the
    // eight-times-faster device clock.
    EXPECT_NEAR (session.getMonitor().getPoints()[2].seconds, 2.0, 0.5);
    EXPECT_TRUE (recorder.summaries[0].line.startsWith ("Monitor every 1.0 s, reopened before each run: 3 runs, 3 valid"))
        << recorder.summaries[0].line;
}

// Intervals from 1 to 600 s are accepted; a duration of 0 plans no runs, and otherwise the planned
// runs round up, for example 25 s at 10 s gives 3 and 3 s at 7 s gives 1; NaN and negative values
// are refused.
TEST (MonitorSettings, IntervalsFromASecondToTenMinutesAndRunsInADuration)
{
    struct Case
    {
        double interval, duration;
        bool ok;
        int runs;
    };
    const Case cases[] = {
        { 1.0, 60.0, true, 60 },
        { 600.0, 0.0, true, 0 },
        { 10.0, 25.0, true, 3 },
        { 7.0, 3.0, true, 1 },
        { 0.5, 60.0, false, 0 },
        { 601.0, 60.0, false, 0 },
        { 1.0, -1.0, false, 0 },
        { std::nan (""), 1.0, false, 0 },
    };

    for (const auto& c : cases)
    {
        MonitorSettings s;
        s.intervalSeconds = c.interval;
        s.durationSeconds = c.duration;
        // An empty problem() text means the settings are accepted; plannedRuns is checked only
        // then.
        EXPECT_EQ (s.problem().isEmpty(), c.ok) << c.interval << " " << c.duration;
        if (c.ok)
        {
            EXPECT_EQ (s.plannedRuns(), c.runs) << c.interval << " " << c.duration;
        }
    }
}

TEST (MonitorSessionOnTwoDevices, TheSeparateClocksAreNamedAndADriftMeasuredBetweenThemMakesTheResultsSuspect)
{
    TemporaryHome home;
    EngineTestRig::Options options;
    options.speed = 8.0;
    options.inputLatency = options.outputLatency = 400; // the loop's 800.6 samples, as reported
    options.settings.deviceNames = { "Player", "Recorder" };
    options.settings.separateInputsAndOutputs = true;
    EngineTestRig rig (options);

    const juce::String note = "the input and output are different devices; their clocks can drift apart: use Monitor to see how fast";
    // In the default setup input and output are one device, so there is no note.
    EXPECT_TRUE (MeasurementSession::separateClocksNote (rig.manager).isEmpty()) << "one device, one clock";

    auto setup = rig.manager.getAudioDeviceSetup();
    setup.inputDeviceName = "Recorder";
    setup.outputDeviceName = "Player";
    // setAudioDeviceSetup returns an error text, and an empty one means the separate recorder and
    // player were accepted.
    ASSERT_TRUE (rig.manager.setAudioDeviceSetup (setup, true).isEmpty());
    pumpMessages (1);
    EXPECT_EQ (MeasurementSession::separateClocksNote (rig.manager), note);

    TestLoopback loop;
    loop.enabled = loop.simulated = true;
    // A loop of 800.6 samples drifting at 30 ppm, which the monitor must measure to within 2 ppm.
    loop.simulation.delaySamples = 800.6;
    loop.simulation.driftPpm = 30.0;
    loop.simulation.noiseDb = -90.0;
    loop.simulationLength = (juce::int64) 48000 * 600;
    rig.type->setLoopback (loop);

    ResultsLog results { home.getHome().getChildFile ("archive.xml"), home.getHome().getChildFile ("results.txt") };
    MeasurementSession session { *rig.engine, rig.manager, &results };
    MonitorRecorder recorder;
    session.addListener (&recorder);

    MonitorSettings settings;
    settings.intervalSeconds = 1.0;
    settings.durationSeconds = 5.0;
    ASSERT_TRUE (session.monitor (settings));
    // The note is checked right after monitor returns, before any message is pumped, so it must be
    // logged at the start.
    EXPECT_TRUE (rig.log.getLines().contains ("RTL Measurement: Note: " + note)) << "said before the first run";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! recorder.summaries.empty(); }, 60000));
    session.removeListener (&recorder);

    ASSERT_EQ (recorder.results.size(), 5u);
    EXPECT_NEAR (session.getMonitor().getDrift().ppm, 30.0, 2.0) << session.getMonitor().summaryText();

    // Every result names the two clocks; from the third on, the drift is known and measurable.
    for (size_t i = 0; i < recorder.results.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& r = recorder.results[i];
        EXPECT_TRUE (r.validMeasurement);
        EXPECT_TRUE (r.notes.startsWith (note)) << r.notes;
        // Results 0 and 1 are not flagged, and results 2 to 4 are flagged for clock drift.
        const auto flagged = i >= 2;
        EXPECT_EQ (r.suspectResult, flagged);
        EXPECT_EQ (r.suspectReasons.contains (ResultVerdict::Suspicion::clockDrift), flagged);
        if (flagged)
        {
            // The text after this phrase starts with the measured drift, so getDoubleValue reads
            // the number in ppm.
            const auto said = r.notes.fromFirstOccurrenceOf ("; the monitor measures a drift of ", false, false);
            EXPECT_NEAR (said.getDoubleValue(), 30.0, 2.0) << r.notes;
            EXPECT_TRUE (said.contains (" ppm")) << r.notes;
            EXPECT_TRUE (ResultVerdict::suspicionTexts (r).contains (ResultVerdict::describe (ResultVerdict::Suspicion::clockDrift)));
        }
    }

    // As stored: the table holds the notes and the flags.
    ASSERT_EQ (results.getTableData().getNumResults(), 5);
    int suspect = 0;
    for (int row = 0; row < 5; ++row)
    {
        const auto* stored = results.getTableData().getResult (row);
        EXPECT_TRUE (stored->notes.startsWith (note)) << stored->notes;
        suspect += stored->suspectResult ? 1 : 0;
    }
    // The stored table keeps the flags: three of five, the runs from the third on.
    EXPECT_EQ (suspect, 3);
}

TEST_F (MonitorSession, WithReopeningADeviceThatCannotBeReopenedGivesFailedRunsAndTheMonitorCarriesOn)
{
    rig.setLoopback (300);

    // The device's open fails before runs 2 and 3 (a server that is restarting), then works again;
    // a stop during run 4 does not end the monitor either: the next run reopens the device.
    recorder.onResult = [this] (int count) {
        // Each result sets the open error for the next reopen: after results 1 and 2 the open
        // fails, after result 3 it works again.
        auto settings = rig.type->getSettings();
        settings.openError = count == 1 || count == 2 ? "the server is not running" : "";
        rig.type->setSettings (settings);
        if (count == 3)
            juce::MessageManager::callAsync ([this] {
                pumpMessagesUntil ([this] { return rig.engine->isMeasuring(); }, 5000);
                rig.type->injectStop();
            });
    };

    MonitorSettings settings;
    settings.intervalSeconds = 1.0;
    settings.durationSeconds = 6.0;
    settings.reopenBeforeEachRun = true;
    ASSERT_TRUE (runMonitor (settings));

    // All six planned runs produce a result even though three of them failed.
    ASSERT_EQ (recorder.results.size(), 6u);
    EXPECT_EQ (recorder.summaries[0].ending, SeriesSummary::Ending::completed);
    EXPECT_TRUE (recorder.results[0].validMeasurement);
    for (int i : { 1, 2 })
    {
        // A failed reopen gives a result with deviceError set, whose notes add the open error to
        // "The device could not be reopened: ".
        EXPECT_TRUE (recorder.results[(size_t) i].deviceError) << i;
        EXPECT_EQ (recorder.results[(size_t) i].notes, "The device could not be reopened: the server is not running") << i;
    }
    EXPECT_FALSE (recorder.results[3].validMeasurement) << "stopped during the run";
    EXPECT_TRUE (recorder.results[3].deviceStopped);
    EXPECT_TRUE (recorder.results[4].validMeasurement);
    EXPECT_TRUE (recorder.results[5].validMeasurement);
    // Only runs 1, 5 and 6 are valid, and the failed runs give no jumps.
    EXPECT_EQ (session.getMonitor().getSpread().numValid, 3);
    EXPECT_TRUE (session.getMonitor().getJumps().empty());
    EXPECT_EQ (results.getTableData().getNumResults(), 6) << "the failed runs are stored too";
}

TEST (MatrixSession, EveryOutputAgainstEveryInputShowsADifferenceOfThreeSamplesAndAnInvertedPair)
{
    // Output 1 loops into both inputs, into input 2 three samples later and inverted; output 2
    // loops nowhere.
    TemporaryHome home;
    // Input and output latencies of 150 each, with a 300-sample loop from output 1 only.
    EngineTestRig::Options options;
    options.inputLatency = options.outputLatency = 150;
    EngineTestRig rig (options);
    TestLoopback loop;
    loop.enabled = true;
    loop.delaySamples = 300;
    loop.sourceOutput = 0;
    // Input 2 hears the loop three samples later, and bit 1 of invertedInputs inverts input 2.
    loop.extraDelayOfInput = { 0, 3 };
    loop.invertedInputs.setBit (1);
    rig.type->setLoopback (loop);

    ResultsLog results { home.getHome().getChildFile ("archive.xml"), home.getHome().getChildFile ("results.txt") };
    MeasurementSession session { *rig.engine, rig.manager, &results };
    MonitorRecorder recorder;
    session.addListener (&recorder);
    // One run plays on each output in turn, and every input is measured against it.
    ASSERT_TRUE (session.measureMatrix());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! recorder.summaries.empty(); }, 30000));
    session.removeListener (&recorder);

    const auto& m = session.getMatrix();
    ASSERT_EQ (m.getOutputNames(), juce::StringArray ({ "Output 1", "Output 2" }));
    ASSERT_EQ (m.getInputNames(), juce::StringArray ({ "Input 1", "Input 2" }));
    EXPECT_TRUE (m.cell (0, 0).valid);
    EXPECT_TRUE (m.cell (0, 1).valid);
    EXPECT_NEAR (m.cell (0, 0).latencySamples, 300.0, 0.01);
    EXPECT_NEAR (m.cell (0, 1).latencySamples, 303.0, 0.01);
    EXPECT_FALSE (m.cell (0, 0).inverted);
    EXPECT_TRUE (m.cell (0, 1).inverted);
    EXPECT_FALSE (m.cell (1, 0).valid) << "output 2 loops nowhere";
    EXPECT_FALSE (m.cell (1, 1).valid);
    // Both inputs hear output 1 at equal level, so the first is chosen; output 2 loops nowhere and
    // has no best input.
    EXPECT_EQ (m.bestInput (0), std::optional<int> (0)) << "equal levels: the first";
    EXPECT_FALSE (m.bestInput (1).has_value());

    const auto notes = m.notes();
    ASSERT_EQ (notes.size(), 2) << notes.joinIntoString ("\n");
    // The two valid pairs, 303.00 minus 300.00, differ by 3.00 samples.
    EXPECT_EQ (notes[0], "The valid pairs differ by 3.00 samples (Output 1 -> Input 1: 300.00, Output 1 -> Input 2: 303.00)");
    EXPECT_EQ (notes[1], "Output 1 -> Input 2: polarity inverted");

    // Each output's run is a result in the log, named by its output.
    ASSERT_EQ (recorder.results.size(), 2u);
    EXPECT_TRUE (recorder.results[0].notes.startsWith ("Matrix: played on Output 1")) << recorder.results[0].notes;
    EXPECT_TRUE (recorder.results[1].notes.startsWith ("Matrix: played on Output 2")) << recorder.results[1].notes;
    EXPECT_TRUE (recorder.results[0].validMeasurement);
    EXPECT_FALSE (recorder.results[1].validMeasurement);
    EXPECT_EQ (results.getTableData().getNumResults(), 2);
    // -1 means no single output is chosen, so every output plays again.
    EXPECT_EQ (rig.engine->getPlayedOutput(), -1) << "every output plays again afterwards";
    EXPECT_TRUE (recorder.summaries[0].line.startsWith ("Matrix of 2 outputs by 2 inputs: The valid pairs differ by 3.00 samples"))
        << recorder.summaries[0].line;
    // Prints the matrix as a table to the test output.
    std::cout << m.table();
}
