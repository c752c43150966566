/*
 * Runs a command as a child process and keeps its stdout and stderr apart, along with its exit
 * status. The child runs under env, which sets the extra entries, and a shell wrapper that
 * redirects stderr to a temporary file. Stdout is read until the stream ends or the deadline
 * passes; any time left is then spent waiting, and a child still running is killed.
 */
#include "ChildProgram.h"

ChildProgram ChildProgram::run (const juce::StringArray& command, const juce::StringArray& environment, int timeoutMs)
{
    ChildProgram result;
    const auto errFile = juce::File::createTempFile (".stderr");

    // juce::ChildProcess reads stdout (or both streams mixed): the shell sends stderr to a file.
    juce::StringArray args { "env" };
    args.addArray (environment);
    args.add ("QUORVANE_STDERR_FILE=" + errFile.getFullPathName());
    // "sh" fills $0, so "$@" is exactly the command; exec replaces the shell, so the exit status
    // is the command's own.
    args.addArray ({ "/bin/sh", "-c", "exec \"$@\" 2>\"$QUORVANE_STDERR_FILE\"", "sh" });
    args.addArray (command);

    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut))
        return result;

    juce::MemoryOutputStream out;
    char buffer[4096];
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto n = process.readProcessOutput (buffer, sizeof (buffer));
        if (n <= 0)
            break;
        out.write (buffer, (size_t) n);
    }

    // The unsigned difference wraps once the deadline has passed, for example end 10000 and now
    // 10050 give -50 as int, which jmax turns into a wait of 0.
    result.finished = process.waitForProcessToFinish (juce::jmax (0, (int) (end - juce::Time::getMillisecondCounter())));
    if (! result.finished)
        process.kill();

    result.exitStatus = result.finished ? (int) process.getExitCode() : -1;
    result.out = out.toString();
    result.err = errFile.loadFileAsString();
    errFile.deleteFile();
    return result;
}
