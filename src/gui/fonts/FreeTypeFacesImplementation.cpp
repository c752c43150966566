/*
 * Keeps the process-wide list of font files held in memory and makes typefaces from it.
 * Registration opens each file with FreeType once, only to read its family, style flags and names,
 * then closes it and stores a FaceInfo. Creation finds the first entry that matches the font's
 * name and its bold and italic flags. It builds a hinted face when the font height lies inside
 * that entry's range, and a plain one otherwise. The single instance is published through an
 * atomic pointer under a creation lock, and diagnostic lines go through a replaceable sink.
 */
#include "gui/fonts/FreeTypeFacesImplementation.h"

#include "gui/fonts/FreeTypeHintedFace.h"

namespace
{
// Initialised before main, so that the first getInstance from any thread finds it ready.
juce::CriticalSection creationLock;

FreeTypeFacesImplementation::DebugOutput& debugOutput()
{
    // This is the default sink; an empty function installed in its place silences every line,
    // because writeDebugLine skips an empty sink.
    static FreeTypeFacesImplementation::DebugOutput output = [] (const juce::String& line) {
        juce::Logger::outputDebugString (line);
    };
    return output;
}

juce::String styleSuffix (int styleFlags)
{
    // Underline and any other flags are masked off, so bold plus underlined gives " as bold" and a
    // plain font gives no suffix.
    switch (styleFlags & (juce::Font::bold | juce::Font::italic))
    {
        case juce::Font::bold | juce::Font::italic: return " as bold+italic";
        case juce::Font::bold: return " as bold";
        case juce::Font::italic: return " as italic";
        default: return {};
    }
}
} // namespace

std::atomic<FreeTypeFacesImplementation*> FreeTypeFacesImplementation::instance { nullptr };
bool FreeTypeFacesImplementation::creatingInstance = false;

FreeTypeFacesImplementation::FreeTypeFacesImplementation()
    : library (FreeTypeLibrary::getInstance())
{
}

FreeTypeFacesImplementation::~FreeTypeFacesImplementation()
{
    FreeTypeFacesImplementation* self = this;
    // The shared pointer is cleared only when it points at this object, so a registry a test made
    // and destroyed on its own leaves the process's registry published.
    instance.compare_exchange_strong (self, nullptr);
    faces.clear();
    library = nullptr;
}

FreeTypeFacesImplementation* FreeTypeFacesImplementation::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    const juce::ScopedLock sl (creationLock);

    // Checked again under the lock, because another thread may have created the registry between
    // the first load and the lock being taken.
    if (auto* existing = instance.load())
        return existing;

    // The JUCE critical section is reentrant, so a call made on this thread while the constructor
    // runs would reach this point and build a second registry; it gets null instead.
    if (creatingInstance)
        return nullptr;

    creatingInstance = true;
    auto* created = new FreeTypeFacesImplementation();
    creatingInstance = false;

    // Published only after construction finishes, so the lock-free fast path above never returns a
    // half-built object.
    instance = created;
    return created;
}

FreeTypeFacesImplementation::DebugOutput FreeTypeFacesImplementation::setDebugOutput (DebugOutput newOutput)
{
    auto previous = std::move (debugOutput());
    debugOutput() = std::move (newOutput);
    return previous;
}

void FreeTypeFacesImplementation::writeDebugLine (const juce::String& line)
{
    if (auto& output = debugOutput())
        output (line);
}

void FreeTypeFacesImplementation::addFaceFromMemory (float minHintedHeight, float maxHintedHeight,
                                                     const void* fontData, int fontDataSize)
{
    if (fontData == nullptr || library == nullptr || library->getLibrary() == nullptr)
        return;

    FT_Face face = nullptr;

    // FreeType reads straight from the caller's buffer, and each typeface opens it again later, so
    // the data must outlive every face made from it.
    if (FT_New_Memory_Face (library->getLibrary(), static_cast<const FT_Byte*> (fontData),
                            (FT_Long) fontDataSize, 0, &face)
        != 0)
        return;

    // Only outline fonts are kept, since only their glyphs can be scaled and hinted to any height.
    if ((face->face_flags & FT_FACE_FLAG_SCALABLE) == 0)
    {
        FT_Done_Face (face);
        return;
    }

    FaceInfo info;
    info.styleFlags = ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? juce::Font::bold : 0)
                    | ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? juce::Font::italic : 0);
    info.familyName = juce::String (face->family_name);
    const auto styleName = juce::String (face->style_name);
    info.fullName = info.familyName + " " + styleName;
    info.minHintedHeight = minHintedHeight;
    info.maxHintedHeight = maxHintedHeight;
    info.faceData = fontData;
    info.faceDataSize = fontDataSize;

    writeDebugLine ("Added FreeType family '" + info.familyName + "' with style '" + styleName + "'"
                    + styleSuffix (info.styleFlags));

    // Nothing stays open: every typeface opens its own face when it is made.
    FT_Done_Face (face);
    faces.add (info);
}

const FreeTypeFacesImplementation::FaceInfo* FreeTypeFacesImplementation::findFaceInfo (const juce::String& familyName,
                                                                                        int styleFlags) const
{
    // Only bold and italic take part, so an underlined request still matches the plain
    // registration; among duplicate registrations the first one wins.
    const auto wanted = styleFlags & (juce::Font::bold | juce::Font::italic);

    for (const auto& info : faces)
        if (info.familyName == familyName && info.styleFlags == wanted)
            return &info;

    return nullptr;
}

juce::Typeface::Ptr FreeTypeFacesImplementation::createTypefaceForFont (const juce::Font& font)
{
    const auto* info = findFaceInfo (font.getTypefaceName(), font.getStyleFlags());

    if (info == nullptr)
        return {};

    const auto height = font.getHeight();
    // Both ends are included: with a range of 9 to 14, a font 14 high gets a hinted face and one
    // 14.5 high gets a plain face.
    const bool hinted = info->minHintedHeight <= height && height <= info->maxHintedHeight;

    juce::Typeface::Ptr typeface;

    if (hinted)
        typeface = new FreeTypeHintedFace (height, info->minHintedHeight, info->maxHintedHeight, info->faceData, info->faceDataSize);
    else
        typeface = new FreeTypeFace (info->minHintedHeight, info->maxHintedHeight, info->faceData, info->faceDataSize);

    writeDebugLine ("Created FreeType face '" + info->fullName + "'"
                    + (hinted ? " at hinted size " + juce::String (height, 2) : juce::String())
                    + styleSuffix (font.getStyleFlags()));

    return typeface;
}
