#include "results/files/DesktopOpener.h"

#include <unistd.h>

DesktopOpener::~DesktopOpener()
{
    stopTimer();
}

bool DesktopOpener::open (const juce::File& fileOrFolder)
{
    if (fileOrFolder == juce::File() || ! fileOrFolder.exists())
        return false;

    checkOpeners();

    // The framework's start succeeds even when there is nothing to run (the child then ends at
    // once), so look for the opener first and say so plainly when it is missing.
    const auto path = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
    const auto found = std::any_of (path.begin(), path.end(), [] (const juce::String& folder) {
        const auto candidate = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (openerName) : juce::File();
        return candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0;
    });

    auto opener = std::make_unique<juce::ChildProcess>();

    if (! found || ! opener->start (juce::StringArray { openerName, fileOrFolder.getFullPathName() }, 0))
    {
        failed (fileOrFolder, TRANS ("The program that opens files on this desktop") + " (" + openerName + ") "
                                  + TRANS ("could not be started."));
        return false;
    }

    openers.push_back ({ std::move (opener), fileOrFolder });

    if (! isTimerRunning())
        startTimer (250);

    return true;
}

void DesktopOpener::checkOpeners()
{
    // Told after the loop: a listener may open something, which adds to the list.
    std::vector<std::pair<juce::File, juce::String>> failures;

    for (auto it = openers.begin(); it != openers.end();)
    {
        if (it->process->isRunning())
        {
            ++it;
            continue;
        }

        const auto code = it->process->getExitCode();
        const auto target = it->target;
        it = openers.erase (it);

        if (code == 0)
            continue;

        // The opener's own exit codes; 255 is what the child reports when it could not run it.
        const auto meaning = code == 1   ? TRANS ("it was called wrongly")
                           : code == 2   ? TRANS ("it did not find the file")
                           : code == 3   ? TRANS ("no application to open it was found")
                           : code == 4   ? TRANS ("the application failed to open it")
                           : code == 255 ? TRANS ("it could not be run")
                                         : TRANS ("it reported an error");

        failures.emplace_back (target, TRANS ("The program that opens files on this desktop") + " (" + openerName + ") "
                                           + TRANS ("ended with an error:") + " " + meaning + " (" + TRANS ("exit code") + " "
                                           + juce::String ((int) code) + ").");
    }

    if (openers.empty())
        stopTimer();

    for (auto& [target, what] : failures)
        failed (target, what);
}

void DesktopOpener::failed (const juce::File& fileOrFolder, const juce::String& what)
{
    juce::Logger::writeToLog ("Could not open \"" + fileOrFolder.getFullPathName() + "\": " + what);
    listeners.call ([&] (Listener& l) { l.openFailed (fileOrFolder, what); });
}
