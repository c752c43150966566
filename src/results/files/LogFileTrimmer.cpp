/*
 * Trims a growing text file to its newest bytes. It reads the last maxSize bytes with pread, drops
 * what comes before the first CR or LF, and has AtomicFileWriter replace the file where any link
 * leads. A missing file, a file that is not regular, a file already small enough, or a tail with
 * no line break is left untouched.
 */
#include "results/files/LogFileTrimmer.h"

#include "results/files/AtomicFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

juce::Result LogFileTrimmer::keepTail (const juce::File& file, juce::int64 maxSize)
{
    // A trim killed part-way leaves its copy of the tail behind (the file itself is whole).
    AtomicFileWriter::removeStaleTemporaryFiles (file);

    const auto target = AtomicFileWriter::resolveLinks (file);
    // O_NONBLOCK stops the open of a FIFO at this path from waiting for a writer; the S_ISREG test
    // below then leaves such a file alone.
    const auto fd = ::open (target.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return errno == ENOENT ? juce::Result::ok() : juce::Result::fail ("it cannot be read: " + juce::String (std::strerror (errno)));

    struct stat info
    {
    };

    if (maxSize <= 0 || ::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || (juce::int64) info.st_size <= maxSize)
    {
        ::close (fd);
        return juce::Result::ok();
    }

    std::string tail ((size_t) maxSize, '\0');
    size_t got = 0;
    auto error = 0;

    while (got < tail.size())
    {
        // Reading starts at the size minus maxSize: a 12 MiB file trimmed to 10 MiB is read from
        // offset 2 MiB onward.
        const auto n = ::pread (fd, tail.data() + got, tail.size() - got, (off_t) (info.st_size - maxSize) + (off_t) got);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            // A zero-byte read means the file shrank after fstat; error stays 0, so the message
            // says the file became shorter.
            error = n < 0 ? errno : 0;
            break;
        }

        got += (size_t) n;
    }

    ::close (fd);

    if (got < tail.size())
        return juce::Result::fail ("it cannot be read: " + juce::String (error != 0 ? std::strerror (error) : "it became shorter while it was read"));

    // The kept bytes begin with the break itself: a tail of "ab\nxy" is written as "\nxy".
    const auto lineBreak = tail.find_first_of ("\r\n");

    if (lineBreak == std::string::npos)
        return juce::Result::ok();

    const auto written = AtomicFileWriter::write (target, tail.data() + lineBreak, tail.size() - lineBreak);

    if (written.failed())
        return juce::Result::fail ("it is larger than " + juce::File::descriptionOfSizeInBytes (maxSize) + " and could not be cut down to its newest "
                                   + juce::File::descriptionOfSizeInBytes (maxSize) + " (" + written.getErrorMessage() + "); it was left as it was");

    return juce::Result::ok();
}
