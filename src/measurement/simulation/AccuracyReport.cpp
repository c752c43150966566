/*
 * Measures a list of accuracy conditions on two threads, then turns the rows into a fixed-width
 * table and a list of missed goals. measure fills rows, which table, missedGoals and goalsText
 * then only read. goalsText builds on missedGoals. Which goals apply to a row follows from its
 * condition's noise level and reverberation time.
 */
#include "measurement/simulation/AccuracyReport.h"

#include <atomic>
#include <thread>

AccuracyReport AccuracyReport::measure (const std::vector<AccuracyCondition>& conditions, int pairs, int cleanPairs)
{
    AccuracyReport report;
    // Rows are sized first, so each thread writes only its own slots and the vector never
    // reallocates while both threads run.
    report.rows.resize (conditions.size());
    std::atomic<size_t> next { 0 };

    const auto work = [&] {
        // next++ hands out each index exactly once across both threads. A thread stops once the
        // counter passes the last condition.
        for (size_t i; (i = next++) < conditions.size();)
        {
            const auto& c = conditions[i];
            // Conditions at 60 dB or more get cleanPairs. Each condition's seed base is 1 + its
            // index, so its results do not depend on which thread ran it.
            report.rows[i] = { c, c.run (c.returnAboveNoiseDb >= 60.0 ? cleanPairs : pairs, 1 + i) };
        }
    };

    // The calling thread works alongside one helper. join makes every row visible before the
    // report is returned.
    std::thread helper (work);
    work();
    helper.join();
    return report;
}

namespace
{
// Right-aligns text in a column of the given width; longer text is left as it is.
juce::String cell (const juce::String& text, int width) { return text.paddedLeft (' ', width); }
juce::String number (double x, int decimals, int width) { return cell (juce::String (x, decimals), width); }
juce::String percent (double share, int width) { return cell (juce::String (100.0 * share, 1) + " %", width); }

// The condition as a label for missed-goal lines, such as 48.0 kHz, 60 dB, no reverb, normal.
juce::String rowName (const AccuracyCondition& c)
{
    return juce::String (c.sampleRate / 1000.0, 1) + " kHz, " + juce::String (c.returnAboveNoiseDb, 0) + " dB, "
         + (c.reverbRt60Seconds > 0.0 ? "RT60 " + juce::String (c.reverbRt60Seconds, 1) + " s" : juce::String ("no reverb")) + ", "
         + (c.inverted ? "inverted" : "normal");
}
} // namespace

juce::String AccuracyReport::table() const
{
    juce::String text;
    text << "Fractional latency on the simulated loop: offsets 0.00 ... 0.95 sample after " << AccuracyCondition::wholeDelay
         << " samples, return at " << juce::String (AccuracyCondition::returnGainDb, 0) << " dBFS, reverberant tails "
         << juce::String (AccuracyCondition::reverbDirectToReverberantDb, 0) << " dB below the direct sound.\n"
         << "Errors in samples over valid results; bias: the mean error of the worst offset; CRB: the Cramer-Rao bound "
         << "(white noise, no tail); wrong: valid but more than 0.5 sample off; covered: the truth within the stated "
         << "95 % uncertainty; whole: the whole-sample figure one of the two next to the truth.\n\n";

    // The header widths match the cell widths of each row below, column by column.
    text << cell ("rate", 9) << cell ("above noise", 12) << cell ("RT60", 7) << cell ("polarity", 10) << cell ("trials", 7)
         << cell ("bias", 9) << cell ("RMS", 8) << cell ("CRB", 8) << cell ("largest", 9) << cell ("valid", 9)
         << cell ("wrong", 8) << cell ("covered", 9) << cell ("whole", 9) << cell ("mean U", 8) << "\n";

    for (const auto& row : rows)
    {
        const auto& c = row.condition;
        const auto& s = row.summary;
        // The Cramer-Rao bound assumes white noise only, so rows with a reverberant tail show a
        // dash in the CRB column.
        text << cell (juce::String (c.sampleRate / 1000.0, 1) + " kHz", 9) << cell (juce::String (c.returnAboveNoiseDb, 0) + " dB", 12)
             << cell (c.reverbRt60Seconds > 0.0 ? juce::String (c.reverbRt60Seconds, 1) + " s" : juce::String ("-"), 7)
             << cell (c.inverted ? "inverted" : "normal", 10) << cell (juce::String (s.trials()), 7)
             << number (s.worstBias(), 4, 9) << number (s.rmsError(), 4, 8)
             << (c.reverbRt60Seconds > 0.0 ? cell ("-", 8) : number (c.cramerRaoBound(), 4, 8))
             << number (s.largestError(), 4, 9) << percent (s.shareValid(), 9) << percent (s.shareConfidentlyWrong(), 8)
             << percent (s.coverage(), 9) << percent (s.shareWholeFigureRight(), 9) << number (s.meanUncertainty(), 4, 8) << "\n";
    }

    return text;
}

juce::StringArray AccuracyReport::missedGoals() const
{
    juce::StringArray missed;

    for (const auto& row : rows)
    {
        const auto& c = row.condition;
        const auto& s = row.summary;
        const auto name = rowName (c) + ": ";
        // Each check below covers one class of rows. A row can miss several goals and adds one
        // line for each.
        const auto noReverb = c.reverbRt60Seconds <= 0.0;

        // The clean-loop goal applies only to rows 60 dB or more above the noise without
        // reverberation.
        if (noReverb && c.returnAboveNoiseDb >= 60.0 && s.largestError() > cleanLargestError)
            missed.add (name + "largest error " + juce::String (s.largestError(), 4) + " > " + juce::String (cleanLargestError));

        if (noReverb && c.returnAboveNoiseDb >= 25.0)
        {
            if (std::abs (s.worstBias()) > largestBias)
                missed.add (name + "bias " + juce::String (s.worstBias(), 4) + " beyond " + juce::String (largestBias));
            if (s.rmsError() > largestRms)
                missed.add (name + "RMS error " + juce::String (s.rmsError(), 4) + " > " + juce::String (largestRms));
            // With the factor of 2, a row whose bound were 0.003 sample would miss once its RMS
            // error passed 0.006.
            if (s.rmsError() > largestRmsAgainstBound * c.cramerRaoBound())
                missed.add (name + "RMS error " + juce::String (s.rmsError(), 4) + " above twice the Cramer-Rao bound "
                            + juce::String (c.cramerRaoBound(), 4));
        }

        // A single valid result with the wrong whole-sample figure misses this goal, for any RT60
        // of 0.8 s or longer.
        if (c.reverbRt60Seconds >= 0.8 && s.shareWholeFigureRight() < 1.0)
            missed.add (name + "whole-sample figure wrong in " + juce::String (100.0 * (1.0 - s.shareWholeFigureRight()), 1)
                        + " % of valid results");

        if (s.shareConfidentlyWrong() > 0.0)
            missed.add (name + juce::String (100.0 * s.shareConfidentlyWrong(), 2) + " % valid but more than half a sample wrong");

        // Coverage is judged only when some result is valid. Having no valid result at all is
        // reported separately below, and only for rows without reverberation.
        if (s.valid() > 0 && s.coverage() < smallestCoverage)
            missed.add (name + "uncertainty covers the truth in " + juce::String (100.0 * s.coverage(), 1) + " % only");

        if (s.trials() > 0 && s.valid() == 0 && noReverb)
            missed.add (name + "no valid result");
    }

    return missed;
}

juce::String AccuracyReport::goalsText() const
{
    const auto missed = missedGoals();
    juce::String text;
    // One verdict covers all goals together; each miss then follows on a line of its own.
    text << "Goals: clean loop (60 dB, no reverb) largest error <= " << cleanLargestError << "; 25 dB or more, no reverb: |bias| <= "
         << largestBias << ", RMS <= " << largestRms << " and <= " << largestRmsAgainstBound << " x CRB; RT60 0.8 s: whole figure right "
         << "in every valid result; nowhere valid but wrong; coverage >= " << juce::String (100.0 * smallestCoverage, 0) << " %: "
         << (missed.isEmpty() ? "all met" : "MISSED") << "\n";

    for (auto& m : missed)
        text << "  MISSED " << m << "\n";

    return text;
}
