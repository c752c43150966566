#include "gui/fonts/FreeTypeFaces.h"

#include "gui/fonts/FreeTypeFacesImplementation.h"

void FreeTypeFaces::addFaceFromMemory (float minHintedHeight, float maxHintedHeight, const void* fontData, int fontDataSize)
{
    if (auto* registry = FreeTypeFacesImplementation::getInstance())
        registry->addFaceFromMemory (minHintedHeight, maxHintedHeight, fontData, fontDataSize);
}

juce::Typeface::Ptr FreeTypeFaces::createTypefaceForFont (const juce::Font& font)
{
    if (auto* registry = FreeTypeFacesImplementation::getInstance())
        return registry->createTypefaceForFont (font);

    return {};
}
