/*
 * Forks scripts/loopback under bash in a process group of its own, with HOME set and stdout and
 * stderr going to the output file, then reads that file back for the server name and the cable
 * patches. The server can be killed and started again by a second fork of jackd, which the
 * destructor stops after the script's group.
 */
#include "LoopbackRun.h"

#include "X11TestTools.h"

#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

LoopbackRun::LoopbackRun (const juce::File& homeFolder, const juce::File& outputFile) : output (outputFile)
{
    const juce::String script = juce::String (QUORVANE_SOURCE_DIR) + "/scripts/loopback";
    const juce::String app (QUORVANE_APP_PATH);

    pid = fork();
    if (pid == 0)
    {
        // Making the child a group leader lets the destructor signal the script, its server and
        // the application together through -pid.
        setpgid (0, 0);
        setenv ("HOME", homeFolder.getFullPathName().toRawUTF8(), 1);
        const auto fd = open (output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2 (fd, 1);
        dup2 (fd, 2);
        execl ("/bin/bash", "bash", script.toRawUTF8(), app.toRawUTF8(), (char*) nullptr);
        // Reached only when execl fails; _exit keeps the child from running the parent's exit
        // handlers.
        _exit (127);
    }
}

LoopbackRun::~LoopbackRun()
{
    // The script stops its server once the application has gone.
    if (! waitForExit (100))
    {
        // Escalation: 100 ms for the script to end by itself, 20 s after SIGTERM to the group,
        // then SIGKILL and 5 s more.
        kill (-pid, SIGTERM);
        if (! waitForExit (20000))
        {
            kill (-pid, SIGKILL);
            waitForExit (5000);
        }
    }

    if (restartedServerPid > 0)
    {
        kill (restartedServerPid, SIGTERM);
        // Polls up to 200 times 50 ms, about 10 s, reaping the restarted server so that it leaves
        // no zombie.
        for (int i = 0; i < 200 && waitpid (restartedServerPid, nullptr, WNOHANG) == 0; ++i)
            juce::Thread::sleep (50);
    }
}

std::unique_ptr<LoopbackRun> LoopbackRun::startUntilWindowShows (const juce::File& homeFolder, const juce::File& outputFile,
                                                                 const juce::String& windowTitle, unsigned long& window)
{
    std::unique_ptr<LoopbackRun> started;
    std::vector<unsigned long> windows;
    const auto giveUp = juce::Time::getMillisecondCounter() + 120000;

    // Each round destroys the previous run, which stops its script, starts a new one and waits up
    // to 30 s for the script to end or the window to appear; without a window it pauses 1 s and
    // tries again until 120 s have passed.
    while (windows.empty() && juce::Time::getMillisecondCounter() < giveUp)
    {
        started.reset();
        started = std::make_unique<LoopbackRun> (homeFolder, outputFile);
        X11TestTools::waitUntil ([&] { return started->hasExited() || ! X11TestTools::findWindowsNamed (windowTitle).empty(); },
                                 30000);
        windows = X11TestTools::findWindowsNamed (windowTitle);
        if (windows.empty())
            juce::Thread::sleep (1000);
    }

    // Two or more windows with the title count as a failure just as none does: window is 0 in both
    // cases, while the last run is still returned.
    window = windows.size() == 1 ? windows.front() : 0;
    return started;
}

bool LoopbackRun::waitForExit (int timeoutMs)
{
    // Without a child there is nothing to wait for, and once reaped a second waitpid on the pid
    // would fail, so exited remembers it.
    if (pid <= 0 || exited)
        return true;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The do-while polls once even with a zero timeout, which is how hasExited() checks without
    // waiting.
    do
    {
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            exited = true;
            return true;
        }
        juce::Thread::sleep (50);
    } while (juce::Time::getMillisecondCounter() < end);

    return false;
}

juce::String LoopbackRun::getServerName() const
{
    return getOutput().fromFirstOccurrenceOf ("private JACK server '", false, false).upToFirstOccurrenceOf ("'", false, false);
}

int LoopbackRun::countCablePatches() const
{
    juce::StringArray lines;
    lines.addLines (getOutput());
    int count = 0;
    for (auto& line : lines)
        if (line.startsWith ("loopback: connected "))
            ++count;
    return count;
}

bool LoopbackRun::waitForCablePatches (int count, int timeoutMs) const
{
    return X11TestTools::waitUntil ([&] { return countCablePatches() >= count; }, timeoutMs);
}

int LoopbackRun::findServerProcess() const
{
    const auto name = getServerName();
    if (name.isEmpty())
        return -1;

    juce::ChildProcess pgrep;
    // The trailing space after the name keeps a server whose name merely begins with this one from
    // matching; the first pid pgrep lists is used, and no output gives 0.
    if (! pgrep.start (juce::StringArray { "pgrep", "-f", "jackd .*--name " + name + " " }))
        return -1;

    return pgrep.readAllProcessOutput().trim().upToFirstOccurrenceOf ("\n", false, false).getIntValue();
}

bool LoopbackRun::killServer()
{
    const auto server = findServerProcess();
    if (server <= 0 || kill (server, SIGKILL) != 0)
        return false;

    // Signal 0 only tests whether the process still exists; this polls up to 200 times 20 ms,
    // about 4 s.
    for (int i = 0; i < 200 && kill (server, 0) == 0; ++i)
        juce::Thread::sleep (20);

    return kill (server, 0) != 0;
}

bool LoopbackRun::restartServer()
{
    const auto name = getServerName();
    const auto log = output.getSiblingFile (output.getFileNameWithoutExtension() + "-restarted-jackd.txt");

    // Real-time scheduling where the system grants it, as scripts/loopback starts it: without it
    // a busy machine makes the dummy driver's periods late and every measurement sees an xrun.
    const bool realtime = std::system ("chrt -f 10 true >/dev/null 2>&1") == 0;

    restartedServerPid = fork();
    if (restartedServerPid == 0)
    {
        setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        const auto fd = open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2 (fd, 1);
        dup2 (fd, 2);
        execlp ("jackd", "jackd", realtime ? "--realtime" : "--no-realtime", "--name", name.toRawUTF8(), "-d", "dummy", "-r", "48000", "-p", "256",
                "-C", "2", "-P", "2", (char*) nullptr);
        _exit (127);
    }

    // The server answers before its driver's ports are registered: wait for those.
    for (int i = 0; i < 100; ++i)
    {
        juce::ChildProcess lsp;
        if (lsp.start (juce::StringArray { "env", "JACK_DEFAULT_SERVER=" + name, "JACK_NO_START_SERVER=1", "jack_lsp" }))
        {
            const auto ports = lsp.readAllProcessOutput();
            // Up to 100 tries 100 ms apart, about 10 s plus the time jack_lsp takes; false when
            // the ports never appear.
            if (ports.contains ("system:playback_1") && ports.contains ("system:capture_1"))
                return true;
        }
        juce::Thread::sleep (100);
    }

    return false;
}
