/*
 * Swaps HOME for a randomly named folder in the temp directory while the object lives, then
 * restores the old value and deletes the folder.
 */
#include "TemporaryHome.h"

#include <cstdlib>

TemporaryHome::TemporaryHome()
    : previousHome (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
      home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("quorvane-home-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
{
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
