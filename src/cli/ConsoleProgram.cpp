#include "cli/ConsoleProgram.h"

#include "cli/CliFailure.h"
#include "cli/DeviceListing.h"
#include "cli/SelfTest.h"
#include "cli/SweepReport.h"
#include "results/product/ProductIdentity.h"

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
                         out << CliOptions::usage (a.executableName);
                     } });
    app.addCommand ({ "--version", "--version", "Prints the version", {}, [&] (const juce::ArgumentList& a) {
                         CliOptions::parse (a);
                         out << versionText() << "\n";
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
    }
    catch (const CliFailure& failure)
    {
        if (progressWidth > 0)
            progress ({});

        out.flush();
        err << failure.message << std::endl;

        if (failure.showUsage)
            err << "\n"
                << CliOptions::usage (args.executableName);

        err.flush();
        return failure.exitStatus;
    }

    out.flush();
    return status;
}

int ConsoleProgram::list (const juce::ArgumentList& args)
{
    const auto options = CliOptions::parse (args);
    const DeviceListing listing (deviceManager, options.typeName);
    out << (options.format == CliOptions::Format::json ? listing.json() : listing.text());
    return exitAllValid;
}

int ConsoleProgram::measure (const juce::ArgumentList& args)
{
    const auto options = CliOptions::parse (args);

    LatencySweep sweep (deviceManager, options);
    sweep.onDeviceOpened = onDeviceOpened;
    sweep.onMeasurementFinished = onMeasurementFinished;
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
    const SweepReport report (sweep.getTypeName(), sweep.getInputDevice(), sweep.getOutputDevice(), settings);

    if (! settings.empty())
    {
        switch (options.format)
        {
            case CliOptions::Format::json: out << report.json(); break;
            case CliOptions::Format::csv: out << report.csv(); break;
            case CliOptions::Format::table:
            default: out << report.table(); break;
        }
    }

    if (failure.has_value())
        throw *failure;

    const auto status = report.exitStatus();

    if (status != exitAllValid)
    {
        int invalid = 0, total = 0;
        juce::String firstProblem;

        for (auto& s : settings)
            for (auto& r : s.results)
            {
                ++total;
                if (! r.validMeasurement && ++invalid == 1)
                    firstProblem = SweepReport::problemOf (r);
            }

        out.flush();
        err << invalid << " of " << total << (total == 1 ? " result is" : " results are") << " invalid: " << firstProblem << std::endl;
    }

    return status;
}

void ConsoleProgram::progress (const juce::String& text)
{
    // One line, overwritten: the last text padded with blanks, then the cursor back at its start.
    err << "\r" << text.paddedRight (' ', progressWidth) << "\r" << std::flush;
    progressWidth = text.length();
}
