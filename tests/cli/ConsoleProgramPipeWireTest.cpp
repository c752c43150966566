// The console program as a script runs it on PipeWire: `pw-jack quorvane-cli` on the private
// graph that scripts/test starts, at two quanta, through the null sink and through
// jack_latent_client, checked against jack_iodelay on the same path.

#include "ChildProgram.h"
#include "JackTestTools.h"
#include "PipeWireTestTools.h"

#include <gtest/gtest.h>

class ConsoleProgramOnPipeWire : public PipeWireLoopTest
{
protected:
    void SetUp() override
    {
        PipeWireLoopTest::SetUp();
        ASSERT_TRUE (home.createDirectory());
    }

    void TearDown() override
    {
        PipeWireLoopTest::TearDown();
        home.deleteRecursively();
    }

    /** pw-jack quorvane-cli, measured again while the graph missed a deadline (an xrun makes a
        result rightly invalid, but says nothing about the loop; a late period that the layer does
        not count as one smears the return just as rightly), or, on a busy machine, did not
        connect the program's ports (the program says so, and a later run finds them connected). */
    ChildProgram run (juce::StringArray args)
    {
        juce::StringArray command { "pw-jack", QUORVANE_CLI_PATH };
        command.addArray (args);

        ChildProgram r;
        for (int attempt = 1; attempt <= 40; ++attempt)
        {
            r = ChildProgram::run (command, { "HOME=" + home.getFullPathName() });
            const auto graphMissedADeadline = r.err.contains ("xruns") || r.err.contains ("cannot fix the latency");
            if (! graphMissedADeadline && ! r.err.contains ("ports did not connect"))
                break;
            std::cout << r.err << "in attempt " << attempt << ", measuring again\n";
        }
        return r;
    }

    juce::File home = juce::File::createTempFile ("home");
};

TEST_P (ConsoleProgramOnPipeWire, MeasuresWhatJackIoDelayMeasuresAndSaysWhereItRan)
{
    const auto loop = GetParam();
    const auto quantum = loop.quantum;
    const auto throughSink = loop.throughSink();
    const auto device = loop.client();

    // As for the engine: when jack_iodelay and the program differ (a missed deadline can slip a
    // loop's delay by whole quanta while its connections last), both measure again.
    int reference = -1;
    ChildProgram r;
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        reference = measureReference();
        ASSERT_GT (reference, 0);

        r = run ({ "--type", "JACK", "--device", device, "--json", "--expect", juce::String (reference) });
        if (r.exitStatus != 3)
            break;
        std::cout << "jack_iodelay " << reference << ", quorvane-cli: " << r.err << "both again\n";
    }

    std::cout << "PipeWire quantum " << quantum << (throughSink ? " through the sink" : " through jack_latent_client")
              << ": jack_iodelay " << reference << " frames\n"
              << r.err;
    ASSERT_EQ (r.exitStatus, 0) << r.out << r.err;

    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (r.out, parsed).wasOk()) << r.out;
    const auto result = parsed["results"][0];
    std::cout << "quorvane-cli: " << (int) result["latencySamples"] << " samples, reported " << (int) result["deviceInputLatencySamples"]
              << " + " << (int) result["deviceOutputLatencySamples"] << ", unreported " << (int) result["unreportedLatencySamples"] << "\n";

    EXPECT_TRUE ((bool) result["validMeasurement"]);
    EXPECT_EQ ((int) result["latencySamples"], reference);
    EXPECT_EQ ((int) result["bufferSizeSamples"], quantum);
    EXPECT_EQ ((double) result["sampleRateHz"], 48000.0);

    const auto reported = (int) result["deviceInputLatencySamples"] + (int) result["deviceOutputLatencySamples"];
    if (throughSink)
    {
        EXPECT_EQ (reported, 0);
        EXPECT_TRUE (result["unreportedLatency"].toString().startsWith ("The driver reports no latency at all")) << result["unreportedLatency"].toString();
    }
    EXPECT_EQ ((int) result["unreportedLatencySamples"], reference - reported);

    // Where it ran.
    EXPECT_EQ (result["audioServer"].toString(), "PipeWire's JACK layer");
    EXPECT_EQ (result["audioServerVersion"].toString(), "0.3.65");
    EXPECT_TRUE (result["jackLibraryVersion"].toString().contains ("PipeWire")) << result["jackLibraryVersion"].toString();
    EXPECT_EQ (result["inputDevice"].toString(), device);
    EXPECT_EQ (result["outputDevice"].toString(), device);

    // The same loop held against a wrong expectation: exit status 3 and the difference.
    const auto missed = run ({ "--type", "JACK", "--device", device, "--expect", juce::String (reference + 100) + ":10" });
    EXPECT_EQ (missed.exitStatus, 3) << missed.out << missed.err;
    EXPECT_TRUE (missed.err.contains (" than the expected " + juce::String (reference + 100) + " (tolerance 10)")) << missed.err;
}

INSTANTIATE_TEST_SUITE_P (Quanta, ConsoleProgramOnPipeWire, testing::ValuesIn (PipeWireLoop::quantaAndPaths()), PipeWireLoop::testName);
