#pragma once

#include "results/record/ResultColumn.h"

/** Results as CSV text: the header line and one line per result, in the column catalogue's
    order, as the measurements results file, the clipboard copy, the exports and the console
    program write them.

    Texts go between double quotes with every quote inside doubled, so that a device name or a
    note holding a quote or a comma cannot shift the fields after it. A text that someone typed
    or a driver named and that a spreadsheet would take as a formula gets a leading apostrophe;
    numbers never change.
*/
class CsvText
{
public:
    /** Every column's title, quoted, joined by ", ". */
    static juce::String header (const juce::Array<ResultColumn>& columns);

    /** Every column's field of the result, joined by ", ". */
    static juce::String line (const juce::Array<ResultColumn>& columns, const RtlResult& result);

    /** One column's field of the result, in the column's CSV form. */
    static juce::String field (const ResultColumn& column, const RtlResult& result);

    /** The text between double quotes, every quote inside doubled. */
    static juce::String quoteField (const juce::String& text);

    /** A text that a spreadsheet would take as a formula (it begins with =, +, -, @, a tab or a
        carriage return) with a leading apostrophe, the form spreadsheets show as plain text; any
        other text unchanged. */
    static juce::String formulaSafe (const juce::String& text);
};
