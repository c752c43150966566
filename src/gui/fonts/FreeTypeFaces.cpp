/*
 * Static front for the font registry and the drawing scale: registering a face and making a
 * typeface are passed on to the process-wide registry, and the drawing scale is read from a
 * replaceable callback kept in a single function-local static.
 */
#include "gui/fonts/FreeTypeFaces.h"

#include "gui/fonts/FreeTypeFacesImplementation.h"

#include <cmath>

void FreeTypeFaces::addFaceFromMemory (float minHintedHeight, float maxHintedHeight, const void* fontData, int fontDataSize)
{
    // When no registry can be had, the face is not registered and nothing is reported.
    if (auto* registry = FreeTypeFacesImplementation::getInstance())
        registry->addFaceFromMemory (minHintedHeight, maxHintedHeight, fontData, fontDataSize);
}

juce::Typeface::Ptr FreeTypeFaces::createTypefaceForFont (const juce::Font& font)
{
    if (auto* registry = FreeTypeFacesImplementation::getInstance())
        return registry->createTypefaceForFont (font);

    return {};
}

namespace
{
FreeTypeFaces::RenderScaleSource& renderScaleSource()
{
    static FreeTypeFaces::RenderScaleSource source;
    return source;
}
} // namespace

FreeTypeFaces::RenderScaleSource FreeTypeFaces::setRenderScaleSource (RenderScaleSource newSource)
{
    auto previous = std::move (renderScaleSource());
    renderScaleSource() = std::move (newSource);
    return previous;
}

float FreeTypeFaces::getRenderScale()
{
    const auto& source = renderScaleSource();
    // Without a source the scale is 1. A NaN, infinite, zero or negative result also gives 1,
    // because NaN fails the comparison and infinity fails isfinite.
    const auto scale = source ? source() : 1.0f;
    return scale > 0.0f && std::isfinite (scale) ? scale : 1.0f;
}
