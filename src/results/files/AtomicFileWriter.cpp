#include "results/files/AtomicFileWriter.h"

#include "results/files/FileDescriptor.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
/** Writes the pieces in order: a large one directly, small ones gathered a megabyte at a time. */
juce::Result writePieces (int fd, const std::vector<std::string_view>& pieces)
{
    constexpr size_t bufferSize = 1 << 20;
    std::string buffer;

    for (auto& piece : pieces)
    {
        if (buffer.size() + piece.size() > bufferSize && ! buffer.empty())
        {
            if (auto written = FileDescriptor::writeAll (fd, buffer.data(), buffer.size()); written.failed())
                return written;

            buffer.clear();
        }

        if (piece.size() >= bufferSize)
        {
            if (auto written = FileDescriptor::writeAll (fd, piece.data(), piece.size()); written.failed())
                return written;

            continue;
        }

        if (buffer.capacity() < bufferSize)
            buffer.reserve (bufferSize);

        buffer.append (piece);
    }

    return buffer.empty() ? juce::Result::ok() : FileDescriptor::writeAll (fd, buffer.data(), buffer.size());
}

/** Syncs the folder, so that a rename in it survives a power loss. A file system that cannot
    sync a folder (some network and FUSE ones) says so with EINVAL: it has nothing to make durable
    that way, and that is not a failure of the write. */
juce::Result syncFolder (const juce::File& folder)
{
    FileDescriptor dir (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    if (dir.fd < 0)
        return juce::Result::fail ("the folder could not be opened to sync it: " + FileDescriptor::describeError (errno));

    if (::fsync (dir.fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return juce::Result::fail ("the folder could not be synced: " + FileDescriptor::describeError (errno));

    return juce::Result::ok();
}

/** Moves the temporary file to its place: over the old file, or only where none exists. */
int moveIntoPlace (const char* from, const char* to, bool replace)
{
    if (replace)
        return ::rename (from, to);

    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;

    if (errno != EINVAL && errno != ENOSYS)
        return -1;

    // Without renameat2 on this file system: a hard link fails the same way when the name is taken.
    if (::link (from, to) != 0)
        return -1;

    ::unlink (from);
    return 0;
}

/** The bytes in a synced temporary file beside the file's target, ready to take its place; on
    failure nothing is left behind. */
juce::Result prepareFile (const juce::File& file, const std::vector<std::string_view>& pieces, bool replace, bool& existed,
                          juce::String& temporaryPath)
{
    existed = false;
    const auto target = AtomicFileWriter::resolveLinks (file);
    const auto targetPath = target.getFullPathName();
    const auto folder = target.getParentDirectory();

    struct stat old
    {
    };

    if (::lstat (targetPath.toRawUTF8(), &old) == 0 && S_ISLNK (old.st_mode))
        return juce::Result::fail (FileDescriptor::describeError (ELOOP));

    const auto hasOld = ::stat (targetPath.toRawUTF8(), &old) == 0;

    if (hasOld && ! replace)
    {
        existed = true;
        return juce::Result::fail ("a file of that name exists");
    }

    if (hasOld && ! S_ISREG (old.st_mode))
        return juce::Result::fail ("it is not a regular file");

    if (const auto created = folder.createDirectory(); created.failed())
        return created;

    // Beside the file, on the same file system, so that the rename is one step; hidden and named
    // after the file, so that a crash's leftovers are found again.
    int fd = -1;

    // Each thread its own generator: a large file is prepared on another thread while the
    // message thread may write others.
    thread_local juce::Random random;

    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporaryPath = folder.getChildFile ("." + target.getFileNameWithoutExtension() + "_temp"
                                             + juce::String::toHexString (random.nextInt())
                                             + target.getFileExtension())
                            .getFullPathName();
        fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);

        if (fd < 0 && errno != EEXIST)
            return juce::Result::fail (FileDescriptor::describeError (errno));
    }

    if (fd < 0)
        return juce::Result::fail ("no temporary file could be made beside it");

    FileDescriptor temporary (fd);
    auto result = juce::Result::ok();

    // The old file's permissions, not the process's defaults; its owner too when allowed (root
    // writing a user's file). Set before the content, so the data is never readable wider.
    if (hasOld)
    {
        if (::fchmod (fd, old.st_mode & 07777) != 0)
            result = juce::Result::fail ("its permissions could not be kept: " + FileDescriptor::describeError (errno));
        else if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void) ::fchown (fd, old.st_uid, old.st_gid);
    }

    if (result.wasOk())
        result = writePieces (fd, pieces);

    // Synced before it takes the file's place, so that a crash leaves one whole file.
    if (result.wasOk() && ::fsync (fd) != 0)
        result = juce::Result::fail (FileDescriptor::describeError (errno));

    if (temporary.close() != 0 && result.wasOk())
        result = juce::Result::fail (FileDescriptor::describeError (errno));

    if (result.failed())
        ::unlink (temporaryPath.toRawUTF8());

    return result;
}

/** The prepared file renamed to the file's target, and the folder synced. */
juce::Result placeFile (const juce::File& file, const juce::String& temporaryPath, bool replace, bool& existed)
{
    const auto target = AtomicFileWriter::resolveLinks (file);
    const auto targetPath = target.getFullPathName();
    auto result = juce::Result::ok();

    if (moveIntoPlace (temporaryPath.toRawUTF8(), targetPath.toRawUTF8(), replace) != 0)
    {
        existed = ! replace && errno == EEXIST;
        result = existed ? juce::Result::fail ("a file of that name exists") : juce::Result::fail (FileDescriptor::describeError (errno));
    }

    if (result.failed())
    {
        ::unlink (temporaryPath.toRawUTF8());
        return result;
    }

    return syncFolder (target.getParentDirectory());
}

juce::Result writeFile (const juce::File& file, const void* data, size_t size, bool replace, bool& existed)
{
    juce::String temporaryPath;

    if (auto prepared = prepareFile (file, { std::string_view (static_cast<const char*> (data), size) }, replace, existed, temporaryPath);
        prepared.failed())
        return prepared;

    return placeFile (file, temporaryPath, replace, existed);
}
} // namespace

juce::Result AtomicFileWriter::write (const juce::File& file, const void* data, size_t size)
{
    bool existed = false;
    return writeFile (file, data, size, true, existed);
}

juce::Result AtomicFileWriter::prepare (const juce::File& file, const void* data, size_t size, juce::File& temporary)
{
    return prepare (file, std::vector<std::string_view> { std::string_view (static_cast<const char*> (data), size) }, temporary);
}

juce::Result AtomicFileWriter::prepare (const juce::File& file, const std::vector<std::string_view>& pieces, juce::File& temporary)
{
    bool existed = false;
    juce::String temporaryPath;
    auto result = prepareFile (file, pieces, true, existed, temporaryPath);
    temporary = result.wasOk() ? juce::File (temporaryPath) : juce::File();
    return result;
}

juce::Result AtomicFileWriter::commit (const juce::File& file, const juce::File& temporary)
{
    bool existed = false;
    return placeFile (file, temporary.getFullPathName(), true, existed);
}

void AtomicFileWriter::discard (const juce::File& temporary)
{
    if (temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
}

juce::Result AtomicFileWriter::write (const juce::File& file, const juce::MemoryBlock& data)
{
    return write (file, data.getData(), data.getSize());
}

juce::Result AtomicFileWriter::writeNew (const juce::File& file, const void* data, size_t size, bool& existed)
{
    return writeFile (file, data, size, false, existed);
}

std::string AtomicFileWriter::textBytes (const juce::String& text, bool crlf)
{
    const auto* utf8 = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    if (! crlf)
        return std::string (utf8, size);

    std::string out;
    out.reserve (size + size / 32);

    for (size_t i = 0; i < size; ++i)
    {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
            out += '\r';

        out += utf8[i];
    }

    return out;
}

juce::Result AtomicFileWriter::writeText (const juce::File& file, const juce::String& text, bool crlf)
{
    const auto bytes = textBytes (text, crlf);
    return write (file, bytes.data(), bytes.size());
}

juce::File AtomicFileWriter::resolveLinks (const juce::File& file)
{
    auto path = file.getFullPathName().toStdString();

    // As many links as the system itself follows before it gives up on a loop.
    for (int hop = 0; hop < 40; ++hop)
    {
        struct stat info
        {
        };

        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            break;

        char buffer[PATH_MAX];
        const auto n = ::readlink (path.c_str(), buffer, sizeof (buffer) - 1);

        if (n <= 0)
            break;

        const std::string link (buffer, (size_t) n);
        const auto folder = juce::File (juce::String (path)).getParentDirectory();
        path = (link.front() == '/' ? juce::File (juce::String (link)) : folder.getChildFile (juce::String (link))).getFullPathName().toStdString();
    }

    return juce::File (juce::String (path));
}

void AtomicFileWriter::removeStaleTemporaryFiles (const juce::File& file)
{
    const auto target = resolveLinks (file);
    const auto pattern = "." + target.getFileNameWithoutExtension() + "_temp*" + target.getFileExtension();

    for (auto& stale : target.getParentDirectory().findChildFiles (juce::File::findFiles, false, pattern, juce::File::FollowSymlinks::no))
        stale.deleteFile();
}
