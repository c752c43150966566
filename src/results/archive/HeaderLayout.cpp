/*
 * Cleans a stored table-header layout before it is restored. The text is parsed by
 * ArchiveReader::parseEvents, whose callback onElement fills a StoredLayout with the root's sort
 * settings and one StoredColumn per direct child. sanitise then rebuilds a TABLELAYOUT element
 * from that record, so malformed, foreign or duplicated entries are dropped.
 */
#include "results/archive/HeaderLayout.h"

#include "results/archive/ArchiveReader.h"

namespace
{
struct StoredColumn
{
    int id = 0;
    bool visible = false;
    int width = 0;
};

struct StoredLayout
{
    bool isLayout = false;
    int sortedColumn = 0;
    bool sortForwards = true;
    std::vector<StoredColumn> columns;
};

// Attributes arrive as name, value pairs in one array, so count pairs span 2 * count entries. The
// first matching name wins, and nullptr means the attribute is absent.
const char* attribute (const char** attributes, int count, const char* name)
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp (attributes[2 * i], name) == 0)
            return attributes[2 * i + 1];

    return nullptr;
}

/** A flag as the framework reads it: true when its first non-blank character is 1, t or y. */
bool flag (const char* text, bool fallback)
{
    if (text == nullptr)
        return fallback;

    // Leading blanks are skipped, so " yes" gives 'y' and true, while "0", "false" or an empty
    // value give false.
    const auto first = *juce::String::fromUTF8 (text).getCharPointer().findEndOfWhitespace();
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

/** The leading integer of a text, as the framework reads it, without overflow. */
juce::int64 leadingInteger (const char* text, juce::int64 fallback)
{
    return text != nullptr ? juce::String::fromUTF8 (text).getLargeIntValue() : fallback;
}

void onElement (void* context, const char* name, int depth, const char** attributes, int count)
{
    auto& layout = *static_cast<StoredLayout*> (context);

    // The root is depth 0. Elements below depth 1 are ignored.
    if (depth == 0)
    {
        layout.isLayout = std::strcmp (name, "TABLELAYOUT") == 0;
        // The value is clamped before the int cast, so "99999999999" becomes 1048576 rather than
        // wrapping. sanitise later replaces any unknown id with 0.
        layout.sortedColumn = (int) juce::jlimit<juce::int64> (-1, 1 << 20, leadingInteger (attribute (attributes, count, "sortedCol"), 0));
        layout.sortForwards = flag (attribute (attributes, count, "sortForwards"), true);
        return;
    }

    // The framework restores every child of the layout as a column, whatever its tag.
    if (depth == 1 && layout.isLayout)
    {
        StoredColumn c;
        c.id = (int) juce::jlimit<juce::int64> (-1, 1 << 20, leadingInteger (attribute (attributes, count, "id"), 0));
        c.visible = flag (attribute (attributes, count, "visible"), false);
        c.width = (int) juce::jlimit<juce::int64> (HeaderLayout::minimumStoredWidth, HeaderLayout::maximumColumnWidth,
                                                   leadingInteger (attribute (attributes, count, "width"), 0));
        layout.columns.push_back (c);
    }
}
} // namespace

juce::String HeaderLayout::sanitise (const juce::String& stored, const juce::Array<int>& knownColumnIds)
{
    if (stored.isEmpty())
        return {};

    StoredLayout layout;
    juce::String problem;
    const auto* utf8 = stored.toRawUTF8();

    // Malformed text, or a root other than TABLELAYOUT, gives an empty string rather than a partly
    // cleaned one.
    if (! ArchiveReader::parseEvents (utf8, std::strlen (utf8), &layout, onElement, problem) || ! layout.isLayout)
        return {};

    // Built as the table header writes it, so that a sane layout comes back unchanged.
    juce::XmlElement doc ("TABLELAYOUT");
    doc.setAttribute ("sortedCol", knownColumnIds.contains (layout.sortedColumn) ? layout.sortedColumn : 0);
    doc.setAttribute ("sortForwards", layout.sortForwards ? 1 : 0);

    juce::Array<int> seen;

    for (auto& c : layout.columns)
    {
        // With known ids {1, 2}, stored columns 2, 5, 2 give a single COLUMN for 2.
        if (! knownColumnIds.contains (c.id) || seen.contains (c.id))
            continue;

        seen.add (c.id);
        auto* e = doc.createNewChildElement ("COLUMN");
        e->setAttribute ("id", c.id);
        e->setAttribute ("visible", c.visible ? "1" : "0");
        e->setAttribute ("width", c.width);
    }

    return doc.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
