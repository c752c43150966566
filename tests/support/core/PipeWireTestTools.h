#pragma once

#include <juce_core/juce_core.h>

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
