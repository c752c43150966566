/*
 * Renders a sweep's settings and results three ways: an aligned text table for the console, a JSON
 * document, and CSV. The text table lists every result, then the unreported-latency notes, any
 * early ends, and a per-setting summary when some setting has more than one run. invalidSummary
 * and exitStatus each scan every result of every setting. The JSON gains monitor and matrix keys
 * only when those vars have been set.
 */
#include "cli/SweepReport.h"

#include "cli/CliFailure.h"
#include "cli/ResultJson.h"
#include "cli/SettingSummary.h"
#include "cli/UnreportedLatencyNotes.h"
#include "results/csv/CsvText.h"

namespace
{
/** Rows of cells laid out in columns; numbers right-aligned, texts left-aligned. */
class TextTable
{
public:
    // The headings are the first row, so they count towards the column widths.
    explicit TextTable (juce::StringArray headings) { rows.push_back (std::move (headings)); }

    void add (juce::StringArray cells) { rows.push_back (std::move (cells)); }

    juce::String text() const
    {
        // Each column is as wide as its longest cell in any row. Rows may differ in length, so the
        // widths vector grows as new columns appear.
        std::vector<int> widths;
        for (auto& row : rows)
            for (int i = 0; i < row.size(); ++i)
            {
                if ((int) widths.size() <= i)
                    widths.push_back (0);
                widths[(size_t) i] = std::max (widths[(size_t) i], row[i].length());
            }

        juce::String out;
        for (auto& row : rows)
        {
            juce::String line;
            for (int i = 0; i < row.size(); ++i)
            {
                const auto& cell = row[i];
                // A non-empty cell made only of digits, dots and minus signs counts as a number
                // and is right-aligned: "48000" or "-1.5", but not "N/A" or "yes".
                const auto numeric = cell.containsOnly ("0123456789.-") && cell.isNotEmpty();
                const auto width = widths[(size_t) i];
                // The last cell of a row is not padded, and trimEnd removes any trailing spaces
                // left by the padding.
                line << (i > 0 ? "  " : "") << (numeric ? cell.paddedLeft (' ', width) : (i + 1 < row.size() ? cell.paddedRight (' ', width) : cell));
            }
            out << line.trimEnd() << "\n";
        }
        return out;
    }

private:
    std::vector<juce::StringArray> rows;
};

juce::String rateText (double rate)
{
    // Whole rates print without decimals, for example "48000"; any other rate prints with three
    // decimals.
    return juce::String (rate, rate == std::floor (rate) ? 0 : 3);
}

juce::String yesNo (bool value) { return value ? "yes" : "no"; }
} // namespace

SweepReport::SweepReport (const juce::String& type, const juce::String& input, const juce::String& output,
                          const std::vector<LatencySweep::Setting>& s)
    : typeName (type), inputDevice (input), outputDevice (output), settings (s)
{
}

// Writes one line per setting that ended early, for example "48000 Hz, buffer 256: measuring ended
// after 3 of 10 runs: " and the reason. "run" is singular when one run was asked for.
juce::String SweepReport::earlyEnds() const
{
    juce::String text;

    for (auto& s : settings)
        if (s.endedEarlyBecause.isNotEmpty())
            text << rateText (s.sampleRateHz) << " Hz, buffer " << s.bufferSizeSamples << ": measuring ended after "
                 << (int) s.results.size() << " of " << s.runsAsked << (s.runsAsked == 1 ? " run: " : " runs: ")
                 << s.endedEarlyBecause << "\n";

    return text;
}

juce::String SweepReport::invalidSummary() const
{
    int invalid = 0, total = 0;
    juce::String firstProblem;

    for (auto& s : settings)
        for (auto& r : s.results)
        {
            ++total;
            // The pre-increment equals 1 only at the first invalid result, so firstProblem holds
            // the first failure's reason in sweep order.
            if (! r.validMeasurement && ++invalid == 1)
                firstProblem = ResultVerdict::explain (r);
        }

    if (invalid == 0)
        return {};

    // For example: "2 of 12 results are invalid: " followed by the first reason.
    return juce::String (invalid) + " of " + juce::String (total) + (total == 1 ? " result is" : " results are") + " invalid: " + firstProblem;
}

// The first invalid result returns exitSomeInvalid at once. A sweep with no results at all also
// gives exitSomeInvalid, so exitAllValid needs at least one result.
int SweepReport::exitStatus() const
{
    bool any = false;

    for (auto& s : settings)
        for (auto& r : s.results)
        {
            any = true;
            if (! r.validMeasurement)
                return exitSomeInvalid;
        }

    return any ? exitAllValid : exitSomeInvalid;
}

juce::String SweepReport::table() const
{
    juce::String out;
    out << typeName << ": input \"" << inputDevice << "\", output \"" << outputDevice << "\"\n\n";

    TextTable results ({ "Rate (Hz)", "Buffer", "Run", "Reported", "Measured", "Reported ms", "Measured ms", "Valid", "Suspect", "Unreported", "Input", "Reason" });
    // The summary table is added only when some setting has more than one result; with single runs
    // it would repeat the rows above.
    bool severalRuns = false;

    for (auto& s : settings)
    {
        // Run numbers restart at 1 for each setting.
        int run = 0;
        severalRuns = severalRuns || s.results.size() > 1;

        for (auto& r : s.results)
        {
            // The reported columns are filled for invalid results too; only a zero rate gives
            // "N/A" for the reported milliseconds.
            const auto reported = r.reportedRoundTripSamples();
            results.add ({ rateText (r.sampleRateHz),
                           juce::String (r.bufferSizeSamples),
                           juce::String (++run),
                           juce::String (reported),
                           r.validMeasurement ? juce::String (r.latencySamples) : juce::String ("N/A"),
                           r.sampleRateHz > 0.0 ? juce::String (reported * 1000.0 / r.sampleRateHz, 3) : juce::String ("N/A"),
                           r.validMeasurement ? juce::String (r.latencyMs(), 3) : juce::String ("N/A"),
                           yesNo (r.validMeasurement),
                           yesNo (r.suspectResult),
                           UnreportedLatencyNotes::cell (r),
                           r.activeInput,
                           ResultVerdict::explain (r) });
        }
    }

    out << results.text();
    out << UnreportedLatencyNotes::text (settings, AudioServer::forDeviceType (typeName), inputDevice, outputDevice);

    if (const auto ends = earlyEnds(); ends.isNotEmpty())
        out << "\n"
            << ends;

    if (severalRuns)
    {
        TextTable summary ({ "Rate (Hz)", "Buffer", "Valid", "Min", "Max", "Mean", "Std dev", "Min ms", "Max ms", "Mean ms", "Std dev ms" });

        for (auto& s : settings)
        {
            const auto m = SettingSummary::of (s);
            const auto& samples = m.statistics.samples;
            const auto& ms = m.statistics.milliseconds;
            const auto some = m.hasFigures();
            // Every latency figure shows "N/A" when the setting had no valid run.
            const auto figure = [some] (double v, int decimals) { return some ? juce::String (v, decimals) : juce::String ("N/A"); };

            summary.add ({ rateText (m.sampleRateHz), juce::String (m.bufferSizeSamples),
                           juce::String (m.statistics.numValid) + "/" + juce::String (m.statistics.numMeasurements),
                           figure (samples.minimum, 0), figure (samples.maximum, 0),
                           figure (samples.mean, 2), figure (samples.standardDeviation, 2),
                           figure (ms.minimum, 3), figure (ms.maximum, 3),
                           figure (ms.mean, 3), figure (ms.standardDeviation, 3) });
        }

        out << "\nSummary of the valid results per setting (latencies in samples unless marked ms):\n"
            << summary.text();
    }

    return out;
}

juce::String SweepReport::json() const
{
    juce::Array<juce::var> results, summary;
    // The server is derived once from the type name and passed with every result, together with
    // the device names.
    const auto server = AudioServer::forDeviceType (typeName);

    for (auto& s : settings)
    {
        for (auto& r : s.results)
            results.add (ResultJson::toJson (r, server, inputDevice, outputDevice));

        summary.add (SettingSummary::of (s).toJson());
    }

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("results", results);
    root->setProperty ("summary", summary);
    // A void monitor or matrix leaves its key out entirely, rather than writing it as null.
    if (! monitor.isVoid())
        root->setProperty ("monitor", monitor);
    if (! matrix.isVoid())
        root->setProperty ("matrix", matrix);
    return juce::JSON::toString (juce::var (root.release())) + "\n";
}

juce::String SweepReport::csv() const
{
    // The header comes from the column catalogue, followed by one line per result in sweep order.
    // A setting with no results adds no lines.
    const auto columns = createResultColumnCatalogue();
    juce::MemoryOutputStream out;
    out << CsvText::header (columns) << "\n";

    for (auto& s : settings)
        for (auto& r : s.results)
            out << CsvText::line (columns, r) << "\n";

    return out.toUTF8();
}
