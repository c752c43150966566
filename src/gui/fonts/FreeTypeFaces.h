#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** The process-wide facility that turns the embedded font files into typefaces whose small
    sizes are hinted by FreeType. Used only by the look and feel. */
class FreeTypeFaces
{
public:
    /** Registers a font file held in memory (not copied: it must stay valid for the rest of the
        process). Heights from minHintedHeight to maxHintedHeight, both included, get hinted faces. */
    static void addFaceFromMemory (float minHintedHeight, float maxHintedHeight, const void* fontData, int fontDataSize);

    /** A new typeface for the font, or null when no face of its name and style is registered. */
    static juce::Typeface::Ptr createTypefaceForFont (const juce::Font& font);

    /** Where hinted faces learn the scale text is drawn at on the device (the zoom times the
        display's scale), to hint for the height in device pixels. Without a source the scale
        is 1. Returns the previous source. */
    using RenderScaleSource = std::function<float()>;
    static RenderScaleSource setRenderScaleSource (RenderScaleSource newSource);

    /** The current drawing scale, always positive. */
    static float getRenderScale();

private:
    FreeTypeFaces() = delete;
};
