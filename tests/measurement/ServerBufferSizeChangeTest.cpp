// The server's buffer size changed under a running series: jackd's with jack_bufsize, PipeWire's
// quantum with pw-metadata (its JACK layer, the private graph that scripts/test starts). Neither
// restarts the framework's JACK device: its blocks simply grow. The measurement under way is not
// valid and says so, keeps the buffer size it began with, and the series goes on with its next run
// at the new size. Each test puts the size back as it found it. The jackd test is one of the JACK
// loop-back tests that the sanitizer runs leave out (libjack's threads are not instrumented).

#include "ChildProgram.h"
#include "JackDeviceRig.h"
#include "PipeWireTestTools.h"
#include "measurement/MeasurementSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
constexpr int sizeBefore = 256;
constexpr int sizeAfter = 1024;

struct Recorder : MeasurementSession::Listener
{
    void runStarted (int, int) override { ++runs; }
    void resultArrived (const RtlResult& result, std::shared_ptr<const CorrelationTrace>) override { results.push_back (result); }
    void seriesEnded (const SeriesSummary&) override { ended = true; }

    int runs = 0;
    std::vector<RtlResult> results;
    bool ended = false;
};

/** Runs a series of two long measurements on the rig, changes the server's buffer size with
    `change` once the first is well under way, and checks what the series made of it. */
void expectTheSeriesToGoOnAfterTheChange (JackDeviceRig& rig, const std::function<bool()>& change, const char* server)
{
    // Long measurements: the change lands inside the first on a loaded machine too.
    rig.engine.setExtendedMode (true);
    MeasurementSession session (rig.engine, rig.deviceManager);
    Recorder recorder;
    session.addListener (&recorder);
    const juce::ScopeGuard leave { [&] { session.removeListener (&recorder); } };

    ASSERT_TRUE (session.measure (2)) << session.whyMeasuringIsUnavailable();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.engine.getCaptureProgress().fraction() > 0.05; }, Patchbay::patienceMs));
    ASSERT_TRUE (recorder.results.empty());
    ASSERT_TRUE (change()) << "the server's buffer size did not change";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.ended; }, 2 * Patchbay::patienceMs));

    ASSERT_EQ (recorder.runs, 2) << "the series goes on with its next run";
    ASSERT_EQ (recorder.results.size(), 2u);

    const auto& changed = recorder.results[0];
    const auto& next = recorder.results[1];
    std::cout << server << ": " << ResultVerdict::explain (changed) << "\n"
              << server << ": next run at buffer size " << next.bufferSizeSamples << ": "
              << (next.validMeasurement ? juce::String (next.latencySamples) + " samples" : ResultVerdict::explain (next)) << "\n";

    EXPECT_EQ (ResultVerdict::failureOf (changed), ResultVerdict::Failure::settingsChanged);
    EXPECT_FALSE (changed.validMeasurement);
    EXPECT_EQ (changed.bufferSizeSamples, sizeBefore) << "the buffer size in force when it began";
    EXPECT_EQ (changed.bufferSizeChangedToSamples, sizeAfter);
    EXPECT_EQ (ResultVerdict::settingsChangeText (changed), "the buffer size changed from 256 to 1024 during the measurement");
    EXPECT_TRUE (rig.log.getLines().contains ("RTL Measurement: Result not valid: " + ResultVerdict::explain (changed)))
        << rig.log.getLines().joinIntoString ("\n");

    EXPECT_FALSE (next.settingsChanged());
    EXPECT_EQ (next.bufferSizeSamples, sizeAfter);
}
} // namespace

TEST (JackLoopbackBufferSizeChange, JackBufsizeInTheMiddleOfAMeasurementEndsItAndTheSeriesGoesOn)
{
    if (std::getenv ("QUORVANE_JACK_SERVER") == nullptr)
        GTEST_SKIP() << "needs the private JACK server that scripts/test starts";

    Patchbay patchbay;
    ASSERT_TRUE (patchbay.isOpen());
    const auto before = patchbay.ports ("^Quorvane[^:]*:");

    auto bufferSize = [] (int frames) { return ChildProgram::run ({ "jack_bufsize", juce::String (frames) }, {}, 20000).exitStatus == 0; };
    const juce::ScopeGuard restore { [&] { EXPECT_TRUE (bufferSize (sizeBefore)) << "jackd's buffer size is not restored"; } };

    JackDeviceRig rig;
    ASSERT_EQ (rig.open ("system", "system"), juce::String());
    ASSERT_EQ (rig.deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), sizeBefore);

    // Our output straight into our input: a loop of one period.
    const auto output = patchbay.waitForNewPort ("^Quorvane[^:]*:out_1$", before);
    const auto input = patchbay.waitForNewPort ("^Quorvane[^:]*:in_1$", before);
    ASSERT_TRUE (patchbay.connect (output, input));

    expectTheSeriesToGoOnAfterTheChange (
        rig, [&] { return bufferSize (sizeAfter); }, "jackd");
}

TEST (PipeWireQuantumChange, PwMetadataInTheMiddleOfAMeasurementEndsItAndTheSeriesGoesOn)
{
    if (const auto why = PipeWireGraph::prepare(); why.isNotEmpty())
        GTEST_SKIP() << why;

    const auto quantumBefore = PipeWireGraph::readQuantum();
    ASSERT_GT (quantumBefore, 0);
    const juce::ScopeGuard restore { [&] { EXPECT_TRUE (PipeWireGraph::setQuantum (quantumBefore)) << "the quantum is not restored"; } };
    ASSERT_TRUE (PipeWireGraph::setQuantum (sizeBefore));

    // Through the null sink: its monitor returns what it plays one quantum later.
    JackDeviceRig rig;
    ASSERT_EQ (rig.open ("loop", "loop"), juce::String());
    ASSERT_EQ (rig.deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), sizeBefore);

    expectTheSeriesToGoOnAfterTheChange (
        rig, [] { return PipeWireGraph::setQuantum (sizeAfter); }, "PipeWire");
}
