/*
 * Collects one latency result per output/input pair, in one flat vector filled an output row at a
 * time by setRow. It picks each output's loudest valid input and writes notes on spread and
 * inverted polarity. The same cells are rendered as an aligned text table, as a JSON object and as
 * CSV. Invalid cells become "--", null or empty fields.
 */
#include "measurement/LatencyMatrix.h"

namespace
{
// Latencies in samples are shown to two decimals, e.g. 1000.25.
juce::String figure (double v) { return juce::String (v, 2); }

/** A level to a tenth of a decibel, without a minus sign on a level that rounds to zero. */
juce::String levelText (float db) { return juce::String (std::round (db * 10.0) / 10.0 + 0.0, 1); }
} // namespace

LatencyMatrix::LatencyMatrix (juce::StringArray outputNames, juce::StringArray inputNames)
    : outputs (std::move (outputNames)), inputs (std::move (inputNames))
{
    // Row-major: output o and input i sit at o * inputs.size() + i, so with 2 inputs output 1,
    // input 0 is cell 2.
    cells.resize ((size_t) (outputs.size() * inputs.size()));
    // Rows that setRow never filled print "not measured" in the table.
    rowsDone.assign ((size_t) outputs.size(), false);
}

void LatencyMatrix::setRow (int output, const std::vector<RtlResult>& perInput)
{
    // An output index outside the matrix is ignored without changing anything.
    if (output < 0 || output >= outputs.size())
        return;

    for (int i = 0; i < inputs.size(); ++i)
    {
        Cell c;
        // Inputs past the end of perInput keep a default, invalid cell.
        if (i < (int) perInput.size())
        {
            const auto& r = perInput[(size_t) i];
            c.valid = r.validMeasurement && r.latencySamples >= 0;
            // The fractional latency is used when it is non-negative; otherwise the whole-sample
            // figure is used.
            c.latencySamples = r.latencyFractionalSamples >= 0.0 ? r.latencyFractionalSamples : (double) r.latencySamples;
            c.uncertaintySamples = r.latencyUncertaintySamples;
            c.returnLevelDb = r.returnLevelDb;
            c.inverted = r.invertedPolarity;
        }
        cells[(size_t) (output * inputs.size() + i)] = c;
    }

    rowsDone[(size_t) output] = true;
}

std::optional<int> LatencyMatrix::bestInput (int output) const
{
    std::optional<int> best;
    for (int i = 0; i < inputs.size(); ++i)
        if (const auto& c = cell (output, i); c.valid && (! best.has_value() || c.returnLevelDb > cell (output, *best).returnLevelDb))
            best = i;
    return best;
}

juce::StringArray LatencyMatrix::notes() const
{
    juce::StringArray notes;
    std::optional<double> low, high;
    juce::StringArray figures;

    for (int o = 0; o < outputs.size(); ++o)
        for (int i = 0; i < inputs.size(); ++i)
            if (const auto& c = cell (o, i); c.valid)
            {
                low = low.has_value() ? std::min (*low, c.latencySamples) : c.latencySamples;
                high = high.has_value() ? std::max (*high, c.latencySamples) : c.latencySamples;
                figures.add (outputs[o] + " -> " + inputs[i] + ": " + figure (c.latencySamples));
            }

    // The spread is taken over the valid pairs of all outputs together: 1000.00 and 1003.00 give
    // 3.00, which is above 1.0 and gets a note; exactly 1.0 does not.
    if (low.has_value() && *high - *low > differenceWorthANote)
        notes.add ("The valid pairs differ by " + figure (*high - *low) + " samples (" + figures.joinIntoString (", ") + ")");

    for (int o = 0; o < outputs.size(); ++o)
        for (int i = 0; i < inputs.size(); ++i)
            if (const auto& c = cell (o, i); c.valid && c.inverted)
                notes.add (outputs[o] + " -> " + inputs[i] + ": polarity inverted");

    return notes;
}

juce::String LatencyMatrix::table() const
{
    juce::StringArray header { "Output \\ Input" };
    header.addArray (inputs);
    std::vector<juce::StringArray> rows { header };

    for (int o = 0; o < outputs.size(); ++o)
    {
        juce::StringArray row { outputs[o] };
        for (int i = 0; i < inputs.size(); ++i)
        {
            const auto& c = cell (o, i);
            // An unmeasured row outranks validity; a measured pair without a valid return shows
            // "--".
            row.add (! hasRow (o) ? juce::String ("not measured")
                     : c.valid    ? figure (c.latencySamples) + " (" + levelText (c.returnLevelDb) + " dB)" + (c.inverted ? " inv" : "")
                                  : juce::String ("--"));
        }
        rows.push_back (row);
    }

    // The header has one column per input plus the label column, as every row has.
    std::vector<int> widths ((size_t) header.size(), 0);
    for (auto& row : rows)
        for (int k = 0; k < row.size(); ++k)
            widths[(size_t) k] = std::max (widths[(size_t) k], row[k].length());

    juce::String text;
    for (auto& row : rows)
    {
        juce::String line;
        for (int k = 0; k < row.size(); ++k)
            line << (k > 0 ? "  " : "") << row[k].paddedRight (' ', widths[(size_t) k]);
        // trimEnd drops the padding after the last column.
        text << line.trimEnd() << "\n";
    }

    text << "\nBest input:\n";
    for (int o = 0; o < outputs.size(); ++o)
    {
        const auto best = bestInput (o);
        text << "  " << outputs[o] << ": " << (best.has_value() ? inputs[*best] : juce::String ("none (no valid return)")) << "\n";
    }

    if (const auto n = notes(); ! n.isEmpty())
        text << "\nNotes:\n  " << n.joinIntoString ("\n  ") << "\n";

    return text;
}

juce::var LatencyMatrix::json() const
{
    juce::Array<juce::var> pairs, best, noteList, outs, ins;
    for (auto& o : outputs)
        outs.add (o);
    for (auto& i : inputs)
        ins.add (i);

    for (int o = 0; o < outputs.size(); ++o)
    {
        for (int i = 0; i < inputs.size(); ++i)
        {
            const auto& c = cell (o, i);
            auto pair = std::make_unique<juce::DynamicObject>();
            pair->setProperty ("output", outputs[o]);
            pair->setProperty ("input", inputs[i]);
            pair->setProperty ("valid", c.valid);
            // Fields of an invalid pair are JSON null, so they cannot be read as zero.
            pair->setProperty ("latency_samples", c.valid ? juce::var (c.latencySamples) : juce::var());
            pair->setProperty ("uncertainty_samples", c.valid && c.uncertaintySamples >= 0.0 ? juce::var (c.uncertaintySamples) : juce::var());
            pair->setProperty ("return_level_db", c.valid ? juce::var ((double) c.returnLevelDb) : juce::var());
            pair->setProperty ("inverted", c.valid ? juce::var (c.inverted) : juce::var());
            pairs.add (juce::var (pair.release()));
        }
        const auto b = bestInput (o);
        best.add (b.has_value() ? juce::var (inputs[*b]) : juce::var());
    }

    for (auto& n : notes())
        noteList.add (n);

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("outputs", outs);
    root->setProperty ("inputs", ins);
    root->setProperty ("pairs", pairs);
    root->setProperty ("best_inputs", best);
    root->setProperty ("notes", noteList);
    return juce::var (root.release());
}

juce::String LatencyMatrix::csv() const
{
    juce::String text = "output,input,valid,latency_samples,uncertainty_samples,return_level_db,inverted\n";
    // Embedded quotes are doubled, so a"b becomes "a""b".
    const auto quoted = [] (const juce::String& s) { return "\"" + s.replace ("\"", "\"\"") + "\""; };

    for (int o = 0; o < outputs.size(); ++o)
        for (int i = 0; i < inputs.size(); ++i)
        {
            const auto& c = cell (o, i);
            // An invalid pair writes "no" and leaves the other numeric fields empty.
            text << quoted (outputs[o]) << "," << quoted (inputs[i]) << "," << (c.valid ? "yes" : "no") << ","
                 << (c.valid ? juce::String (c.latencySamples, 6) : juce::String()) << ","
                 << (c.valid && c.uncertaintySamples >= 0.0 ? juce::String (c.uncertaintySamples, 6) : juce::String()) << ","
                 << (c.valid ? juce::String (c.returnLevelDb, 2) : juce::String()) << "," << (c.valid ? (c.inverted ? "yes" : "no") : "") << "\n";
        }

    return text;
}
