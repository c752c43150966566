#pragma once

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

/** Writes a whole file so that it holds either its old content or the new one, never a mix,
    and says so only when the new content is really on the disk.

    The bytes go to a temporary file beside the file, written with the system calls themselves
    (a full disk accepts part of a write without an error: only counting every byte tells a cut
    file from a whole one), synced, then renamed over the file; the folder is synced after the
    rename, so that a power loss cannot bring back the old content after the write was reported.

    A file reached through symbolic links is written where the links lead, so the link stays a
    link; an existing file keeps its permissions (and, where allowed, its owner). Anything other
    than a regular file at the end of the links is refused, never replaced. Any thread; two
    writes of the same file must not run at once.
*/
class AtomicFileWriter
{
public:
    /** Replaces the file's content with the bytes, creating the file and its folder when missing.
        On failure the file is left as it was, no temporary file stays behind, and the result
        holds the reason (the system's words: "No space left on device", "Read-only file
        system", ...). */
    static juce::Result write (const juce::File& file, const void* data, size_t size);
    static juce::Result write (const juce::File& file, const juce::MemoryBlock& data);

    /** write in two steps, for a large file written on another thread: prepare writes and syncs
        the temporary file (any thread; temporary receives it), commit renames it over the file
        and syncs the folder (the rename keeps the prepared file's inode, size and modification
        time). A prepared file that will not be used is discarded. */
    static juce::Result prepare (const juce::File& file, const void* data, size_t size, juce::File& temporary);

    /** The same with the content given in pieces, written in order, so that a large file need
        not be joined in memory first. */
    static juce::Result prepare (const juce::File& file, const std::vector<std::string_view>& pieces, juce::File& temporary);
    static juce::Result commit (const juce::File& file, const juce::File& temporary);
    static void discard (const juce::File& temporary);

    /** The text as UTF-8 without byte-order mark; with crlf, every line feed not already after a
        carriage return is written as CR LF. */
    static juce::Result writeText (const juce::File& file, const juce::String& text, bool crlf = false);

    /** Writes a file that must not exist yet: when one of that name appeared first, it is left
        as it was and `existed` is set (the caller picks another name). */
    static juce::Result writeNew (const juce::File& file, const void* data, size_t size, bool& existed);

    /** The text in the form writeText writes. */
    static std::string textBytes (const juce::String& text, bool crlf);

    /** The file that a write of this one reaches: itself, or the end of its symbolic links (which
        need not exist yet). A loop of links ends where it was found. */
    static juce::File resolveLinks (const juce::File& file);

    /** Deletes the temporary files that writes of this file left when the process was killed
        part-way (the file itself is whole). Only for a file that no other process writes. */
    static void removeStaleTemporaryFiles (const juce::File& file);
};
