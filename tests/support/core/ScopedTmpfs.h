#pragma once

#include <juce_core/juce_core.h>

/** A small tmpfs mounted on a fresh temporary folder for the object's lifetime: a real disk that
    fills up, and that can be made read-only and writable again. Read-only is a remount, which
    holds for root too (root ignores permission bits). Needs the privilege to mount. */
class ScopedTmpfs
{
public:
    explicit ScopedTmpfs (size_t sizeBytes);
    ~ScopedTmpfs();

    bool isMounted() const noexcept { return mounted; }
    juce::File getFolder() const { return folder; }

    /** Remounts read-only or writable; returns false when the remount failed. */
    bool setReadOnly (bool readOnly);

    /** Fills the disk with a file until at most bytesLeft remain free. */
    juce::File fillUntilFree (size_t bytesLeft);

private:
    juce::File folder;
    size_t size;
    bool mounted = false;
};
