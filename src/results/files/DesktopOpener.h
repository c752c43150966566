#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/** Opens files and folders with the desktop's default application for them (the results file,
    the debug log, an export, the folder holding them).

    The path goes to the opener as one argument, never through a shell, so no character in it can
    run anything, and a file with its execute bit set is opened, not run. An opener that cannot be
    started, or that ends with an error, is written to the debug log and told to the listeners with
    what went wrong. Message thread.
*/
class DesktopOpener : private juce::Timer
{
public:
    DesktopOpener() = default;
    ~DesktopOpener() override;

    /** The desktop's opener. */
    static constexpr const char* openerName = "xdg-open";

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The file or folder could not be opened; `what` says why, in a sentence. */
        virtual void openFailed (const juce::File& fileOrFolder, const juce::String& what) = 0;
    };

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Opens an existing file or folder. Returns false when it is missing (nothing is said) or
        the opener could not be started (the listeners are told); an opener that ends with an
        error is told when it ends. */
    bool open (const juce::File& fileOrFolder);

    /** Looks at the openers started so far: each one that has ended with an error is told, and
        every ended one is forgotten. Runs on a timer while openers run. */
    void checkOpeners();

private:
    void timerCallback() override { checkOpeners(); }
    void failed (const juce::File& fileOrFolder, const juce::String& what);

    struct Opener
    {
        std::unique_ptr<juce::ChildProcess> process;
        juce::File target;
    };

    /** Openers still running (some stay until the opened application closes). */
    std::vector<Opener> openers;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (DesktopOpener)
};
