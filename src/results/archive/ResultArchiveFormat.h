#pragma once

#include "results/record/ResultFields.h"

#include <functional>
#include <string>
#include <vector>

/** The text form of the log-table archive.

    The archive is written in the framework's default XML layout (declaration, blank line,
    two-space indentation, attribute lists wrapped after 60 characters, CR LF). Building an
    XmlElement tree for thousands of rows and writing it byte by byte is far too slow to repeat
    on every change, so this writes the very same bytes directly, one row at a time; a row's text
    can then be kept and reused until the row changes.
*/
class ResultArchiveFormat
{
public:
    static constexpr const char* rootTag = "Log_Table_Data_Archive";
    static constexpr const char* headerTag = "TABLE_HEADER";
    static constexpr const char* headerStateAttribute = "state";
    /** Position in ROWS of the row the user had selected; absent when none was. */
    static constexpr const char* headerSelectedRowAttribute = "selectedRow";
    static constexpr const char* rowsTag = "ROWS";
    static constexpr const char* rowTag = "ROW";

    /** Calls visit (name, valueText) for every field of the result, in declaration order, with
        the text the archive stores (booleans as 1 or 0, doubles in round-trip form). */
    template <typename Visitor>
    static void forEachField (const RtlResult& r, Visitor&& visit);

    /** Fills a result from attribute lookups (name -> text or nullptr when missing), applying
        the read defaults of the archive. */
    static RtlResult readFields (const std::function<const juce::String*(const char* name)>& lookUp);

    /** ISO 8601 local time with milliseconds and the offset from UTC in force at that instant,
        in the framework's layout (2023-06-03T14:05:09.123+02:00, or Z for UTC). The framework's
        own toISO8601 takes the offset of the wrong moment in the hours after a clock change,
        which would move such a result by an hour after a restart. */
    static juce::String dateText (juce::Time time);

    /** The time a stored date names, as readFields takes it: one that the archive could not
        write back as the same text (years outside 1 to 9999) reads as a missing date. */
    static juce::Time readDate (const juce::String& stored);

    /** The round-trip text of a double, as XmlElement::setAttribute writes it. */
    static juce::String doubleText (double value);

    /** A field's value as the archive stores it. */
    static juce::String fieldText (juce::Time value) { return dateText (value); }
    static juce::String fieldText (const juce::String& value) { return value; }
    static juce::String fieldText (int value) { return juce::String (value); }
    static juce::String fieldText (double value) { return doubleText (value); }
    static juce::String fieldText (float value) { return doubleText ((double) value); }
    static juce::String fieldText (bool value) { return value ? "1" : "0"; }

    /** What a row held beyond the fields of RtlResult (written by a newer version, or by hand):
        kept as read and written back after the fields, so a rewrite loses nothing. */
    struct RowExtras
    {
        std::vector<std::pair<juce::String, juce::String>> attributes;
        std::string children; ///< the row's content as XML text; empty for an empty element
    };

    /** One indented ROW element without line end, with the row's extras if it has any. */
    static std::string rowText (const RtlResult& result, const RowExtras* extras = nullptr);

    /** Everything before the first row and, separately, everything after the last. A selected
        row (its position in ROWS, or -1 for none) is noted in TABLE_HEADER after the state. */
    static std::string documentStart (const juce::String& headerState, bool hasRows, int selectedRow = -1);
    static std::string documentEnd (bool hasRows);

    /** Appends an element with attributes only, as the framework lays it out at that indentation. */
    static void appendEmptyElement (std::string& out, int indentation, const char* tag,
                                    const std::vector<std::pair<const char*, juce::String>>& attributes);

    /** The same with content: the start tag, the content as given, the end tag. An empty
        content gives the empty element. */
    static void appendElement (std::string& out, int indentation, const char* tag,
                               const std::vector<std::pair<const char*, juce::String>>& attributes,
                               const std::string& content);

    /** Appends the text escaped as the framework escapes attribute values. */
    static void appendEscaped (std::string& out, const juce::String& text);

    static constexpr const char* newLine = "\r\n";
};

template <typename Visitor>
void ResultArchiveFormat::forEachField (const RtlResult& r, Visitor&& visit)
{
    for (const auto& field : storedResultFields())
        std::visit ([&] (auto member) { visit (field.name, fieldText (r.*member)); }, field.member);
}
