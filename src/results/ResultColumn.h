#pragma once

#include "results/RtlResult.h"

#include <functional>

/** One column of the log table: how a result is shown, written out as CSV and ordered.

    The catalogue of these (see createResultColumnCatalogue) is the single description that the
    table, the clipboard copy, the CSV export and the results file all share.
*/
struct ResultColumn
{
    /** Turns a result into the column's text; the flag asks for CSV text (text values quoted). */
    using Formatter = std::function<juce::String (const RtlResult*, bool quoteText)>;
    /** Stores an edited text into a result. */
    using Setter = std::function<void (RtlResult*, const juce::String&)>;
    /** Strict less-than of two results by this column. */
    using Comparator = std::function<bool (const RtlResult*, const RtlResult*)>;

    int id = -1;
    juce::String title;
    juce::String shortTitle;
    juce::String tooltip;
    int width = 0;
    bool visibleByDefault = true;
    bool sortable = true;
    Formatter formatter;
    Setter setter;
    Comparator comparator;

    /** The formatter's text, or an empty text when the column has none. */
    juce::String format (const RtlResult& result, bool quoteText) const;
};

/** The 35 columns in their fixed order: the table's initial order and the CSV field order. */
juce::Array<ResultColumn> createResultColumnCatalogue();

/** Wraps a text as one CSV field: between double quotes, with every quote inside doubled, so that
    a device name or a note holding a quote cannot shift the fields after it. */
juce::String quoteCsvField (const juce::String& text);

/** Every column's title, quoted, joined by ", ": the header line of the results file and of the exports. */
juce::String csvHeader (const juce::Array<ResultColumn>& columns);

/** Every column's CSV text of the result, joined by ", ": one line of the results file. */
juce::String csvLine (const juce::Array<ResultColumn>& columns, const RtlResult& result);

/** A text that a spreadsheet would take as a formula (it begins with =, +, -, @, a tab or a
    carriage return) with a leading apostrophe, the form spreadsheets show as plain text; any
    other text unchanged. Used for the texts of CSV lines, never for numbers or the archive. */
juce::String formulaSafeText (const juce::String& text);
