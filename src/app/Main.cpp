/*
 * Entry point that prints the version line or the usage for --version and --help (or -h) and
 * returns 0 before the framework starts; any other command line goes to the framework, which runs
 * QuorvaneApplication.
 */
#include "app/QuorvaneApplication.h"
#include "results/product/ProductIdentity.h"

#include <iostream>

JUCE_CREATE_APPLICATION_DEFINE (QuorvaneApplication)

int main (int argc, char* argv[])
{
    // Answered before the framework starts: no display, no single-instance check, no files.
    const juce::ArgumentList args (argc, argv);

    if (args.containsOption ("--version"))
    {
        std::cout << ProductIdentity::getWelcomeLine() << std::endl;
        return 0;
    }

    if (args.containsOption ("--help|-h"))
    {
        std::cout << "Usage: " << args.executableName.fromLastOccurrenceOf ("/", false, false) << " [--help | --version]\n"
                  << "Opens the Quorvane window, which measures the round-trip latency of an audio interface.\n"
                  << "Measurements from the command line: quorvane-cli --help\n";
        return 0;
    }

    // Must be set before JUCEApplicationBase::main, which calls createInstance to build the
    // application object that the macro above defines.
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
