/*
 * Test helpers that drive the real application under an X server. Xlib queries find top-level
 * windows by title and process id, read and set their geometry, grab their pixels and send close
 * requests, each over a Display_ connection opened just for that call. xdotool and ImageMagick's
 * import run as child programs through runProgram to move the pointer, click, type and take
 * screenshots. AppProcess forks and execs the application with a rebuilt environment, then polls
 * the child with waitpid to learn its exit code.
 */
#include "X11TestTools.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// The test program's own environment, copied into the child's environment in start().
extern char** environ;

namespace
{
// Xlib ignores the return value; every error on these connections is dropped, so the failing
// request simply reports failure to its caller.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

/** A connection of its own for each helper. A window of the application may vanish at any
    moment (an alert closes, the app quits); Xlib's default handler would end the whole test
    program on the error that follows, so errors only make the request fail while it is open. */
struct Display_
{
    // XOpenDisplay(nullptr) connects to $DISPLAY. The handler is installed even when that fails,
    // and the destructor restores it in both cases.
    Display_() : display (XOpenDisplay (nullptr)), previousHandler (XSetErrorHandler (ignoreXError)) {}
    ~Display_()
    {
        if (display != nullptr)
        {
            // Synchronises before closing so that errors for requests still in flight arrive while
            // the ignoring handler is installed, not after the previous handler is back.
            XSync (display, False);
            XCloseDisplay (display);
        }
        XSetErrorHandler (previousHandler);
    }
    Display* display;
    XErrorHandler previousHandler;
};

juce::String windowTitle (Display* display, Window window)
{
    // The framework writes the title as UTF8_STRING, which XFetchName does not return.
    XTextProperty property {};
    juce::String result;
    if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
    {
        // nitems is used as the byte length, so the title is not read up to a terminator.
        result = juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value), (int) property.nitems);
        XFree (property.value);
    }
    return result;
}
int windowProcessId (Display* display, Window window)
{
    // Only-if-exists: when no client has ever named _NET_WM_PID the atom is None, and 0 means the
    // owner is unknown.
    const auto atom = XInternAtom (display, "_NET_WM_PID", True);
    if (atom == None)
        return 0;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int result = 0;
    if (XGetWindowProperty (display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
        && data != nullptr)
    {
        // Xlib returns format-32 property items as longs, hence the unsigned long read of the
        // single item.
        if (format == 32 && count == 1)
            result = (int) *reinterpret_cast<unsigned long*> (data);
        XFree (data);
    }
    return result;
}
} // namespace

namespace
{
/** The viewable top-level windows whose title passes the test. */
std::vector<unsigned long> findWindows (const std::function<bool (Display*, Window)>& accept)
{
    std::vector<unsigned long> found;
    Display_ d;
    if (d.display == nullptr)
        return found;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are inspected, which are the top-level windows when no
    // window manager reparents them.
    if (XQueryTree (d.display, DefaultRootWindow (d.display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            // The filter runs first, so the attributes are fetched only for windows it accepts;
            // unmapped or unviewable ones are left out.
            if (accept (d.display, children[i]) && XGetWindowAttributes (d.display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable)
                found.push_back (children[i]);
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
}
} // namespace

std::vector<unsigned long> X11TestTools::findWindowsNamed (const juce::String& name, int processId)
{
    return findWindows ([&] (Display* display, Window w) {
        // A processId of 0 accepts any owner. The pid property is read only for windows whose
        // title already matched.
        return windowTitle (display, w) == name && (processId == 0 || windowProcessId (display, w) == processId);
    });
}

std::vector<unsigned long> X11TestTools::findWindowsTitledFrom (const juce::String& start)
{
    return findWindows ([&] (Display* display, Window w) { return windowTitle (display, w).startsWith (start); });
}

bool X11TestTools::sendCloseRequest (unsigned long window)
{
    Display_ d;
    if (d.display == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    // The ICCCM form of a close request: a WM_PROTOCOLS client message whose first item is
    // WM_DELETE_WINDOW and whose second is the time.
    event.xclient.message_type = XInternAtom (d.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (d.display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const auto ok = XSendEvent (d.display, window, False, NoEventMask, &event) != 0;
    // Pushes the event to the server before the connection is closed.
    XFlush (d.display);
    return ok;
}

std::vector<unsigned long> X11TestTools::waitForWindowsNamed (const juce::String& name, size_t count, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto windows = findWindowsNamed (name);
    // Polls every 50 ms. After a time-out the returned list may have a different size than count,
    // so callers must check it.
    while (windows.size() != count && juce::Time::getMillisecondCounter() < end)
    {
        juce::Thread::sleep (50);
        windows = findWindowsNamed (name);
    }
    return windows;
}

void X11TestTools::internWindowManagerAtoms()
{
    Display_ d;
    if (d.display == nullptr)
        return;

    // Passing False creates each atom if it is missing; XSync makes sure the server has done so
    // before the app starts.
    for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE" })
        XInternAtom (d.display, name, False);
    XSync (d.display, False);
}

bool X11TestTools::waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The condition is checked at least once, even with a time-out of 0.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (20);
    }
    return true;
}

int X11TestTools::runProgram (const juce::StringArray& arguments, int timeoutMs)
{
    juce::ChildProcess process;
    if (! process.start (arguments, 0))
        return -1;
    // A child that outlives the time-out is killed, so no helper program is left behind.
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return -1;
    }
    return (int) process.getExitCode();
}

juce::Rectangle<int> X11TestTools::getWindowBounds (unsigned long window)
{
    Display_ d;
    XWindowAttributes attributes;
    if (d.display == nullptr || XGetWindowAttributes (d.display, window, &attributes) == 0)
        return {};

    int x = 0, y = 0;
    Window child = 0;
    // Maps the window's origin into root coordinates, because the attributes' x and y are relative
    // to the parent.
    XTranslateCoordinates (d.display, window, DefaultRootWindow (d.display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

bool X11TestTools::setWindowBounds (unsigned long window, juce::Rectangle<int> bounds)
{
    {
        // This block closes the connection once XSync has delivered the move. Each poll below then
        // opens its own connection.
        Display_ d;
        if (d.display == nullptr)
            return false;
        XMoveResizeWindow (d.display, window, bounds.getX(), bounds.getY(), (unsigned int) bounds.getWidth(),
                           (unsigned int) bounds.getHeight());
        XSync (d.display, False);
    }
    // Succeeds only when the server reports exactly the requested rectangle within 5 s.
    return waitUntil ([&] { return getWindowBounds (window) == bounds; }, 5000);
}

juce::Image X11TestTools::grabWindow (unsigned long window)
{
    Display_ d;
    XWindowAttributes attributes;
    if (d.display == nullptr || XGetWindowAttributes (d.display, window, &attributes) == 0)
        return {};

    auto* ximage = XGetImage (d.display, window, 0, 0, (unsigned int) attributes.width, (unsigned int) attributes.height,
                              AllPlanes, ZPixmap);
    if (ximage == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
    {
        // Write-only access is enough because every pixel is set. The scope releases the bitmap
        // data before the image is returned.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto value = XGetPixel (ximage, x, y);
                // With masks 0xff0000, 0x00ff00 and 0x0000ff, a pixel 0x336699 gives red 0x33,
                // green 0x66 and blue 0x99.
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((value & ximage->red_mask) >> 16), (juce::uint8) ((value & ximage->green_mask) >> 8), (juce::uint8) (value & ximage->blue_mask)));
            }
    }
    XDestroyImage (ximage);
    return image;
}

void X11TestTools::clickAt (unsigned long window, juce::Point<int> position, int count)
{
    // The coordinates are relative to the window. The 80 ms delay separates repeated presses of
    // button 1, so a count of 2 reads as a double-click.
    runProgram ({ "xdotool", "mousemove", "--window", juce::String ((juce::int64) window),
                  juce::String (position.x), juce::String (position.y),
                  "click", "--repeat", juce::String (count), "--delay", "80", "1" });
}

void X11TestTools::movePointerTo (juce::Point<int> screenPosition)
{
    runProgram ({ "xdotool", "mousemove", juce::String (screenPosition.x), juce::String (screenPosition.y) });
}

void X11TestTools::passPointerOver (unsigned long window)
{
    const auto bounds = getWindowBounds (window);
    if (bounds.isEmpty())
        return;

    // Two moves ensure the pointer really moves inside the window, even if it already rested at
    // (2, 2), so at least one motion event reaches the app.
    runProgram ({ "xdotool", "mousemove", "--window", juce::String ((juce::int64) window), "2", "2",
                  "mousemove", "--window", juce::String ((juce::int64) window), "4", "4" });
}

void X11TestTools::typeText (const juce::String& text)
{
    // The "--" keeps text that starts with a dash from being read as an option. Keys are typed 12
    // ms apart.
    runProgram ({ "xdotool", "type", "--delay", "12", "--", text });
}

void X11TestTools::pressKey (const juce::String& keyName)
{
    runProgram ({ "xdotool", "key", keyName });
}

void X11TestTools::pressAlertButton (unsigned long alert)
{
    const auto bounds = getWindowBounds (alert);
    // Coordinates are inside the alert: a 400×200 alert is clicked at (200, 160).
    if (! bounds.isEmpty())
        clickAt (alert, { bounds.getWidth() / 2, bounds.getHeight() - 40 });
}

bool X11TestTools::takeScreenshot (const juce::File& png)
{
    return runProgram ({ "import", "-window", "root", png.getFullPathName() }) == 0;
}

bool X11TestTools::takeWindowScreenshot (unsigned long window, const juce::File& png)
{
    return runProgram ({ "import", "-window", juce::String ((juce::int64) window), png.getFullPathName() }) == 0;
}

AppProcess::AppProcess (const juce::File& homeFolder) : home (homeFolder) {}

void AppProcess::setEnvironmentVariable (const juce::String& name, const juce::String& value)
{
    extraEnvironment.set (name, value);
}

AppProcess::~AppProcess()
{
    // A child still running when the object goes away is killed and reaped, so it cannot outlive
    // the test.
    if (isRunning())
        kill();
}

bool AppProcess::start()
{
    const juce::String appPath (QUORVANE_APP_PATH);

    // The environment is built before the fork: the child of a threaded process may only call
    // async-signal-safe functions, and setenv is not one.
    auto variables = extraEnvironment;
    // HOME is always replaced by the test's folder, even when extraEnvironment also names it.
    variables.set ("HOME", home.getFullPathName());

    std::vector<std::string> entries;
    for (auto** e = environ; *e != nullptr; ++e)
    {
        const auto entry = juce::String::fromUTF8 (*e);
        // An inherited variable is dropped when the new set defines the same name, so each name
        // appears once.
        if (! variables.containsKey (entry.upToFirstOccurrenceOf ("=", false, false)))
            entries.push_back (*e);
    }
    for (auto& key : variables.getAllKeys())
        entries.push_back ((key + "=" + variables[key]).toStdString());

    std::vector<char*> environment;
    // The pointers are taken only after entries is complete, so no reallocation can invalidate
    // them before execve.
    for (auto& entry : entries)
        environment.push_back (entry.data());
    environment.push_back (nullptr);

    const std::string path = appPath.toStdString();
    char* const arguments[] = { const_cast<char*> (path.c_str()), nullptr };

    // Resetting these first means a second start() reports the new child's state.
    exited = false;
    exitCode = -1;
    pid = fork();
    if (pid == 0)
    {
        execve (path.c_str(), arguments, environment.data());
        // _exit leaves the parent's atexit handlers and stdio buffers alone when execve fails. 127
        // marks the failed exec.
        _exit (127);
    }
    return pid > 0;
}

bool AppProcess::isRunning() const
{
    if (pid <= 0 || exited)
        return false;

    int status = 0;
    // WNOHANG polls without blocking. Once the child is reaped, the cached exited flag stops any
    // further waitpid on that pid.
    if (waitpid (pid, &status, WNOHANG) == pid)
    {
        exited = true;
        // A death by signal is reported as 128 plus the signal number, so SIGKILL gives 137.
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return false;
    }
    return true;
}

bool AppProcess::waitForExit (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // Returns true at once when nothing is running, including a process that was never started.
    while (isRunning())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (20);
    }
    return true;
}

bool AppProcess::closeWindowAndWait (unsigned long window, int timeoutMs)
{
    if (! X11TestTools::sendCloseRequest (window))
        return false;

    // The first wait is capped at 2 s. With a 10 s time-out, the pointer moves after 2 s and up to
    // 10 s more are allowed.
    if (waitForExit (juce::jmin (timeoutMs, 2000)))
        return true;

    X11TestTools::passPointerOver (window);
    return waitForExit (timeoutMs);
}

void AppProcess::kill()
{
    if (pid > 0 && ! exited)
    {
        ::kill (pid, SIGKILL);
        // Waits so that the killed child is reaped and its exit code recorded.
        waitForExit (5000);
    }
}
