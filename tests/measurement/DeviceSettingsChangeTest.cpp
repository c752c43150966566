// A buffer size or rate that changes while a measurement runs: on the stand-in driver, with and
// without the restart some drivers announce it with. The measurement is not valid and says what
// changed, keeps the settings it began with, and a series goes on with its next run on the new ones.
#include "EngineTestRig.h"

#include "measurement/MeasurementSession.h"

#include <gtest/gtest.h>

namespace
{
// One change injected mid-run. Zero in a field means that setting stays as it was. The name
// becomes the test's suffix, and the reason is the exact text expected from
// ResultVerdict::settingsChangeText and in the log.
struct ChangeCase
{
    const char* name;
    int newBufferSize;    // 0: unchanged
    double newSampleRate; // 0: unchanged
    bool restart;
    const char* reason;
};

std::ostream& operator<< (std::ostream& os, const ChangeCase& c) { return os << c.name; }

const ChangeCase changeCases[] = {
    { "bufferSizeWithoutAWord", 1024, 0.0, false, "the buffer size changed from 256 to 1024 during the measurement" },
    { "bufferSizeWithARestart", 64, 0.0, true, "the buffer size changed from 256 to 64 during the measurement" },
    { "sampleRateWithoutAWord", 0, 44100.0, false, "the sample rate changed from 48000 Hz to 44100 Hz during the measurement" },
    { "bothWithARestart", 512, 96000.0, true,
      "the buffer size changed from 256 to 512 and the sample rate changed from 48000 Hz to 96000 Hz during the measurement" },
};

// Counts runs as they start and keeps results and summaries in arrival order, so index 1 is always
// the second run.
struct Recorder : MeasurementSession::Listener
{
    void runStarted (int, int) override { ++runs; }
    void resultArrived (const RtlResult& result, std::shared_ptr<const CorrelationTrace>) override { results.push_back (result); }
    void seriesEnded (const SeriesSummary& s) override { summaries.push_back (s); }

    int runs = 0;
    std::vector<RtlResult> results;
    std::vector<SeriesSummary> summaries;
};

EngineTestRig::Options realTime()
{
    // In real time a measurement lasts half a second: the change lands well inside it.
    EngineTestRig::Options options;
    options.speed = 1.0;
    return options;
}

// Each test starts with a 300-sample loopback and the recorder listening; the recorder is detached
// again on destruction. The rig is declared before the session because the session is built from
// the rig's engine and manager.
class DeviceSettingsChange : public testing::TestWithParam<ChangeCase>
{
protected:
    DeviceSettingsChange()
    {
        rig.setLoopback (300);
        session.addListener (&recorder);
    }

    ~DeviceSettingsChange() override { session.removeListener (&recorder); }

    EngineTestRig rig { realTime() };
    MeasurementSession session { *rig.engine, rig.manager };
    Recorder recorder;
};
} // namespace

TEST_P (DeviceSettingsChange, MakesTheRunInvalidWithItsReasonAndTheSeriesGoesOn)
{
    const auto& c = GetParam();
    ASSERT_TRUE (session.measure (3));

    // The change strikes the second run while it records.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.runs == 2; }, 20000));
    auto* device = rig.type->getOpenDevice();
    const auto blocks = device->getNumBlocksProcessed();
    // More than four blocks after the second run began, with its result not in yet, the change
    // lands while that run records.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return device->getNumBlocksProcessed() > blocks + 4; }, 5000));
    ASSERT_EQ (recorder.results.size(), 1u) << "the second run is still recording";
    ASSERT_TRUE (rig.type->injectSettingsChange (c.newBufferSize, c.newSampleRate, c.restart));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! recorder.summaries.empty(); }, 30000));

    EXPECT_EQ (recorder.runs, 3) << "the series goes on after the change";
    ASSERT_EQ (recorder.results.size(), 3u);
    EXPECT_TRUE (recorder.results[0].validMeasurement);

    const auto& changed = recorder.results[1];
    EXPECT_EQ (ResultVerdict::failureOf (changed), ResultVerdict::Failure::settingsChanged);
    EXPECT_FALSE (changed.validMeasurement);
    EXPECT_EQ (changed.deviceRestarted, c.restart);
    // The invalid result keeps the settings it began with and records the new ones separately. A
    // zero in the changed-to fields matches a case that left that setting alone.
    EXPECT_EQ (changed.bufferSizeSamples, 256) << "the buffer size in force when it began";
    EXPECT_EQ (changed.sampleRateHz, 48000.0);
    EXPECT_EQ (changed.bufferSizeChangedToSamples, c.newBufferSize);
    EXPECT_EQ (changed.sampleRateChangedToHz, c.newSampleRate);
    EXPECT_EQ (ResultVerdict::settingsChangeText (changed), c.reason);
    EXPECT_TRUE (rig.log.getLines().contains ("RTL Measurement: RTL: " + juce::String (c.reason)));
    EXPECT_TRUE (rig.log.getLines().contains ("RTL Measurement: Result not valid: " + ResultVerdict::explain (changed)));

    // The next run measures with the new settings.
    const auto& next = recorder.results[2];
    EXPECT_TRUE (next.validMeasurement) << ResultVerdict::explain (next);
    EXPECT_FALSE (next.settingsChanged());
    // The third run picks up the new values. An unchanged setting stays at 256 samples or 48000
    // Hz.
    EXPECT_EQ (next.bufferSizeSamples, c.newBufferSize > 0 ? c.newBufferSize : 256);
    EXPECT_EQ (next.sampleRateHz, c.newSampleRate > 0.0 ? c.newSampleRate : 48000.0);

    const auto& summary = recorder.summaries[0];
    EXPECT_EQ (summary.ending, SeriesSummary::Ending::completed);
    EXPECT_EQ (summary.numDone, 3);
    // Of the three runs done, the first and the third are valid.
    EXPECT_EQ (summary.statistics.numValid, 2);
}

// Each case's name is used as the test name's suffix, so names must be unique, valid identifiers.
INSTANTIATE_TEST_SUITE_P (Changes, DeviceSettingsChange, testing::ValuesIn (changeCases),
                          [] (const testing::TestParamInfo<ChangeCase>& changeInfo) { return std::string (changeInfo.param.name); });

TEST (DeviceSettingsChangeBetweenRuns, IsNoChangeForTheNextMeasurement)
{
    EngineTestRig rig;
    rig.setLoopback (300);
    ASSERT_TRUE (rig.measure().validMeasurement);

    // The change comes between runs, so the next measurement simply begins on 512 samples at 44100
    // Hz. As the check below shows, the 300-sample loop then measures as 512.
    ASSERT_TRUE (rig.type->injectSettingsChange (512, 44100.0, false));
    const auto next = rig.measure();

    EXPECT_TRUE (next.validMeasurement) << ResultVerdict::explain (next);
    EXPECT_EQ (next.bufferSizeSamples, 512);
    EXPECT_EQ (next.sampleRateHz, 44100.0);
    EXPECT_EQ (next.latencySamples, 512) << "the stand-in's loop is at least one block";
}
