#include "X11TestTools.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Display_
{
    Display_() : display (XOpenDisplay (nullptr)) {}
    ~Display_()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    Display* display;
};

juce::String windowTitle (Display* display, Window window)
{
    // The framework writes the title as UTF8_STRING, which XFetchName does not return.
    XTextProperty property {};
    juce::String result;
    if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
    {
        result = juce::String::fromUTF8 (reinterpret_cast<const char*> (property.value), (int) property.nitems);
        XFree (property.value);
    }
    return result;
}
} // namespace

std::vector<unsigned long> X11TestTools::findWindowsNamed (const juce::String& name)
{
    std::vector<unsigned long> found;
    Display_ d;
    if (d.display == nullptr)
        return found;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d.display, DefaultRootWindow (d.display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            if (windowTitle (d.display, children[i]) == name
                && XGetWindowAttributes (d.display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable)
                found.push_back (children[i]);
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

bool X11TestTools::sendCloseRequest (unsigned long window)
{
    Display_ d;
    if (d.display == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (d.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (d.display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const auto ok = XSendEvent (d.display, window, False, NoEventMask, &event) != 0;
    XFlush (d.display);
    return ok;
}

std::vector<unsigned long> X11TestTools::waitForWindowsNamed (const juce::String& name, size_t count, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto windows = findWindowsNamed (name);
    while (windows.size() != count && juce::Time::getMillisecondCounter() < end)
    {
        juce::Thread::sleep (50);
        windows = findWindowsNamed (name);
    }
    return windows;
}

AppProcess::AppProcess (const juce::File& homeFolder) : home (homeFolder) {}

AppProcess::~AppProcess()
{
    if (isRunning())
        kill();
}

bool AppProcess::start()
{
    const juce::String appPath (QUORVANE_APP_PATH);
    pid = fork();
    if (pid == 0)
    {
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        execl (appPath.toRawUTF8(), appPath.toRawUTF8(), (char*) nullptr);
        _exit (127);
    }
    return pid > 0;
}

bool AppProcess::isRunning() const
{
    if (pid <= 0 || exited)
        return false;

    int status = 0;
    if (waitpid (pid, &status, WNOHANG) == pid)
    {
        exited = true;
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return false;
    }
    return true;
}

bool AppProcess::waitForExit (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (isRunning())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (20);
    }
    return true;
}

void AppProcess::kill()
{
    if (pid > 0 && ! exited)
    {
        ::kill (pid, SIGKILL);
        waitForExit (5000);
    }
}
