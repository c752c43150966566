#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** scripts/loopback running the application with HOME pointing at the given folder, in a
    process group of its own: a private JACK server on the dummy driver, the application, and
    the virtual cable from its first output to its first input. Everything it printed goes to
    the output file. */
class LoopbackRun
{
public:
    LoopbackRun (const juce::File& homeFolder, const juce::File& outputFile);

    /** Waits briefly for the script to end (it does when the application quits), then stops it;
        stops a server that restartServer() started, with SIGTERM. */
    ~LoopbackRun();

    /** Only one Quorvane runs per machine: a second one hands over to the first and quits at
        once, and another test's instance may still be closing. Starts the script again until
        its application's window (titled windowTitle) stays; window is 0 when it never did. */
    static std::unique_ptr<LoopbackRun> startUntilWindowShows (const juce::File& homeFolder, const juce::File& outputFile,
                                                               const juce::String& windowTitle, unsigned long& window);

    bool hasExited() { return waitForExit (0); }
    bool waitForExit (int timeoutMs);

    juce::String getOutput() const { return output.loadFileAsString(); }

    /** The private server's name, once the script has announced it. */
    juce::String getServerName() const;

    /** How many times the script has patched the virtual cable so far. */
    int countCablePatches() const;

    /** Waits until the script has patched the cable `count` times (each time the application's
        ports appear); false on time-out. */
    bool waitForCablePatches (int count, int timeoutMs = 20000) const;

    /** Kills the server with SIGKILL, as a crash would; true once it is gone. */
    bool killServer();

    /** Starts the server again under its name (which reclaims the killed server's slot in
        JACK's registry) and waits until it answers. */
    bool restartServer();

private:
    int findServerProcess() const;

    juce::File output;
    int pid = -1;
    bool exited = false;
    int restartedServerPid = -1;
};
