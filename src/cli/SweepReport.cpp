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
    explicit TextTable (juce::StringArray headings) { rows.push_back (std::move (headings)); }

    void add (juce::StringArray cells) { rows.push_back (std::move (cells)); }

    juce::String text() const
    {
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
                const auto numeric = cell.containsOnly ("0123456789.-") && cell.isNotEmpty();
                const auto width = widths[(size_t) i];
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
    return juce::String (rate, rate == std::floor (rate) ? 0 : 3);
}

juce::String yesNo (bool value) { return value ? "yes" : "no"; }
} // namespace

SweepReport::SweepReport (const juce::String& type, const juce::String& input, const juce::String& output,
                          const std::vector<LatencySweep::Setting>& s)
    : typeName (type), inputDevice (input), outputDevice (output), settings (s)
{
}

juce::String SweepReport::problemOf (const RtlResult& r)
{
    if (r.validMeasurement)
        return {};

    if (r.deviceError)
        return "the device reported an error during the measurement";
    if (r.deviceStopped)
        return "the device stopped during the measurement";
    if (r.deviceRestarted)
        return "the device restarted during the measurement";
    if (r.xRunOccurred)
        return "buffer under/overruns (xruns) occurred during the measurement";
    if (r.returnLevelDb <= r.noiseFloorDb + 15.0f)
        return "no signal came back: the return level (" + juce::String (r.returnLevelDb, 1) + " dB) is not 15 dB above the noise floor ("
             + juce::String (r.noiseFloorDb, 1) + " dB); check the loop-back connection";
    return "the test pattern was not found in the recording";
}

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
    bool severalRuns = false;

    for (auto& s : settings)
    {
        int run = 0;
        severalRuns = severalRuns || s.results.size() > 1;

        for (auto& r : s.results)
        {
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
                           problemOf (r) });
        }
    }

    out << results.text();
    out << UnreportedLatencyNotes::text (settings, AudioServer::forDeviceType (typeName), inputDevice, outputDevice);

    if (severalRuns)
    {
        TextTable summary ({ "Rate (Hz)", "Buffer", "Valid", "Min", "Max", "Mean", "Std dev", "Min ms", "Max ms", "Mean ms", "Std dev ms" });

        for (auto& s : settings)
        {
            const auto m = SettingSummary::of (s.sampleRateHz, s.bufferSizeSamples, s.results);
            const auto some = m.validRuns > 0;
            const auto figure = [some] (double v, int decimals) { return some ? juce::String (v, decimals) : juce::String ("N/A"); };

            summary.add ({ rateText (m.sampleRateHz), juce::String (m.bufferSizeSamples),
                           juce::String (m.validRuns) + "/" + juce::String (m.runs),
                           some ? juce::String (m.minimumSamples) : juce::String ("N/A"),
                           some ? juce::String (m.maximumSamples) : juce::String ("N/A"),
                           figure (m.meanSamples, 2), figure (m.standardDeviationSamples, 2),
                           figure (m.toMs (m.minimumSamples), 3), figure (m.toMs (m.maximumSamples), 3),
                           figure (m.toMs (m.meanSamples), 3), figure (m.toMs (m.standardDeviationSamples), 3) });
        }

        out << "\nSummary of the valid results per setting (latencies in samples unless marked ms):\n"
            << summary.text();
    }

    return out;
}

juce::String SweepReport::json() const
{
    juce::Array<juce::var> results, summary;
    const auto server = AudioServer::forDeviceType (typeName);

    for (auto& s : settings)
    {
        for (auto& r : s.results)
            results.add (ResultJson::toJson (r, server, inputDevice, outputDevice));

        summary.add (SettingSummary::of (s.sampleRateHz, s.bufferSizeSamples, s.results).toJson());
    }

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("results", results);
    root->setProperty ("summary", summary);
    return juce::JSON::toString (juce::var (root.release())) + "\n";
}

juce::String SweepReport::csv() const
{
    const auto columns = createResultColumnCatalogue();
    juce::MemoryOutputStream out;
    out << CsvText::header (columns) << "\n";

    for (auto& s : settings)
        for (auto& r : s.results)
            out << CsvText::line (columns, r) << "\n";

    return out.toUTF8();
}
