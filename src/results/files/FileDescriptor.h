#pragma once

#include <juce_core/juce_core.h>

/** An open file descriptor that is closed once, with the checked writes that the archive, its
    journal and the results file share. */
class FileDescriptor
{
public:
    explicit FileDescriptor (int descriptor) noexcept : fd (descriptor) {}
    ~FileDescriptor() { close(); }

    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    /** Closes it, once: 0, or -1 with errno set when the last writes did not reach the file. */
    int close() noexcept;

    /** Writes every byte, again after an interruption; fails with the system's reason. */
    static juce::Result writeAll (int fd, const char* data, size_t size);

    /** The system's words for an errno value. */
    static juce::String describeError (int error);

    int fd;
};
