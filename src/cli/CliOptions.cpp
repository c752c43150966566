/*
 * Turns the console program's arguments into a CliOptions, or throws a CliFailure that asks for
 * the usage text, and supplies that text. parse walks the arguments once. Each argument is matched
 * against the value and flag tables and recorded among the options seen, so that a repeat fails.
 * It then either sets a flag or takes a value, which the helpers check and convert. The rules that
 * link options are applied only after the walk, so they do not depend on the order in which the
 * options were given.
 */
#include "cli/CliOptions.h"

#include "cli/CliFailure.h"
#include "measurement/MonitorSettings.h"

namespace
{
// Matched by isLongOption, so each may take its value after "=" or as the next argument.
const char* const valueOptions[] = { "--type", "--input", "--output", "--device", "--rate",
                                     "--buffer", "--outputs", "--inputs", "--runs", "--expect", "--monitor", "--every" };
// Matched by exact text, so a flag written with "=", such as "--json=1", is an unknown option.
const char* const flagOptions[] = { "--ext", "--json", "--csv", "--list", "--help", "--version", "--self-test", "--reopen", "--matrix" };

[[noreturn]] void usageError (const juce::String& message)
{
    // The true flag makes the caller print the usage after the message; the exit status is 2.
    throw CliFailure { message, exitUsageOrDevice, true };
}

juce::StringArray listItems (const juce::String& option, const juce::String& value)
{
    // Spaces around items are trimmed. An empty item, as in "48000,,44100" or "48000,", stays as
    // an empty string and is rejected below.
    auto items = juce::StringArray::fromTokens (value, ",", {});
    items.trim();

    if (items.isEmpty() || items.contains ({}))
        usageError (option + " expects a comma-separated list, not \"" + value + "\"");

    return items;
}

int positiveInteger (const juce::String& option, const juce::String& text)
{
    const auto trimmed = text.trim();

    // Only plain digits pass, so signs and decimals fail; nine digits at most keeps 999999999
    // below the int maximum, and "0" or "000" fail the above-zero test.
    if (! trimmed.containsOnly ("0123456789") || trimmed.length() > 9 || trimmed.getIntValue() <= 0)
        usageError (option + " expects a whole number above 0, not \"" + text + "\"");

    return trimmed.getIntValue();
}

double positiveNumber (const juce::String& option, const juce::String& text)
{
    // Digits with at most one decimal point: "1.2.3" is a mistake, not 1.2.
    const auto trimmed = text.trim();
    // Both index calls give -1 when there is no point, so "48000" passes; "1.2.3" fails, ".5"
    // reads as 0.5, and "1e3" or "-1" fail the character set.
    const auto wellFormed = trimmed.containsOnly ("0123456789.") && trimmed.containsAnyOf ("0123456789")
                         && trimmed.indexOfChar ('.') == trimmed.lastIndexOfChar ('.');

    if (! wellFormed || trimmed.getDoubleValue() <= 0.0)
        usageError (option + " expects numbers above 0, not \"" + text + "\"");

    return trimmed.getDoubleValue();
}

juce::Array<int> channelList (const juce::String& option, const juce::String& value)
{
    juce::Array<int> channels;

    // Repeated channels are dropped and the order of first appearance is kept: "1,3,1" gives 1 and
    // 3.
    for (auto& item : listItems (option, value))
        channels.addIfNotAlreadyThere (positiveInteger (option, item));

    return channels;
}
} // namespace

CliOptions CliOptions::parse (const juce::ArgumentList& args)
{
    CliOptions o;
    // Option names as matched, with "-h" recorded as "--help", so that a repeat of either spelling
    // is caught and the checks after the loop can ask which options were given.
    juce::StringArray seen;
    // Held apart until the loop ends, so --device conflicts with --input or --output whichever
    // comes first.
    juce::String deviceForBoth;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto arg = args[i];

        const char* option = nullptr;
        bool takesValue = false;

        for (auto* name : valueOptions)
            if (option == nullptr && arg.isLongOption (name))
                option = name, takesValue = true;

        for (auto* name : flagOptions)
            if (option == nullptr && arg.text == name)
                option = name;

        // Checked after both tables so that the short spelling counts as --help for the repeat
        // check: "--help -h" fails as a repeat.
        if (arg.text == "-h")
            option = "--help";

        // An unmatched argument that starts with a dash is an unknown option; anything else, such
        // as a stray word, is unexpected.
        if (option == nullptr)
            usageError (arg.isOption() ? "Unknown option " + arg.text : "Unexpected argument \"" + arg.text + "\"");

        const juce::String name (option);

        // Even options that take lists may appear only once: "--rate 44100 --rate 48000" fails,
        // while "--rate 44100,48000" passes.
        if (seen.contains (name))
            usageError (name + " is given more than once");

        seen.add (name);

        if (! takesValue)
        {
            if (name == "--ext")
                o.extendedMode = true;
            if (name == "--list")
                o.list = true;
            if (name == "--help")
                o.help = true;
            if (name == "--version")
                o.version = true;
            if (name == "--self-test")
                o.selfTest = true;
            if (name == "--reopen")
                o.reopen = true;
            if (name == "--matrix")
                o.matrix = true;
            if (name == "--json")
                o.format = Format::json;
            if (name == "--csv")
                o.format = Format::csv;
            continue;
        }

        // "--rate=48000" or "--rate 48000".
        juce::String value;

        // The next argument becomes the value unless it begins with a double dash: "--rate --json"
        // leaves --json for the next pass and fails below for lack of a value, while "--runs -5"
        // takes "-5" and then fails the number check.
        if (arg.text.containsChar ('='))
            value = arg.getLongOptionValue();
        else if (i + 1 < args.size() && ! args[i + 1].isLongOption())
            value = args[++i].text;

        // A value of only spaces, or "--rate=" with nothing after it, is rejected here.
        if (value.trim().isEmpty())
            usageError (name + " needs a value");

        if (name == "--type")
            o.typeName = value;
        else if (name == "--input")
            o.inputDevice = value;
        else if (name == "--output")
            o.outputDevice = value;
        else if (name == "--device")
            deviceForBoth = value;
        else if (name == "--runs")
            o.runs = positiveInteger (name, value);
        else if (name == "--monitor")
            o.monitorSeconds = positiveNumber (name, value);
        else if (name == "--every")
            o.everySeconds = positiveNumber (name, value);
        else if (name == "--expect")
            o.expectation = LatencyExpectation::parse (name, value);
        else if (name == "--outputs")
            o.outputChannels = channelList (name, value);
        else if (name == "--inputs")
            o.inputChannels = channelList (name, value);
        else if (name == "--rate")
        {
            // Rates that are equal as doubles count once, so "48000,48000.0" keeps a single 48000.
            for (auto& item : listItems (name, value))
                if (! o.sampleRates.contains (positiveNumber (name, item)))
                    o.sampleRates.add (positiveNumber (name, item));
        }
        else if (name == "--buffer")
        {
            // "all" in any case asks for every size; it cannot be mixed into a list, since
            // "all,256" goes to the list branch and fails the number check.
            if (value.trim().equalsIgnoreCase ("all"))
                o.allBufferSizes = true;
            else
                for (auto& item : listItems (name, value))
                    o.bufferSizes.addIfNotAlreadyThere (positiveInteger (name, item));
        }
    }

    // Checked after the loop because each of the two sets the format, and the later one would
    // otherwise win without notice.
    if (seen.contains ("--json") && seen.contains ("--csv"))
        usageError ("--json and --csv exclude each other");

    if (deviceForBoth.isNotEmpty())
    {
        if (o.inputDevice.isNotEmpty() || o.outputDevice.isNotEmpty())
            usageError ("--device names both devices: give it without --input and --output");

        o.inputDevice = o.outputDevice = deviceForBoth;
    }

    // Any other option makes the self-test an error, --help and --json included.
    if (o.selfTest)
        for (auto& option : seen)
            if (option != "--self-test" && option != "--rate")
                usageError ("--self-test takes no option but --rate, not " + option);

    // --every and --reopen mean nothing without --monitor; when both are given, the message names
    // --every.
    if ((seen.contains ("--every") || seen.contains ("--reopen")) && ! o.isMonitor())
        usageError ((seen.contains ("--every") ? juce::String ("--every") : juce::String ("--reopen")) + " belongs to --monitor");

    if (o.isMonitor())
    {
        if (seen.contains ("--runs"))
            usageError ("--monitor runs every --every seconds for its duration: give it without --runs");

        // A single setting only: more than one rate or buffer size, or "--buffer all", is refused.
        if (o.sampleRates.size() > 1 || o.bufferSizes.size() > 1 || o.allBufferSizes)
            usageError ("--monitor measures one setting: give at most one --rate and one --buffer");

        // The interval and duration are checked by MonitorSettings::problem, and any text it
        // returns becomes the usage error; everySeconds stays at its default of 10 when --every is
        // absent.
        MonitorSettings monitor;
        monitor.intervalSeconds = o.everySeconds;
        monitor.durationSeconds = o.monitorSeconds;
        if (const auto problem = monitor.problem(); problem.isNotEmpty())
            usageError (problem);
    }

    if (o.matrix)
    {
        if (o.isMonitor() || seen.contains ("--runs"))
            usageError ("--matrix makes one run per output: give it without --monitor and --runs");

        if (o.sampleRates.size() > 1 || o.bufferSizes.size() > 1 || o.allBufferSizes)
            usageError ("--matrix measures one setting: give at most one --rate and one --buffer");
    }

    // positiveInteger already limits --runs to nine digits; this narrows it further, so 10000
    // passes and 10001 fails.
    if (o.runs > 10000)
        usageError ("--runs allows at most 10000 runs");

    return o;
}

juce::String CliOptions::usage (const juce::String& programName)
{
    // Only the part after the last "/" is shown: "/usr/local/bin/quorvane-cli" gives
    // "quorvane-cli", and a name with no "/" is kept whole.
    const auto name = programName.fromLastOccurrenceOf ("/", false, false);

    // The exit statuses listed here match the ExitStatus values in CliFailure.h, so a change to
    // one must be made in the other.
    return "Usage: " + name + " [options]\n"
                              "Measures the round-trip latency of an audio device through a loop-back connection (a cable\n"
                              "from an output to an input), with the same engine and analysis as the Quorvane window.\n"
                              "\n"
                              "  --list               list device types, devices, their channels, sample rates and buffer sizes\n"
                              "  --type NAME          device type (ALSA, JACK, ...); default: the first type with devices\n"
                              "  --device DEVICE      the device for both directions\n"
                              "  --input DEVICE       the input device (default: the type's default)\n"
                              "  --output DEVICE      the output device (default: the type's default)\n"
                              "  --rate R[,R...]      sample rates in Hz; default: the device's own choice\n"
                              "  --buffer B[,B...]    buffer sizes in samples, or \"all\" for every size the device offers;\n"
                              "                       default: the device's default\n"
                              "  --outputs N[,N...]   output channel numbers, from 1 (default: 1)\n"
                              "  --inputs N[,N...]    input channel numbers, from 1 (default: 1)\n"
                              "  --ext                extended mode (a longer capture, for long loops)\n"
                              "  --runs N             measurements per setting (default: 1); a device fault (stop, restart,\n"
                              "                       error) ends that setting's runs at once, and the report says why\n"
                              "  --expect N[:T]       a check for scripts: a valid result whose latency differs from N samples by\n"
                              "                       more than T (default 0) ends the program with exit status 3\n"
                              "  --monitor DURATION   a measurement every --every seconds for DURATION seconds, on one setting:\n"
                              "                       one line per run as it arrives, then the spread (min, max, mean, sd),\n"
                              "                       the drift in ppm from a straight-line fit with its 95 % interval, and\n"
                              "                       every jump of half a sample or more with its size and time\n"
                              "  --every SECONDS      the interval of --monitor, 1 to 600 (default: 10)\n"
                              "  --reopen             with --monitor: close and reopen the device before each run (the spread\n"
                              "                       across restarts); without it the device stays open (within one stream)\n"
                              "  --matrix             the pattern on one of the --outputs at a time, every one of the --inputs\n"
                              "                       recorded: a grid of outputs by inputs with each pair's latency, return\n"
                              "                       level and polarity, the best input per output, and notes where pairs\n"
                              "                       differ by more than a sample or a polarity is inverted; each output's\n"
                              "                       run is a result (JSON: \"matrix\" beside the results; CSV: the grid)\n"
                              "  --json               results as JSON: every field of each result, and a summary per setting\n"
                              "  --csv                results as CSV, in the layout of the measurements results file\n"
                              "  --help, -h           this text\n"
                              "  --version            the version\n"
                              "  --self-test          runs the analysis on a simulated loop of known delay (at the --rate\n"
                              "                       given, default 48000) and prints its accuracy: bias, RMS and largest\n"
                              "                       error of the fractional latency, and how often the uncertainty holds\n"
                              "                       the truth; measures no device\n"
                              "\n"
                              "The device is reopened for every sample rate and buffer size of the lists. With JACK, every\n"
                              "client with ports is a device: --type JACK --input latent --output latent measures the loop\n"
                              "through the client \"latent\". Results go to stdout; progress goes to stderr when it is a terminal.\n"
                              "The summary's standard deviation is that of the sample (n - 1) over the valid results.\n"
                              "\n"
                              "Each result states the latency that the driver does not report (measured minus reported round\n"
                              "trip), with corrections for the audio server in use; JSON results also name the audio server\n"
                              "(JACK or PipeWire's JACK layer) and its version, and the input and output devices.\n"
                              "\n"
                              "Exit status: 0 when every result is valid, 1 when some result is invalid, 2 for a usage error\n"
                              "or a device that cannot be opened as asked, 3 when a valid result lies outside --expect (each\n"
                              "such result and its difference on stderr), 74 when the output could not be written (a full\n"
                              "disk, a closed stdout): the results are then lost, whatever they were. --self-test: 0 when every\n"
                              "accuracy goal is met, 1 when not.\n";
}
