/*
 * Points this process at the private PipeWire graph, forces and reads back its quantum through the
 * command-line tools, and sets up each parameterised loop test. SetUp calls prepare before opening
 * the Patchbay, because the environment it sets must be in place before any JACK client opens. It
 * then forces the loop's quantum and, for a loop not through the sink, starts a latent client.
 * TearDown stops that client before the patchbay goes, since the client waits on the patchbay for
 * its ports to disappear.
 */
#include "PipeWireTestTools.h"

#include "ChildProgram.h"
#include "measurement/AudioServer.h"

#include <cstdlib>
#include <iostream>

juce::String PipeWireGraph::prepare()
{
    const auto* runtime = std::getenv ("QUORVANE_PIPEWIRE_RUNTIME_DIR");
    // Unset and empty are treated alike: both skip the test with this reason.
    if (runtime == nullptr || *runtime == 0)
        return "needs the private PipeWire graph that scripts/test starts (QUORVANE_PIPEWIRE_RUNTIME_DIR)";

    const auto library = AudioServer::loadedJackLibraryVersion();
    if (! library.contains ("PipeWire"))
        return "runs on PipeWire's JACK library (pw-jack); this process loaded the JACK library \"" + library + "\"";

    // The graph is found through the runtime folder; jackd's server name means nothing to it.
    setenv ("XDG_RUNTIME_DIR", runtime, 1);
    setenv ("PIPEWIRE_RUNTIME_DIR", runtime, 1);
    // Keeps the clients opened later from starting a server of their own when the graph does not
    // answer.
    setenv ("JACK_NO_START_SERVER", "1", 1);
    unsetenv ("JACK_DEFAULT_SERVER");
    return {};
}

int PipeWireGraph::readQuantum()
{
    const auto r = ChildProgram::run ({ "pw-jack", "jack_bufsize" }, {}, 20000);
    // A failed run gives 0, as does output that is not a number; no forced quantum equals 0, so
    // setQuantum keeps polling.
    return r.exitStatus == 0 ? r.out.trim().getIntValue() : 0;
}

bool PipeWireGraph::setQuantum (int frames)
{
    const auto set = ChildProgram::run ({ "pw-metadata", "-n", "settings", "0", "clock.force-quantum", juce::String (frames) }, {}, 20000);
    if (set.exitStatus != 0)
        return false;

    // The graph takes the new quantum at its next cycle; on a loaded machine that can take a while.
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    // Polls every 50 ms, but each read may itself take up to 20 s, so the whole wait can run past
    // 30 s by one read.
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (readQuantum() == frames)
            return true;
        juce::Thread::sleep (50);
    }
    return false;
}

int PipeWireLoop::measureReference (Patchbay& patchbay) const
{
    // Through the sink, jack_iodelay is patched into loop:playback_FL and read back from
    // loop:monitor_FL; otherwise through latent:input and latent:output.
    return throughSink() ? IoDelayReference::measureThrough (patchbay, PipeWireGraph::loopInput, PipeWireGraph::loopOutput)
                         : IoDelayReference::measure (patchbay, "latent");
}

std::vector<PipeWireLoop> PipeWireLoop::quantaAndPaths()
{
    // A latentFrames of 0 means the sink, so the first two loops run through the sink and the last
    // two through a latent client of 1000 frames.
    return { { 256, 0 }, { 1024, 0 }, { 256, 1000 }, { 1024, 1000 } };
}

std::string PipeWireLoop::testName (const testing::TestParamInfo<PipeWireLoop>& info)
{
    // For example { 1024, 1000 } is named "Quantum1024ThroughLatentClient".
    return "Quantum" + std::to_string (info.param.quantum) + (info.param.throughSink() ? "ThroughTheSink" : "ThroughLatentClient");
}

void PipeWireLoopTest::SetUp()
{
    if (const auto why = PipeWireGraph::prepare(); why.isNotEmpty())
        GTEST_SKIP() << why;

    patchbay = std::make_unique<Patchbay>();
    ASSERT_TRUE (patchbay->isOpen()) << "PipeWire's JACK layer does not answer";
    ASSERT_TRUE (PipeWireGraph::setQuantum (GetParam().quantum)) << "the quantum stays " << PipeWireGraph::readQuantum();

    if (! GetParam().throughSink())
    {
        latent = std::make_unique<LatentClient> (*patchbay, GetParam().latentFrames);
        ASSERT_TRUE (latent->hasPorts());
    }
}

int PipeWireLoopTest::measureReference()
{
    const auto& loop = GetParam();
    if (loop.throughSink())
        return loop.measureReference (*patchbay);

    for (int attempt = 1; attempt <= 4; ++attempt)
    {
        const auto frames = IoDelayReference::measureOnce (*patchbay, "latent", 15000);
        if (frames > 0.0)
            return juce::roundToInt (frames);

        std::cout << "jack_iodelay found no round trip through the latent client in attempt " << attempt << ": starting it afresh\n";
        // The old client is ended first: its destructor waits until the latent ports are gone, and
        // the new client's constructor gives up, without ports, while any are still registered.
        latent.reset();
        latent = std::make_unique<LatentClient> (*patchbay, loop.latentFrames);
        if (! latent->hasPorts())
            return -1;
    }
    return -1;
}

void PipeWireLoopTest::TearDown()
{
    // The latent client holds a reference to the patchbay and waits on it when destroyed, so it
    // must go first.
    latent.reset();
    patchbay.reset();
}
