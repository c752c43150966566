#pragma once

#include <juce_core/juce_core.h>

/** Cuts a file that grows by lines (the results file, the debug log) down to its newest part.

    The kept tail is written to a new file beside it, checked and synced, and only then put in
    the file's place (see AtomicFileWriter): a full disk, a read-only folder or a crash part-way
    leave the file exactly as it was, never a file cut short of its newest lines. A file reached
    through a symbolic link is trimmed where the link leads; the link stays.
*/
class LogFileTrimmer
{
public:
    /** When the file is larger than maxSize, keeps the part of its last maxSize bytes that begins
        at the first line break (CR or LF) in it, so that it starts with whole lines; a tail
        without any line break leaves the file as it is. A missing file, or one that is not a
        regular file, is left alone. What a trim killed part-way left beside the file is removed
        first. Returns a failure, with the reason, only when a file that needed trimming could not
        be trimmed: it is then untouched. */
    static juce::Result keepTail (const juce::File& file, juce::int64 maxSize);
};
