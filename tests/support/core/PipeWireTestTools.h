#pragma once

#include "JackTestTools.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** The private PipeWire graph that scripts/test starts (tests/support/pipewire/test-graph.conf,
    scripts/lib.sh quorvane_start_pipewire), reached through PipeWire's JACK layer: ctest runs
    the PipeWire tests with PipeWire's JACK library first on the library path, as pw-jack does,
    and QUORVANE_PIPEWIRE_RUNTIME_DIR names the graph's runtime folder.

    The graph: "loop", a null sink whose monitor ports return its playback ports one quantum
    later (loop:playback_FL -> loop:monitor_FL is the cable), and "system", a silent source with
    physical capture ports. */
struct PipeWireGraph
{
    /** Why the PipeWire tests cannot run in this process (no graph given, or the JACK library
        loaded is not PipeWire's); empty when they can. When they can, points this process and
        the programs it starts at the graph. Call it before any JACK client opens. */
    static juce::String prepare();

    /** Forces the graph's quantum (pw-metadata -n settings 0 clock.force-quantum) and waits until
        pw-jack jack_bufsize reads it back; false when it does not. */
    static bool setQuantum (int frames);

    /** pw-jack jack_bufsize's answer; 0 when it gives none. */
    static int readQuantum();

    static constexpr const char* loopInput = "loop:playback_FL";
    static constexpr const char* loopOutput = "loop:monitor_FL";
};

/** One loop of the PipeWire tests: a quantum, and the path, through the null sink or through
    jack_latent_client delaying by latentFrames. */
struct PipeWireLoop
{
    int quantum = 256;
    int latentFrames = 0; // 0: through the null sink

    bool throughSink() const noexcept { return latentFrames == 0; }

    /** The JACK client that is the device both ways: "loop" (its first output is playback_FL,
        its first input monitor_FL) or "latent". */
    juce::String client() const { return throughSink() ? "loop" : "latent"; }

    /** jack_iodelay on the same path, alone on it; -1 when it settles on nothing. */
    int measureReference (Patchbay& patchbay) const;

    /** Quanta 256 and 1024, each through the sink and through a latent client of 1000 frames. */
    static std::vector<PipeWireLoop> quantaAndPaths();

    static std::string testName (const testing::TestParamInfo<PipeWireLoop>& info);
};

/** A test of one loop on the graph: the graph prepared (or the test skipped, saying why), a
    patchbay on it, the loop's quantum in force and its latent client running. */
class PipeWireLoopTest : public testing::TestWithParam<PipeWireLoop>
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** jack_iodelay's figure for the loop, in whole frames; -1 when it found none. Through the
        latent client, a client started afresh for each further attempt: on a busy graph a loop
        from one client through another and back can fall silent for good after its first buffer. */
    int measureReference();

    std::unique_ptr<Patchbay> patchbay;
    std::unique_ptr<LatentClient> latent;
};
