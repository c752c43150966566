#pragma once

#include <juce_core/juce_core.h>

#include <ft2build.h>
#include FT_FREETYPE_H

/** The one FreeType library instance of the process. The registry of embedded faces and
    every face made from it hold a reference, so FreeType stays alive until the last face
    is released, even after the registry is gone. */
class FreeTypeLibrary : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FreeTypeLibrary>;

    ~FreeTypeLibrary() override;

    /** A new reference to the living instance, created when there is none. Takes no lock:
        faces are made and released on the message thread only. */
    static Ptr getInstance();

    /** The initialised library, or null when FreeType could not be initialised. */
    FT_Library getLibrary() const noexcept { return library; }

private:
    FreeTypeLibrary();

    FT_Library library = nullptr;
    static FreeTypeLibrary* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreeTypeLibrary)
};
