#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Small Xlib helpers for tests that drive the real application under a virtual display. */
namespace X11TestTools
{
/** Top-level windows on $DISPLAY whose title equals the name. */
std::vector<unsigned long> findWindowsNamed (const juce::String& name);

/** Sends WM_DELETE_WINDOW to the window, as a window manager's close button does. */
bool sendCloseRequest (unsigned long window);

/** Waits until exactly `count` windows with that title exist; returns the last list seen. */
std::vector<unsigned long> waitForWindowsNamed (const juce::String& name, size_t count, int timeoutMs);
} // namespace X11TestTools

/** Starts the real application binary with HOME pointing at the given folder. */
class AppProcess
{
public:
    explicit AppProcess (const juce::File& home);
    ~AppProcess();

    bool start();
    bool isRunning() const;
    /** Waits for the process to end; returns false on time-out. */
    bool waitForExit (int timeoutMs);
    int getExitCode() const { return exitCode; }
    void kill();

private:
    juce::File home;
    int pid = -1;
    mutable int exitCode = -1;
    mutable bool exited = false;
};
