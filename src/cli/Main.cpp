// The console program: measures round-trip latency from the command line with the engine of the
// window. See ConsoleProgram for the work; this only sets up the message loop and the devices.

#include "cli/CliFailure.h"
#include "cli/ConsoleDeviceManager.h"
#include "cli/ConsoleProgram.h"

#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace
{
/** The engine's log lines are the window's debug log; here they are dropped rather than
    written into the application's folder or mixed into the program's output. */
struct DiscardingLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};
} // namespace

int main (int argc, char* argv[])
{
    const juce::ArgumentList args (argc, argv);

    // With stdout closed, everything written would be lost, or land in whatever file
    // the devices open first (it would take descriptor 1): stop before anything is opened.
    if (::fcntl (STDOUT_FILENO, F_GETFD) == -1)
    {
        std::cerr << "The output could not be written (stdout is closed): what it should hold is lost" << std::endl;
        return exitOutputLost;
    }

    // The engine's timer and the devices' change messages run on this thread's message loop.
    juce::MessageManager::getInstance();
    DiscardingLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    int status = 0;
    {
        ConsoleDeviceManager deviceManager (args);
        ConsoleProgram program (deviceManager, std::cout, std::cerr);
        program.showProgress = isatty (STDERR_FILENO) != 0;
        status = program.run (args);
    }

    juce::Logger::setCurrentLogger (nullptr);
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return status;
}
