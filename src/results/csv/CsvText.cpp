/*
 * Builds the CSV text of results from the column catalogue: header and line join one field per
 * column with ", ", and field picks the quoting from the column's csvForm. User text goes through
 * formulaSafe before quoteField, so the apostrophe lands inside the quotes.
 */
#include "results/csv/CsvText.h"

juce::String CsvText::quoteField (const juce::String& text)
{
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

juce::String CsvText::formulaSafe (const juce::String& text)
{
    // An empty text has a zero first character here, so it falls to default and comes back
    // unchanged.
    switch (text[0])
    {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return "'" + text;
        default:
            return text;
    }
}

juce::String CsvText::field (const ResultColumn& column, const RtlResult& result)
{
    const auto text = column.format (result);

    switch (column.csvForm)
    {
        case ResultColumn::CsvForm::text:
            return quoteField (text);
        case ResultColumn::CsvForm::userText:
            return quoteField (formulaSafe (text));
        case ResultColumn::CsvForm::numberOrText:
            // "1.5" or "-3" stays bare. "n/a" or an empty text is quoted. Only digits, dots and
            // minus signs count, so "1e5" is quoted too.
            return text.isNotEmpty() && text.containsOnly ("0123456789.-") ? text : quoteField (text);
        case ResultColumn::CsvForm::number:
        default:
            return text;
    }
}

juce::String CsvText::header (const juce::Array<ResultColumn>& columns)
{
    juce::StringArray titles;

    for (auto& c : columns)
        titles.add (quoteField (c.title));

    return titles.joinIntoString (", ");
}

juce::String CsvText::line (const juce::Array<ResultColumn>& columns, const RtlResult& result)
{
    juce::MemoryOutputStream line (512);

    for (int i = 0; i < columns.size(); ++i)
    {
        if (i > 0)
            line << ", ";

        line << field (columns.getReference (i), result);
    }

    return line.toUTF8();
}
