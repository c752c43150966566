/*
 * Mounts a size-limited tmpfs on a fresh temporary folder for the object's lifetime, can remount
 * it read-only or writable again, and can fill it until a given number of bytes remain. Mounting
 * needs privilege: when it fails, mounted stays false and the folder is a plain directory.
 */
#include "ScopedTmpfs.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

ScopedTmpfs::ScopedTmpfs (size_t sizeBytes)
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quorvane-tmpfs", "")),
      size (sizeBytes)
{
    folder.createDirectory();
    const auto options = "size=" + std::to_string (size) + ",mode=0755";
    mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) == 0;
}

ScopedTmpfs::~ScopedTmpfs()
{
    // MNT_DETACH unmounts lazily, so a file still open on the mount does not stop the unmount.
    if (mounted)
        ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);

    folder.deleteRecursively();
}

bool ScopedTmpfs::setReadOnly (bool readOnly)
{
    const auto options = "size=" + std::to_string (size) + ",mode=0755";
    // The same size and mode are passed again so that the remount keeps them.
    return ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs",
                    (unsigned long) MS_REMOUNT | (readOnly ? (unsigned long) MS_RDONLY : 0UL), options.c_str())
        == 0;
}

juce::File ScopedTmpfs::fillUntilFree (size_t bytesLeft)
{
    const auto filler = folder.getNonexistentChildFile ("filler", ".bin");
    juce::FileOutputStream out (filler);
    const std::string block (256, 'f');

    for (;;)
    {
        struct statvfs info
        {
        };

        if (::statvfs (folder.getFullPathName().toRawUTF8(), &info) != 0)
            break;

        // The free space available to unprivileged writers, in bytes.
        const auto free = (size_t) info.f_bavail * info.f_frsize;

        if (free <= bytesLeft)
            break;

        // Writes up to 256 bytes, less on the last step: with 300 bytes free and 100 to leave, it
        // writes 200.
        const auto n = std::min (block.size(), free - bytesLeft);

        // Each block is flushed so that the next statvfs sees it; a failed write or flush ends the
        // filling.
        if (! out.write (block.data(), n) || ! (out.flush(), out.getStatus().wasOk()))
            break;
    }

    return filler;
}
