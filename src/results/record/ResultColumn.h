#pragma once

#include "results/record/RtlResult.h"

#include <functional>

/** One column of the log table: how a result is shown, written out as CSV and ordered.

    The catalogue of these (see createResultColumnCatalogue) is the single description that the
    table, the clipboard copy, the CSV export and the results file all share; CsvText turns it
    into CSV.
*/
struct ResultColumn
{
    /** Turns a result into the column's text, as the table shows it. */
    using Formatter = std::function<juce::String (const RtlResult*)>;
    /** Stores an edited text into a result. */
    using Setter = std::function<void (RtlResult*, const juce::String&)>;
    /** Strict less-than of two results by this column. */
    using Comparator = std::function<bool (const RtlResult*, const RtlResult*)>;

    /** How the column's text goes into a CSV line (see CsvText). */
    enum class CsvForm
    {
        number,      ///< as it is
        text,        ///< quoted
        userText,    ///< a text someone typed or a driver named: quoted and formula-safe
        numberOrText ///< as it is when it is a number, quoted otherwise ("N/A")
    };

    int id = -1;
    juce::String title;
    juce::String shortTitle;
    juce::String tooltip;
    int width = 0;
    bool visibleByDefault = true;
    bool sortable = true;
    CsvForm csvForm = CsvForm::number;
    Formatter formatter;
    Setter setter;
    Comparator comparator;

    /** For a column ordered by a text: that text. The comparator then orders two results as it
        orders their texts, so a sort compares each distinct text once instead of each pair of
        results (a table holds few distinct device names, and comparing texts is slow). */
    Formatter orderText;

    /** The formatter's text, or an empty text when the column has none. */
    juce::String format (const RtlResult& result) const;
};

/** The 35 columns in their fixed order: the table's initial order and the CSV field order. */
juce::Array<ResultColumn> createResultColumnCatalogue();
