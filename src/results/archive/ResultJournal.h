#pragma once

#include "results/archive/ArchiveReader.h"

#include <string>
#include <vector>

/** The results added since the log-table archive was last written, one line each, beside the
    archive: storing a result appends one line instead of rewriting the whole archive.

    The first line names the archive the journal extends, by its identity on the disk (device,
    inode, size, modification time). Every write of the archive goes through a new file renamed
    over the old one, so a rewrite that folded the journal in gives the archive a new identity:
    a journal that does not name the archive as it is now was folded in already (the process
    stopped before it could start the next journal), and its rows must not be added twice.

    Each result line is a checksum and the row's archive text on one line. A line is appended
    with one write and synced before append returns, so a result reported stored survives a
    kill of the process and a power loss. A line that a crash cut short has no line end: it is
    dropped and said when the journal is read, as is a line whose checksum does not match.

    Message thread, or whichever one thread owns the log table.
*/
class ResultJournal
{
public:
    /** The journal of that archive: "Log table data archive.journal" beside it. */
    explicit ResultJournal (const juce::File& archive);
    ~ResultJournal();

    static juce::File fileFor (const juce::File& archive);

    const juce::File& getFile() const noexcept { return file; }

    /** Where an archive is on the disk and which version of it is there. */
    struct ArchiveIdentity
    {
        bool exists = false;
        juce::uint64 device = 0, inode = 0, size = 0;
        juce::int64 modifiedNs = 0;

        bool operator== (const ArchiveIdentity& other) const noexcept;
        bool operator!= (const ArchiveIdentity& other) const noexcept { return ! operator== (other); }

        juce::String toText() const;
        static ArchiveIdentity fromText (const juce::String& text, bool& valid);
    };

    /** The identity of the archive as it is now (through its links). */
    static ArchiveIdentity identify (const juce::File& archive);

    /** What the journal left by the last run held. */
    struct Recovered
    {
        bool found = false;                   ///< a journal file was there
        bool belongsToArchive = false;        ///< it extends the archive as it is now: its rows are new
        std::vector<ArchiveReader::Row> rows; ///< its whole rows, in the order they were stored
        int damagedLines = 0;                 ///< lines dropped because their checksum did not match
        size_t cutBytes = 0;                  ///< bytes of a last line that a crash cut short (dropped)
        juce::String problem;                 ///< why nothing could be taken from it, if so
    };

    /** Reads the journal for the archive whose identity was taken before the archive was read.
        When the journal belongs to it, it stays open for further results (a cut last line is
        removed first, so the next line does not follow it); otherwise nothing is appended to
        it until restart. What was dropped is logged. */
    Recovered recover (const ArchiveIdentity& archiveNow);

    /** Replaces the journal with an empty one for the archive as it is now (just written). */
    juce::Result restart (const ArchiveIdentity& archive);

    /** True while results can be appended (after recover found the archive's own journal, or
        after restart). */
    bool isOpen() const noexcept { return open; }

    /** Appends one row, given as its archive text, and syncs it. On failure (or when the journal
        or the archive is no longer as this object left them) the journal is cut back to where it
        was and closed: the caller then rewrites the archive. */
    juce::Result append (const std::string& rowText, const juce::File& archive);

    /** Rows the archive does not hold yet (recovered ones included). */
    int getNumRows() const noexcept { return (int) lineLengths.size(); }

    /** For a fold written beside the archive while results keep coming: names the new archive
        (prepared, not yet in place) in the journal's first line, with the number of rows it
        holds, before the new archive replaces the old. A kill at any moment then leaves a
        journal that a start reads right: all its rows with the old archive, the rows after the
        first rowsInIt with the new one. */
    juce::Result markFold (const ArchiveIdentity& newArchive, int rowsInIt);

    /** The new archive named by markFold is in place: its rows are no longer counted. */
    void foldDone();

    /** Its size in bytes while it is open (the journal is not kept open between appends). */
    juce::int64 getNumBytes() const noexcept { return bytes; }

    /** Stops appending until the next restart (the journal file stays as it is). */
    void close();

    /** One row of archive text as it stands in the journal: on one line. Public for the tests. */
    static std::string lineFor (const std::string& rowText);

    static constexpr const char* firstLinePrefix = "Quorvane result journal 1 archive ";

private:
    juce::File file;
    bool open = false;
    juce::uint64 journalDevice = 0, journalInode = 0;
    ArchiveIdentity extends, foldTarget;
    int foldRows = 0;
    juce::int64 bytes = 0;

    /** Where the rows the archive lacks begin, and the length of each. */
    juce::int64 sinceOffset = 0;
    std::vector<juce::int64> lineLengths;

    JUCE_DECLARE_NON_COPYABLE (ResultJournal)
};
