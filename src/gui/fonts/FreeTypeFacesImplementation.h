#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "gui/fonts/FreeTypeLibrary.h"

#include <atomic>
#include <functional>

/** The process-wide registry of font files held in memory. Registration records each file's
    family, style and hinted height range; typefaces are made on request, hinted for heights
    inside the range and unhinted outside it. */
class FreeTypeFacesImplementation : private juce::DeletedAtShutdown
{
public:
    /** One registered font file. */
    struct FaceInfo
    {
        int styleFlags = 0; // juce::Font::bold and juce::Font::italic
        juce::String familyName;
        juce::String fullName; // family and style, for log lines
        float minHintedHeight = 0.0f;
        float maxHintedHeight = 0.0f;
        const void* faceData = nullptr; // not copied: must stay valid for the rest of the process
        int faceDataSize = 0;
    };

    /** Public so that tests can work on a registry of their own; the application uses getInstance. */
    FreeTypeFacesImplementation();
    ~FreeTypeFacesImplementation() override;

    /** The process's registry, created on first use; null only during its own construction. */
    static FreeTypeFacesImplementation* getInstance();

    /** Registers a font file held in memory. Files FreeType cannot open, or whose face is not
        scalable, are skipped silently. */
    void addFaceFromMemory (float minHintedHeight, float maxHintedHeight, const void* fontData, int fontDataSize);

    /** A new typeface for the font's typeface name and style (bold and italic; underline is
        ignored), or null when no such face is registered. */
    juce::Typeface::Ptr createTypefaceForFont (const juce::Font& font);

    /** The first registration of that family and style, or null. */
    const FaceInfo* findFaceInfo (const juce::String& familyName, int styleFlags) const;

    int getNumFaces() const noexcept { return faces.size(); }

    /** Where the registry's diagnostic lines go; by default the platform's debug output.
        Tests install their own sink and put back the previous one. */
    using DebugOutput = std::function<void (const juce::String&)>;
    static DebugOutput setDebugOutput (DebugOutput newOutput);

private:
    static void writeDebugLine (const juce::String& line);

    FreeTypeLibrary::Ptr library;
    juce::Array<FaceInfo> faces;

    static std::atomic<FreeTypeFacesImplementation*> instance;
    static bool creatingInstance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreeTypeFacesImplementation)
};
