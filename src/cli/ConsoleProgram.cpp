#include "cli/ConsoleProgram.h"

#include "cli/CliFailure.h"
#include "cli/DeviceListing.h"
#include "cli/MonitorReport.h"
#include "cli/SelfTest.h"
#include "cli/SweepReport.h"
#include "results/product/ProductIdentity.h"

#include <cerrno>
#include <cstring>

ConsoleProgram::ConsoleProgram (juce::AudioDeviceManager& dm, std::ostream& o, std::ostream& e)
    : deviceManager (dm), out (o), err (e)
{
}

juce::String ConsoleProgram::versionText()
{
    return "quorvane-cli " + ProductIdentity::getVersion();
}

int ConsoleProgram::run (const juce::ArgumentList& args)
{
    int status = exitAllValid;

    // The framework's command table picks the command; every command reads all the options,
    // so that a mistyped option is an error whichever command it comes with.
    juce::ConsoleApplication app;
    app.addCommand ({ "--help|-h", "--help", "Prints the usage", {}, [&] (const juce::ArgumentList& a) {
                         CliOptions::parse (a);
                         write (CliOptions::usage (a.executableName));
                     } });
    app.addCommand ({ "--version", "--version", "Prints the version", {}, [&] (const juce::ArgumentList& a) {
                         CliOptions::parse (a);
                         write (versionText() + "\n");
                     } });
    app.addCommand ({ "--self-test", "--self-test", "Runs the analysis on a simulated loop", {}, [&] (const juce::ArgumentList& a) {
                         const auto rates = CliOptions::parse (a).sampleRates;
                         const auto problem = SelfTest::problemWith (rates);
                         if (problem.isNotEmpty())
                             throw CliFailure { problem, exitUsageOrDevice, true };
                         status = SelfTest::run (rates, out);
                     } });
    app.addCommand ({ "--list", "--list", "Lists the devices", {}, [&] (const juce::ArgumentList& a) { status = list (a); } });
    app.addDefaultCommand ({ "", "[options]", "Measures", {}, [&] (const juce::ArgumentList& a) { status = measure (a); } });

    try
    {
        app.findCommand (args, false)->command (args);
        flushOutput();
    }
    catch (const CliFailure& failure)
    {
        if (progressWidth > 0)
            progress ({});

        // Whatever ended the command, output lost on the way is said too: a script must not
        // take a cut file for the results.
        juce::String lost;

        if (failure.exitStatus != exitOutputLost)
        {
            try
            {
                flushOutput();
            }
            catch (const CliFailure& f)
            {
                lost = f.message;
            }
        }

        err << failure.message << std::endl;

        if (failure.showUsage)
            err << "\n"
                << CliOptions::usage (args.executableName);

        if (lost.isNotEmpty())
            err << lost << std::endl;

        err.flush();
        return lost.isNotEmpty() ? (int) exitOutputLost : failure.exitStatus;
    }

    return status;
}

void ConsoleProgram::write (const juce::String& text)
{
    // A long text reaches the system in pieces as it is written, not at the flush: the reason of
    // the first piece that failed is the one to tell.
    errno = 0;
    out << text;

    if (! out.good() && firstOutputError == 0)
        firstOutputError = errno;
}

void ConsoleProgram::flushOutput()
{
    errno = 0;
    out.flush();

    if (out.good())
        return;

    const auto error = firstOutputError != 0 ? firstOutputError : errno;
    throw CliFailure { "The output could not be written" + (error != 0 ? " (" + juce::String (std::strerror (error)) + ")" : juce::String())
                           + ": what it should hold is lost",
                       exitOutputLost };
}

int ConsoleProgram::list (const juce::ArgumentList& args)
{
    const auto options = CliOptions::parse (args);
    const DeviceListing listing (deviceManager, options.typeName);
    write (options.format == CliOptions::Format::json ? listing.json() : listing.text());
    return exitAllValid;
}

int ConsoleProgram::measure (const juce::ArgumentList& args)
{
    const auto options = CliOptions::parse (args);

    LatencySweep sweep (deviceManager, options);
    bool clocksNamed = false;
    sweep.onDeviceOpened = [this, &clocksNamed] (juce::AudioIODevice& device) {
        // Said once, before the first measurement: the results will say it again in their notes.
        if (const auto note = MeasurementSession::separateClocksNote (deviceManager); note.isNotEmpty() && ! clocksNamed)
        {
            clocksNamed = true;
            err << "Note: " << note << std::endl;
        }

        if (onDeviceOpened != nullptr)
            onDeviceOpened (device);
    };
    sweep.onMeasurementFinished = [this, &sweep, &options] (const LatencySweep::Step& step, const RtlResult& result) {
        // A monitor's table tells each run as it arrives: a monitor may run for hours.
        if (options.isMonitor() && options.format == CliOptions::Format::table && ! sweep.getMonitor().getPoints().empty())
        {
            if (progressWidth > 0)
                progress ({});
            write (MonitorReport::runLine (step.run, step.numRuns, sweep.getMonitor().getPoints().back(), result) + "\n");
            out.flush();
        }

        if (onMeasurementFinished != nullptr)
            onMeasurementFinished (step, result);
    };
    sweep.onMeasurementStarting = [this] (const LatencySweep::Step& step) {
        if (showProgress)
            progress ("Measuring " + juce::String (step.sampleRateHz, 0) + " Hz, buffer " + juce::String (step.bufferSizeSamples)
                      + " (setting " + juce::String (step.setting) + " of " + juce::String (step.numSettings)
                      + "), run " + juce::String (step.run) + " of " + juce::String (step.numRuns) + "...");

        if (onMeasurementStarting != nullptr)
            onMeasurementStarting (step);
    };

    auto settings = sweep.plan();

    // A device that fails part-way still leaves the results measured until then.
    std::optional<CliFailure> failure;

    try
    {
        sweep.measure (settings);
    }
    catch (const CliFailure& f)
    {
        failure = f;
    }

    if (progressWidth > 0)
        progress ({});

    settings.erase (std::remove_if (settings.begin(), settings.end(), [] (auto& s) { return s.results.empty(); }), settings.end());
    SweepReport report (sweep.getTypeName(), sweep.getInputDevice(), sweep.getOutputDevice(), settings);

    if (options.matrix)
    {
        report.setMatrix (sweep.getMatrix().json());

        switch (options.format)
        {
            case CliOptions::Format::json: write (report.json()); break;
            case CliOptions::Format::csv: write (sweep.getMatrix().csv()); break;
            case CliOptions::Format::table:
            default:
                write (sweep.getTypeName() + ": input \"" + sweep.getInputDevice() + "\", output \"" + sweep.getOutputDevice() + "\"\n\n"
                       + sweep.getMatrix().table());
                break;
        }
    }
    else if (options.isMonitor())
    {
        report.setMonitor (MonitorReport::json (sweep.getMonitor(), sweep.monitorSettings()));
        const auto summary = MonitorReport::summary (sweep.getMonitor(), sweep.monitorSettings());

        // The table's runs are out already; CSV keeps the results file's layout, so its summary
        // goes beside it, to the error stream.
        if (options.format == CliOptions::Format::table)
            write ("\n" + summary);
        else if (options.format == CliOptions::Format::csv)
        {
            write (report.csv());
            flushOutput();
            err << summary << std::flush;
        }
        else
            write (report.json());
    }
    else if (! settings.empty())
    {
        switch (options.format)
        {
            case CliOptions::Format::json: write (report.json()); break;
            case CliOptions::Format::csv: write (report.csv()); break;
            case CliOptions::Format::table:
            default: write (report.table()); break;
        }
    }

    // A device fault ends a setting at once: say where and why, whatever follows.
    if (const auto earlyEnds = report.earlyEnds(); earlyEnds.isNotEmpty())
    {
        flushOutput();
        err << earlyEnds << std::flush;
    }

    if (failure.has_value())
        throw *failure;

    const auto status = report.exitStatus();

    if (const auto invalid = report.invalidSummary(); invalid.isNotEmpty())
    {
        flushOutput();
        err << invalid << std::endl;
    }

    // --expect: a valid result outside the expectation fails the check, whatever else happened.
    juce::StringArray misses;
    for (auto& s : settings)
        misses.addArray (options.expectation.describeMisses (s.results));

    if (! misses.isEmpty())
    {
        flushOutput();
        err << misses.joinIntoString ("\n") << std::endl;
        return exitOutsideExpectation;
    }

    return status;
}

void ConsoleProgram::progress (const juce::String& text)
{
    // One line, overwritten: the last text padded with blanks, then the cursor back at its start.
    err << "\r" << text.paddedRight (' ', progressWidth) << "\r" << std::flush;
    progressWidth = text.length();
}
