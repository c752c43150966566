#pragma once

#include "results/record/RtlResult.h"

#include <optional>
#include <vector>

/** Every output against every input: the pattern played on one active output at a time and
    every active input recorded, each pair with its latency, return level and polarity where it
    holds a valid return; the best input of each output (the loudest valid return), and notes
    where the valid pairs differ by more than a sample or a pair inverts the polarity.

        LatencyMatrix matrix ({ "Output 1", "Output 2" }, { "Input 1", "Input 2" });
        matrix.setRow (0, engine.analyseEachInput());
*/
class LatencyMatrix
{
public:
    struct Cell
    {
        bool valid = false;
        double latencySamples = -1.0; // the fractional figure when known
        double uncertaintySamples = -1.0;
        float returnLevelDb = -200.0f;
        bool inverted = false;
    };

    LatencyMatrix() = default;
    LatencyMatrix (juce::StringArray outputNames, juce::StringArray inputNames);

    /** One output's run: a result per input, in input order (SweepTester::analyseEachInput). */
    void setRow (int output, const std::vector<RtlResult>& perInput);

    const juce::StringArray& getOutputNames() const noexcept { return outputs; }
    const juce::StringArray& getInputNames() const noexcept { return inputs; }
    const Cell& cell (int output, int input) const { return cells[(size_t) (output * inputs.size() + input)]; }
    bool hasRow (int output) const { return rowsDone[(size_t) output]; }

    /** The input with the loudest valid return of the output; none when none holds one. */
    std::optional<int> bestInput (int output) const;

    /** Sentences on what differs: "Output 1: the valid pairs differ by 3.00 samples (Input 1:
        1000.00, Input 2: 1003.00)", "Output 1 → Input 2: polarity inverted". */
    juce::StringArray notes() const;

    /** Pairs further apart than this are worth a note. */
    static constexpr double differenceWorthANote = 1.0;

    /** A table: a row per output, a column per input, each cell "1000.25 (-6.0 dB)", "inv" added
        for an inverted pair, "--" without a valid return; then the best input per output and the notes. */
    juce::String table() const;

    /** {"outputs": [...], "inputs": [...], "pairs": [{"output", "input", "valid", "latency_samples",
        "uncertainty_samples", "return_level_db", "inverted"}], "best_inputs": [...], "notes": [...]} */
    juce::var json() const;

    /** A line per pair: output,input,valid,latency_samples,uncertainty_samples,return_level_db,inverted. */
    juce::String csv() const;

private:
    juce::StringArray outputs, inputs;
    std::vector<Cell> cells;
    std::vector<bool> rowsDone;
};
