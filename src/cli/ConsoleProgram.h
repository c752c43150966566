#pragma once

#include "cli/LatencySweep.h"

#include <ostream>

/** The console program without its entry point: reads the command line, lists the devices or
    measures them, and writes the results. A test can run it on a device manager that holds a
    stand-in device type. Results go to one stream, messages and progress to the other.
    Message thread.

        juce::AudioDeviceManager manager;
        ConsoleProgram program (manager, std::cout, std::cerr);
        return program.run (juce::ArgumentList (argc, argv));
*/
class ConsoleProgram
{
public:
    ConsoleProgram (juce::AudioDeviceManager& deviceManager, std::ostream& out, std::ostream& err);

    /** Runs the command and returns the exit status (see ExitStatus). */
    int run (const juce::ArgumentList& args);

    /** Progress lines on the error stream, each replacing the last (for a terminal). */
    bool showProgress = false;

    /** Handed to the sweep (tests change the stand-in loop-back per setting). */
    std::function<void (juce::AudioIODevice&)> onDeviceOpened;

    /** Handed to the sweep (the overhead benchmark times the first start and the last result). */
    std::function<void (const LatencySweep::Step&)> onMeasurementStarting;
    std::function<void (const LatencySweep::Step&, const RtlResult&)> onMeasurementFinished;

    /** "quorvane-cli 1.0.7" */
    static juce::String versionText();

private:
    int measure (const juce::ArgumentList& args);
    int list (const juce::ArgumentList& args);
    void progress (const juce::String& text);

    /** Writes to the output, keeping the reason of the first write that failed. */
    void write (const juce::String& text);

    /** Flushes the output; when anything written to it was lost, throws the failure that says so
        (exit status exitOutputLost). */
    void flushOutput();

    juce::AudioDeviceManager& deviceManager;
    std::ostream& out;
    std::ostream& err;
    int progressWidth = 0;
    int firstOutputError = 0;
};
