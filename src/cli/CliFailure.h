#pragma once

#include <juce_core/juce_core.h>

/** The console program's exit statuses. */
enum ExitStatus : int
{
    exitAllValid = 0,           // every result is valid
    exitSomeInvalid = 1,        // at least one result is invalid
    exitUsageOrDevice = 2,      // a usage error, or a device that cannot be opened as asked
    exitOutsideExpectation = 3, // a valid result lies outside --expect
    exitOutputLost = 74         // the output could not be written (the system's code for an I/O error)
};

/** Ends the console program's current command with a message for stderr and an exit status.
    Thrown only by the console program's own code and caught by ConsoleProgram::run. */
struct CliFailure
{
    juce::String message;
    int exitStatus = exitUsageOrDevice;
    bool showUsage = false; // a mistake on the command line: the usage follows the message
};
