// The engine on PipeWire's JACK layer (the private graph that scripts/test starts; ctest runs
// these tests with PipeWire's JACK library, as pw-jack does), at two quanta, through the null
// sink and through jack_latent_client, each checked against jack_iodelay on the same path.

#include "JackDeviceRig.h"
#include "PipeWireTestTools.h"
#include "measurement/UnreportedLatency.h"

#include <gtest/gtest.h>

class PipeWireLoopback : public PipeWireLoopTest
{
protected:
    void TearDown() override
    {
        rig.reset();
        PipeWireLoopTest::TearDown();
    }

    std::unique_ptr<JackDeviceRig> rig;
};

TEST_P (PipeWireLoopback, MeasuresWhatJackIoDelayMeasuresOnTheSamePath)
{
    const auto loop = GetParam();
    const auto [quantum, latentFrames] = loop;
    const auto throughSink = loop.throughSink();

    // jack_iodelay alone on the path, then the engine. A deadline that the graph misses while a
    // loop runs can leave that loop's delay slipped by whole quanta for as long as its
    // connections last, which jack_iodelay cannot tell (nor can a measurement that starts after
    // it): when the two differ, both measure again on fresh connections.
    const auto client = loop.client();
    int reference = -1, reported = -1;
    RtlResult result;

    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        rig.reset();
        reference = measureReference();
        ASSERT_GT (reference, 0);

        rig = std::make_unique<JackDeviceRig>();
        ASSERT_EQ (rig->open (client, client), juce::String());
        reported = rig->waitForSettledReport();
        result = rig->measure();

        if (result.latencySamples == reference)
            break;
        std::cout << "jack_iodelay " << reference << ", Quorvane " << result.latencySamples << ": both again\n";
    }

    std::cout << "PipeWire quantum " << quantum << (throughSink ? " through the sink" : " through jack_latent_client ")
              << (throughSink ? "" : juce::String (latentFrames).toStdString()) << ": jack_iodelay " << reference << " frames; Quorvane "
              << result.latencySamples << " samples; reported " << result.deviceInputLatencySamples << " + "
              << result.deviceOutputLatencySamples << "\n";

    ASSERT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, reference);
    EXPECT_EQ (result.latencySamples, latentFrames + quantum); // the loop closes one quantum later
    EXPECT_EQ (result.bufferSizeSamples, quantum);
    EXPECT_EQ (result.sampleRateHz, 48000.0);
    EXPECT_EQ (result.deviceTypeName, "JACK");

    // What the ports report, and nothing at all through the null sink.
    EXPECT_EQ (result.reportedRoundTripSamples(), reported);
    if (throughSink)
    {
        EXPECT_EQ (reported, 0);
    }

    // The engine's log explains the difference, for PipeWire.
    const UnreportedLatency unreported (result, AudioServer::forDeviceType ("JACK"), client, client);
    EXPECT_EQ (AudioServer::forDeviceType ("JACK").kind, AudioServer::Kind::pipeWire);
    const auto log = rig->log.getLines();
    EXPECT_TRUE (log.contains ("RTL Measurement: " + unreported.statement())) << log.joinIntoString ("\n");
    if (! throughSink && unreported.samples() != 0)
    {
        EXPECT_TRUE (log.joinIntoString ("\n").contains ("latency.internal.rate")) << log.joinIntoString ("\n");
    }
}

INSTANTIATE_TEST_SUITE_P (Quanta, PipeWireLoopback, testing::ValuesIn (PipeWireLoop::quantaAndPaths()), PipeWireLoop::testName);
