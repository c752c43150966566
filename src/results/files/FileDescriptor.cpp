/*
 * Owns one raw descriptor that is closed at most once, and writes a buffer whole by looping over
 * the short writes the system may return.
 */
#include "results/files/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

int FileDescriptor::close() noexcept
{
    if (fd < 0)
        return 0;

    const auto result = ::close (fd);
    fd = -1;
    return result;
}

juce::Result FileDescriptor::writeAll (int fd, const char* data, size_t size)
{
    size_t written = 0;

    while (written < size)
    {
        const auto n = ::write (fd, data + written, size - written);

        // An interrupted write is tried again. A zero return counts as a failure, so the loop
        // cannot spin without progress.
        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return juce::Result::fail (n < 0 ? describeError (errno) : juce::String ("nothing could be written"));

        written += (size_t) n;
    }

    return juce::Result::ok();
}

juce::String FileDescriptor::describeError (int error)
{
    return juce::String (std::strerror (error));
}
