#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

/** Small Xlib helpers for tests that drive the real application under a virtual display. */
namespace X11TestTools
{
/** Top-level windows on $DISPLAY whose title equals the name; with a process id, only the
    windows of that process (as the framework announces it in _NET_WM_PID). */
std::vector<unsigned long> findWindowsNamed (const juce::String& name, int processId = 0);

/** Top-level windows on $DISPLAY whose title starts with the text (alerts whose titles carry
    figures). */
std::vector<unsigned long> findWindowsTitledFrom (const juce::String& start);

/** Sends WM_DELETE_WINDOW to the window, as a window manager's close button does. */
bool sendCloseRequest (unsigned long window);

/** Waits until exactly `count` windows with that title exist; returns the last list seen. */
std::vector<unsigned long> waitForWindowsNamed (const juce::String& name, size_t count, int timeoutMs);

/** Without a window manager nobody creates the atoms of the close protocol (and WM_STATE, which
    alert windows need), and the framework only uses them when they exist when it starts: this
    names them once; they last as long as the X server. */
void internWindowManagerAtoms();

/** Checks the condition every 20 ms until it holds; false when the time ran out first. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs);

/** Runs a program with its arguments (no shell), waits for it and returns its exit code, or -1
    when it could not start or did not end in time. */
int runProgram (const juce::StringArray& arguments, int timeoutMs = 20000);

/** The window's position on the screen and its size; empty when it does not exist. */
juce::Rectangle<int> getWindowBounds (unsigned long window);

/** Moves and resizes a top-level window as a window manager would, and waits until the X server
    reports the new geometry. */
bool setWindowBounds (unsigned long window, juce::Rectangle<int> bounds);

/** The window's pixels as the X server holds them now. */
juce::Image grabWindow (unsigned long window);

/** With xdotool: moves the pointer to a point of the window and clicks the left button `count`
    times in quick succession (2 is a double-click). */
void clickAt (unsigned long window, juce::Point<int> position, int count = 1);

/** With xdotool: moves the pointer to a point of the screen, away from every window, so that no
    tooltip covers what a screenshot should show. */
void movePointerTo (juce::Point<int> screenPosition);

/** With xdotool: moves the pointer a little inside the window's top-left corner. */
void passPointerOver (unsigned long window);

/** With xdotool: types the text into the focused window, key by key. */
void typeText (const juce::String& text);

/** With xdotool: presses and releases one key, named as xdotool names it ("Return"). */
void pressKey (const juce::String& keyName);

/** Presses the one button of an alert window with the mouse; it sits centred near the bottom
    edge. (A key press could outlive the window it dismisses and stay down in the X server.) */
void pressAlertButton (unsigned long alert);

/** The whole screen as a PNG file (ImageMagick's import). */
bool takeScreenshot (const juce::File& png);

/** One window as a PNG file (ImageMagick's import). */
bool takeWindowScreenshot (unsigned long window, const juce::File& png);
} // namespace X11TestTools

/** Starts the real application binary with HOME pointing at the given folder. */
class AppProcess
{
public:
    explicit AppProcess (const juce::File& home);
    ~AppProcess();

    /** Sets a variable in the environment of the processes that start() starts from now on. */
    void setEnvironmentVariable (const juce::String& name, const juce::String& value);

    bool start();
    bool isRunning() const;
    /** Waits for the process to end; returns false on time-out. */
    bool waitForExit (int timeoutMs);

    /** Closes the window as a window manager's close button does and waits for the process to
        end. On Linux the framework reads X events only when its connection has new data: an
        event that reached it during one of its own round trips to the server stays in Xlib's
        queue until the next one arrives. So when the app is still there after a moment, the
        pointer passes over its window, as a real user's mouse would, to deliver that event. */
    bool closeWindowAndWait (unsigned long window, int timeoutMs);
    int getExitCode() const { return exitCode; }
    int getProcessId() const { return pid; }
    void kill();

private:
    juce::File home;
    juce::StringPairArray extraEnvironment { false }; // variable names are case-sensitive
    int pid = -1;
    mutable int exitCode = -1;
    mutable bool exited = false;
};
