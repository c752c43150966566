// The engine on PipeWire's JACK layer (the private graph that scripts/test starts; ctest runs
// these tests with PipeWire's JACK library, as pw-jack does), at two quanta, through the null
// sink and through jack_latent_client, each checked against jack_iodelay on the same path.

#include "JackDeviceRig.h"
#include "PipeWireTestTools.h"
#include "measurement/UnreportedLatency.h"

#include <gtest/gtest.h>

namespace
{
struct PipeWireCase
{
    int quantum;
    int latentFrames; // 0: the loop through the null sink; otherwise through jack_latent_client
};

std::string caseName (const testing::TestParamInfo<PipeWireCase>& info)
{
    return "Quantum" + std::to_string (info.param.quantum)
         + (info.param.latentFrames > 0 ? "ThroughLatentClient" : "ThroughTheSink");
}
} // namespace

class PipeWireLoopback : public testing::TestWithParam<PipeWireCase>
{
protected:
    void SetUp() override
    {
        if (const auto why = PipeWireGraph::prepare(); why.isNotEmpty())
            GTEST_SKIP() << why;

        patchbay = std::make_unique<Patchbay>();
        ASSERT_TRUE (patchbay->isOpen()) << "PipeWire's JACK layer does not answer";
        ASSERT_TRUE (PipeWireGraph::setQuantum (GetParam().quantum));

        if (GetParam().latentFrames > 0)
        {
            latent = std::make_unique<LatentClient> (*patchbay, GetParam().latentFrames);
            ASSERT_TRUE (latent->hasPorts());
        }
    }

    void TearDown() override
    {
        rig.reset();
        latent.reset();
        patchbay.reset();
    }

    std::unique_ptr<Patchbay> patchbay;
    std::unique_ptr<LatentClient> latent;
    std::unique_ptr<JackDeviceRig> rig;
};

TEST_P (PipeWireLoopback, MeasuresWhatJackIoDelayMeasuresOnTheSamePath)
{
    const auto [quantum, latentFrames] = GetParam();
    const auto throughSink = latentFrames == 0;

    // jack_iodelay first, alone on the path.
    const auto reference = throughSink ? IoDelayReference::measureThrough (*patchbay, PipeWireGraph::loopInput, PipeWireGraph::loopOutput)
                                       : IoDelayReference::measure (*patchbay, "latent");
    ASSERT_GT (reference, 0);

    // The device "loop" is the sink both ways: its first output goes to playback_FL, its first
    // input comes from monitor_FL. The device "latent" is the latent client both ways.
    rig = std::make_unique<JackDeviceRig>();
    const juce::String client = throughSink ? "loop" : "latent";
    ASSERT_EQ (rig->open (client, client), juce::String());
    const auto reported = rig->waitForSettledReport();

    const auto result = rig->measure();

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

INSTANTIATE_TEST_SUITE_P (Quanta, PipeWireLoopback,
                          testing::Values (PipeWireCase { 256, 0 }, PipeWireCase { 1024, 0 }, PipeWireCase { 256, 1000 },
                                           PipeWireCase { 1024, 1000 }),
                          caseName);
