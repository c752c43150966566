/*
 * Keeps an append-only journal beside the archive so that results stored since the archive was
 * last written survive a restart. Its first line names the archive it extends by device, inode,
 * size and nanosecond modification time; each further line is one result row in archive XML,
 * prefixed by its CRC-32. restart writes a fresh first line after the archive is rewritten, append
 * checks that both files are as this object left them before adding a synced line, and markFold
 * rewrites the first line to name a new archive and how many rows it holds, with foldDone then
 * moving past those rows. recover reads the journal at start, skips folded rows, drops cut or
 * damaged lines and parses the rest with the archive's reader. All methods share the open flag,
 * the byte count, the offset where the unfolded rows begin, the per-row line lengths, the extended
 * archive's identity and the journal's own device and inode.
 */
#include "results/archive/ResultJournal.h"

#include "results/archive/ResultArchiveFormat.h"
#include "results/files/AtomicFileWriter.h"
#include "results/files/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace
{
// The journal is named after the archive without its extension, so an archive "results.xml" has
// the journal "results.journal" in the same folder.
const char* const journalExtension = ".journal";
// The separators of a folding first line; an identity's text holds only digits, minus signs and
// single spaces, so recover can split on them unambiguously.
const char* const foldingInto = " folding into ";
const char* const foldingAfter = " after ";

// zlib's CRC-32 of the bytes, begun from its initial value; recover recomputes it over exactly the
// bytes lineFor summed.
juce::uint32 checksum (const char* data, size_t size)
{
    return (juce::uint32) crc32 (crc32 (0L, Z_NULL, 0), reinterpret_cast<const Bytef*> (data), (uInt) size);
}

// Reads to end of file, retrying reads that a signal interrupted; fails with a problem text when a
// read fails or the total would pass the archive reader's own size limit.
bool readAll (int fd, std::string& bytes, juce::String& problem)
{
    char buffer[65536];

    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
        {
            problem = "it cannot be read (" + FileDescriptor::describeError (errno) + ")";
            return false;
        }

        if (n == 0)
            return true;

        // Checked before appending, so the text never grows past the limit the archive reader
        // accepts.
        if ((juce::int64) (bytes.size() + (size_t) n) > ArchiveReader::maxArchiveBytes)
        {
            problem = "it is larger than " + juce::String (ArchiveReader::maxArchiveBytes) + " bytes";
            return false;
        }

        bytes.append (buffer, (size_t) n);
    }
}

/** The checksum of a row line as its eight hexadecimal digits, or false when it has none. */
bool parseChecksum (const char* text, size_t size, juce::uint32& value)
{
    // A row line is eight hexadecimal digits, a space, then the row, so anything shorter than nine
    // characters or without the space has no checksum.
    if (size < 9 || text[8] != ' ')
        return false;

    value = 0;

    for (size_t i = 0; i < 8; ++i)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i]);

        if (digit < 0)
            return false;

        // Each digit shifts in four bits: "0000001f" gives 0x1F, that is 31.
        value = (value << 4) | (juce::uint32) digit;
    }

    return true;
}
} // namespace

//==============================================================================
bool ResultJournal::ArchiveIdentity::operator== (const ArchiveIdentity& other) const noexcept
{
    // Two missing archives compare equal and a missing one never equals a present one; otherwise a
    // changed size, modification time or replaced file (a new inode) makes the identities differ.
    if (! exists || ! other.exists)
        return exists == other.exists;

    return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs;
}

juce::String ResultJournal::ArchiveIdentity::toText() const
{
    if (! exists)
        return "none";

    // Four decimal numbers separated by single spaces, the form fromText reads back.
    return juce::String (device) + " " + juce::String (inode) + " " + juce::String (size) + " " + juce::String (modifiedNs);
}

ResultJournal::ArchiveIdentity ResultJournal::ArchiveIdentity::fromText (const juce::String& text, bool& valid)
{
    ArchiveIdentity identity;
    // valid ends true only for "none" or for a complete four-number parse; any other text returns
    // a non-existing identity with valid false.
    valid = text == "none";

    if (valid)
        return identity;

    const auto parts = juce::StringArray::fromTokens (text, " ", "");

    if (parts.size() != 4)
        return identity;

    for (auto& part : parts)
        if (! part.containsOnly ("0123456789-") || part.isEmpty())
            return identity;

    identity.exists = true;
    identity.device = (juce::uint64) parts[0].getLargeIntValue();
    identity.inode = (juce::uint64) parts[1].getLargeIntValue();
    identity.size = (juce::uint64) parts[2].getLargeIntValue();
    identity.modifiedNs = parts[3].getLargeIntValue();
    valid = true;
    return identity;
}

ResultJournal::ArchiveIdentity ResultJournal::identify (const juce::File& archive)
{
    ArchiveIdentity identity;
    struct stat info
    {
    };

    // Any failure of stat, not only a missing file, reads as a missing archive.
    if (::stat (archive.getFullPathName().toRawUTF8(), &info) != 0)
        return identity;

    identity.exists = true;
    identity.device = (juce::uint64) info.st_dev;
    identity.inode = (juce::uint64) info.st_ino;
    identity.size = (juce::uint64) info.st_size;
    // Seconds and nanoseconds joined into one count: 2 s and 500 ns give 2000000500.
    identity.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1'000'000'000LL + (juce::int64) info.st_mtim.tv_nsec;
    return identity;
}

//==============================================================================
ResultJournal::ResultJournal (const juce::File& archive) : file (fileFor (archive))
{
}

ResultJournal::~ResultJournal()
{
    close();
}

juce::File ResultJournal::fileFor (const juce::File& archive)
{
    return archive.getSiblingFile (archive.getFileNameWithoutExtension() + journalExtension);
}

void ResultJournal::close()
{
    // Only the flag is cleared: no descriptor is kept between calls, and while closed, append and
    // markFold fail.
    open = false;
}

std::string ResultJournal::lineFor (const std::string& rowText)
{
    // The archive wraps a row's attributes over several lines; every line end in a row of a new
    // result is such a wrap (line ends in values are written as references), so the row reads
    // the same without them.
    std::string xml;
    xml.reserve (rowText.size());

    for (auto c : rowText)
        if (c != '\r' && c != '\n')
            xml += c;

    // The checksum covers the row without its line ends, the same bytes recover checks after the
    // nine-character prefix; the value is padded to eight digits, so 0x1F is written "0000001f".
    const auto sum = juce::String::toHexString ((int) checksum (xml.data(), xml.size())).paddedLeft ('0', 8);
    // After stripping, the row holds no LF, so each row is exactly one line and recover can split
    // on LF alone.
    return sum.toStdString() + " " + xml + "\n";
}

// Starts an empty journal for the archive just written: the old rows are dropped, since that
// archive holds them.
juce::Result ResultJournal::restart (const ArchiveIdentity& archive)
{
    close();
    lineLengths.clear();
    bytes = 0;

    const auto header = std::string (firstLinePrefix) + archive.toText().toStdString() + "\n";

    // Whole or not at all: a journal never names an archive it does not extend.
    if (auto written = AtomicFileWriter::write (file, header.data(), header.size()); written.failed())
        return written;

    struct stat info
    {
    };

    // The journal's device and inode are kept so that append can tell when another file has
    // replaced it.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return juce::Result::fail (FileDescriptor::describeError (errno));

    journalDevice = (juce::uint64) info.st_dev;
    journalInode = (juce::uint64) info.st_ino;
    bytes = (juce::int64) header.size();
    // The unfolded rows begin right after the header.
    sinceOffset = bytes;
    extends = archive;
    open = true;
    return juce::Result::ok();
}

juce::Result ResultJournal::markFold (const ArchiveIdentity& newArchive, int rowsInIt)
{
    // Asking to fold more rows than the journal holds fails, as does any call while closed.
    if (! open || rowsInIt > getNumRows())
        return juce::Result::fail ("the result journal is not open");

    // The rows since the archive as it is, under a first line that also names the new archive.
    std::string text = std::string (firstLinePrefix) + extends.toText().toStdString() + foldingInto
                     + newArchive.toText().toStdString() + foldingAfter + std::to_string (rowsInIt) + "\n";
    const auto headerSize = text.size();
    // The buffer holds the new first line followed by the rows since sinceOffset, bytes minus
    // sinceOffset long, read back from the journal itself.
    text.resize (headerSize + (size_t) (bytes - sinceOffset));

    FileDescriptor handle (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));

    if (handle.fd < 0)
        return juce::Result::fail (FileDescriptor::describeError (errno));

    for (size_t got = 0; got < text.size() - headerSize;)
    {
        // Short reads continue from where they stopped; reaching end of file early means the file
        // no longer matches the byte count this object keeps.
        const auto n = ::pread (handle.fd, text.data() + headerSize + got, text.size() - headerSize - got, (off_t) ((size_t) sinceOffset + got));

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return juce::Result::fail (n < 0 ? FileDescriptor::describeError (errno) : juce::String ("the result journal is shorter than written"));

        got += (size_t) n;
    }

    handle.close();

    // The rewrite is atomic, so a crash leaves either the old journal or the new one, and recover
    // can match the new one to either the old or the new archive.
    if (auto written = AtomicFileWriter::write (file, text.data(), text.size()); written.failed())
        return written;

    struct stat info
    {
    };

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        close();
        return juce::Result::fail (FileDescriptor::describeError (errno));
    }

    journalDevice = (juce::uint64) info.st_dev;
    journalInode = (juce::uint64) info.st_ino;
    bytes = (juce::int64) text.size();
    sinceOffset = (juce::int64) headerSize;
    // The target and row count wait for foldDone; until then append still compares the archive
    // against the old identity, so foldDone must follow the new archive's replacing the old one.
    foldTarget = newArchive;
    foldRows = rowsInIt;
    return juce::Result::ok();
}

void ResultJournal::foldDone()
{
    // The first rows are in the new archive now; they stay in the file until the next fold or
    // restart, and a start skips them.
    const auto n = (size_t) juce::jlimit (0, (int) lineLengths.size(), foldRows);

    // Example: line lengths 120, 130 and 125 with two rows folded move sinceOffset on by 250,
    // leave the 125 and make the new archive the extended one.
    for (size_t i = 0; i < n; ++i)
        sinceOffset += lineLengths[i];

    lineLengths.erase (lineLengths.begin(), lineLengths.begin() + (std::ptrdiff_t) n);
    extends = foldTarget;
    foldRows = 0;
}

juce::Result ResultJournal::append (const std::string& rowText, const juce::File& archive)
{
    if (! open)
        return juce::Result::fail ("the result journal is not open");

    // Opened for each line: no descriptor stays open between results (a disk can then be made
    // read-only), and what is opened is checked to be this journal, as this object left it,
    // extending the archive as it still is. Anything else (another program rewrote either file)
    // means the archive must be rewritten from the table.
    FileDescriptor handle (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
    struct stat info
    {
    };

    // errno is saved before close, so the message names the failure of open or fstat.
    if (handle.fd < 0 || ::fstat (handle.fd, &info) != 0)
    {
        const auto error = errno;
        close();
        return juce::Result::fail (FileDescriptor::describeError (error));
    }

    // Any write by another program changes the journal's size, and a rewritten archive changes its
    // identity; either fails the call and closes the journal.
    if ((juce::uint64) info.st_dev != journalDevice || (juce::uint64) info.st_ino != journalInode
        || (juce::int64) info.st_size != bytes || identify (archive) != extends)
    {
        close();
        return juce::Result::fail ("the result journal or the archive was changed by another program");
    }

    const auto line = lineFor (rowText);
    auto result = FileDescriptor::writeAll (handle.fd, line.data(), line.size());

    // The line is forced to disk before the call reports success.
    if (result.wasOk() && ::fdatasync (handle.fd) != 0)
        result = juce::Result::fail (FileDescriptor::describeError (errno));

    if (result.failed())
    {
        // A full disk may have taken part of the line: cut it off, so that nothing follows it.
        (void) ::ftruncate (handle.fd, (off_t) bytes);
        // The journal stays closed after a failure, so later appends fail until restart or recover
        // opens it again.
        close();
        return result;
    }

    if (handle.close() != 0)
    {
        close();
        return juce::Result::fail (FileDescriptor::describeError (errno));
    }

    // The count and lengths grow only after a whole, synced line, keeping them equal to the file,
    // which the size check of the next append relies on.
    bytes += (juce::int64) line.size();
    lineLengths.push_back ((juce::int64) line.size());
    return result;
}

ResultJournal::Recovered ResultJournal::recover (const ArchiveIdentity& archiveNow)
{
    close();
    lineLengths.clear();
    bytes = 0;
    int skip = 0;

    Recovered recovered;
    const auto path = file.getFullPathName();
    // Read-write so a cut line can be truncated; non-blocking so a FIFO at the path cannot hang
    // the open, after which fstat rejects any non-regular file.
    const auto handle = ::open (path.toRawUTF8(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);

    if (handle < 0)
    {
        // A missing journal is the ordinary case: found stays false and nothing is recovered.
        if (errno != ENOENT)
        {
            recovered.found = true;
            recovered.problem = "it cannot be opened (" + FileDescriptor::describeError (errno) + ")";
        }

        return recovered;
    }

    recovered.found = true;
    struct stat info
    {
    };
    std::string text;

    if (::fstat (handle, &info) != 0 || ! S_ISREG (info.st_mode))
        recovered.problem = "it is not a regular file";
    else
        readAll (handle, text, recovered.problem);

    // Without any LF the first line reads as empty and fails the check below.
    const auto headerEnd = text.find ('\n');

    if (recovered.problem.isEmpty())
    {
        // "archive A", or "archive A folding into B after k": the rows are those since A, and
        // when the archive is B (the fold got as far as replacing it) the first k are in it.
        const auto header = headerEnd == std::string::npos ? std::string() : text.substr (0, headerEnd);
        const auto prefixLength = std::strlen (firstLinePrefix);
        const auto rest = header.compare (0, prefixLength, firstLinePrefix) == 0
                            ? juce::String::fromUTF8 (header.data() + prefixLength, (int) (header.size() - prefixLength))
                            : juce::String();
        const auto folding = rest.contains (foldingInto);
        bool valid = false, validTarget = ! folding;
        const auto identity = ArchiveIdentity::fromText (rest.upToFirstOccurrenceOf (foldingInto, false, false), valid);
        const auto target = ArchiveIdentity::fromText (rest.fromFirstOccurrenceOf (foldingInto, false, false).upToFirstOccurrenceOf (foldingAfter, false, false), validTarget);
        const auto targetRows = rest.fromFirstOccurrenceOf (foldingAfter, false, false);

        // Example: after the prefix, "1 2 3 4 folding into 1 5 6 7 after 3" names archive 1 2 3 4,
        // target 1 5 6 7 and three folded rows.
        if (! valid || (folding && (! validTarget || targetRows.isEmpty() || ! targetRows.containsOnly ("0123456789"))))
            recovered.problem = "it does not start with a journal's first line";
        else if (identity == archiveNow)
            recovered.belongsToArchive = true;
        else if (folding && target == archiveNow)
        {
            recovered.belongsToArchive = true;
            // When the archive now is the fold's target, its first k rows are already in it and
            // are skipped.
            skip = targetRows.getIntValue();
        }
    }

    if (! recovered.problem.isEmpty() || ! recovered.belongsToArchive)
    {
        if (recovered.problem.isNotEmpty())
            juce::Logger::writeToLog ("Result journal could not be read (" + recovered.problem + "), nothing taken from it: \"" + path + "\"");

        ::close (handle);
        // A journal of another archive, or one that cannot be read, is left on disk untouched and
        // stays closed.
        return recovered;
    }

    // The rows, checked line by line, read as one document by the archive's own reader.
    auto document = ResultArchiveFormat::documentStart ({}, true);
    size_t lineStart = headerEnd + 1;
    size_t wholeLength = lineStart;
    int wholeLines = 0;
    // sinceOffset starts after the first line and moves past each skipped row, so a later markFold
    // copies only unfolded rows.
    sinceOffset = (juce::int64) lineStart;

    for (int index = 0; lineStart < text.size(); ++index)
    {
        const auto lineEnd = text.find ('\n', lineStart);

        if (lineEnd == std::string::npos)
        {
            // A last line without LF is an append that was interrupted; its bytes are cut off
            // below.
            recovered.cutBytes = text.size() - lineStart;
            break;
        }

        const auto* line = text.data() + lineStart;
        const auto length = lineEnd - lineStart;
        juce::uint32 stored = 0;

        if (index < skip)
        {
            lineStart = lineEnd + 1;
            wholeLength = lineStart;
            sinceOffset = (juce::int64) lineStart;
            continue;
        }

        // Damaged lines keep a length, since they stay in the file and markFold and foldDone work
        // by byte offsets.
        lineLengths.push_back ((juce::int64) (length + 1));

        // A line failing its checksum is dropped from the rows but still advances wholeLength, so
        // it stays in the file.
        if (parseChecksum (line, length, stored) && checksum (line + 9, length - 9) == stored)
        {
            document += ResultArchiveFormat::newLine;
            document.append (line + 9, length - 9);
            ++wholeLines;
        }
        else
        {
            ++recovered.damagedLines;
        }

        lineStart = lineEnd + 1;
        wholeLength = lineStart;
    }

    document += ResultArchiveFormat::documentEnd (true);
    // Only rows the archive reader accepts are recovered.
    auto contents = ArchiveReader::readText (document.data(), document.size());
    recovered.rows = std::move (contents.rows);

    // Lines that passed their checksum were written by this program; one that still does not
    // read is counted with the damaged ones rather than lost without a word.
    recovered.damagedLines += wholeLines - (int) recovered.rows.size();

    if (recovered.cutBytes > 0)
        juce::Logger::writeToLog ("Result journal ended in a line cut short (" + juce::String ((juce::int64) recovered.cutBytes)
                                  + " bytes, a result whose storing was interrupted); it was dropped, the "
                                  + juce::String ((int) recovered.rows.size()) + " whole results before it were kept: \"" + path + "\"");

    if (recovered.damagedLines > 0)
        juce::Logger::writeToLog ("Result journal held " + juce::String (recovered.damagedLines)
                                  + " damaged lines, which were dropped: \"" + path + "\"");

    // Further results follow the last whole line.
    if (recovered.cutBytes > 0 && ::ftruncate (handle, (off_t) wholeLength) != 0)
    {
        // The journal stays closed when the cut fails, so no result is appended after a partial
        // line.
        juce::Logger::writeToLog ("Result journal could not be cut back to its whole lines (" + FileDescriptor::describeError (errno) + "): \"" + path + "\"");
        ::close (handle);
        return recovered;
    }

    ::close (handle);
    journalDevice = (juce::uint64) info.st_dev;
    journalInode = (juce::uint64) info.st_ino;
    extends = archiveNow;
    open = true;
    // The byte count equals the file's size after any cut, as the next append's size check
    // expects.
    bytes = (juce::int64) wholeLength;
    return recovered;
}
