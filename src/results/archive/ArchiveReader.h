#pragma once

#include "results/archive/ResultArchiveFormat.h"

#include <memory>
#include <vector>

/** Reads the log-table archive, which may be anything a damaged disk, a crash or another program
    left under its name.

    The archive is parsed by libxml2, which is fuzzed upstream, bounds the nesting depth and the
    length of names and texts, expands no entities here, loads nothing from the network or other
    files, and stops at the first error: a hostile file can neither hang nor crash the reader.
    Rows are taken one at a time as the parser passes their end, so a file damaged part-way
    still yields every row that was whole before the damage.

    Only a regular file up to maxArchiveBytes is read; a device, a FIFO, a directory or a link to
    one is reported as unreadable without being opened for reading.
*/
class ArchiveReader
{
public:
    /** One row as read: the result, and whatever the row held that this version does not know. */
    struct Row
    {
        std::unique_ptr<RtlResult> result;
        std::unique_ptr<ResultArchiveFormat::RowExtras> extras;
    };

    struct Contents
    {
        bool hasHeader = false;   ///< a TABLE_HEADER was read
        juce::String headerState; ///< its "state" attribute, as stored
        int selectedRow = -1;     ///< its "selectedRow" attribute: position of the selected row, -1 for none
        bool hasRows = false;     ///< a ROWS element was found
        std::vector<Row> rows;    ///< every whole row, in document order

        bool empty = false;   ///< an empty regular file, as the first start creates it
        bool damaged = false; ///< the file is not a whole archive (rows hold what came before the damage)
        juce::String problem; ///< why it is damaged or unreadable, for the debug log
    };

    /** Reads the archive file. A file that is not a regular file, is larger than the limit or
        cannot be opened comes back damaged with no content. */
    static Contents readFile (const juce::File& file);

    /** Reads archive text held in memory. */
    static Contents readText (const void* data, size_t size);

    /** Far above any real archive (about one kilobyte per result). */
    static constexpr juce::int64 maxArchiveBytes = (juce::int64) 1 << 30;

    /** The framework's XML writer wrote every character outside the printable ASCII range as a
        numeric character reference, control characters included (&#1;). XML 1.0 forbids those
        and libxml2 rightly rejects them, so they are passed to it under a private marker and
        turned back afterwards. Public for the tests. */
    static std::string protectForbiddenReferences (const char* data, size_t size, bool& changed);
    static juce::String restoreForbiddenCharacters (const char* utf8, size_t size);

    /** Parses XML text with libxml2 under the same limits, calling the handler's element
        callbacks only (no tree, no entities, no external files). Returns true when the
        document was well-formed; problem receives libxml2's first error. */
    static bool parseEvents (const char* text, size_t size, void* userData,
                             void (*startElement) (void*, const char* name, int depth, const char** attributes, int numAttributes),
                             juce::String& problem);
};
