// What the embedded fonts cost at start-up: registering the four files (the look and feel's
// constructor) and the first paint of typical page text, when every face is made and every glyph
// outline is loaded for the first time. The same text with the framework's default look and feel
// resolves the system's fonts instead (its font-folder scan happens once per process, in the first
// iteration only, so its figure is the warm one).
#include "gui/QuorvaneLookAndFeel.h"
#include "gui/fonts/FreeTypeFacesImplementation.h"
#include "gui/fonts/FreeTypeGlyphSet.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>

namespace
{
struct JuceRuntime
{
    juce::ScopedJuceInitialiser_GUI juce;
};

JuceRuntime& gui()
{
    static JuceRuntime instance;
    return instance;
}

void registerEmbeddedFonts (FreeTypeFacesImplementation& registry)
{
    registry.addFaceFromMemory (5.0f, 20.0f, BinaryData::RussoOneRegular_ttf, BinaryData::RussoOneRegular_ttfSize);
    registry.addFaceFromMemory (5.0f, 20.0f, BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize);
    registry.addFaceFromMemory (5.0f, 20.0f, BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize);
    registry.addFaceFromMemory (5.0f, 20.0f, BinaryData::OpenSansItalic_ttf, BinaryData::OpenSansItalic_ttfSize);
}

/** Text as the main page shows it: labels, buttons, tabs and the header, at the sizes in use. */
void paintPageText (juce::Graphics& g)
{
    const struct
    {
        const char* text;
        float height;
        int style;
    } items[] = {
        { "Quorvane", 40.0f, juce::Font::plain },
        { "VANTOREL AUDIO", 20.0f, juce::Font::plain },
        { "Last Measurement", 21.0f, juce::Font::plain },
        { "RTL:", 16.8f, juce::Font::plain },
        { "samples", 14.0f, juce::Font::plain },
        { "msec", 14.0f, juce::Font::plain },
        { "Reported:", 12.6f, juce::Font::plain },
        { "Sample rate:", 12.6f, juce::Font::plain },
        { "Buffer size:", 12.6f, juce::Font::plain },
        { "Return level:", 12.6f, juce::Font::plain },
        { "Noise floor:", 12.6f, juce::Font::plain },
        { "Measure RTL", 15.0f, juce::Font::plain },
        { "Next sample rate", 12.0f, juce::Font::plain },
        { "Reset audio device", 12.0f, juce::Font::plain },
        { "Main  Log  About", 18.0f, juce::Font::plain },
        { "Audio device type:", 12.6f, juce::Font::plain },
        { "Initialising devices...", 13.0f, juce::Font::plain },
        { "Credits", 20.0f, juce::Font::bold },
    };

    float y = 0.0f;
    for (const auto& item : items)
    {
        const juce::Font font (juce::String (item.text) == "Quorvane" ? juce::String ("Russo One") : juce::Font::getDefaultSansSerifFontName(),
                               item.height, item.style);
        g.setFont (font);
        g.drawSingleLineText (item.text, 4, (int) (y += item.height + 4.0f));
    }
}

/** The page text drawn as a window at this zoom draws it: the drawing scaled. */
void paintZoomed (juce::Image& image, float zoom)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (zoom));
    g.setColour (juce::Colours::white);
    paintPageText (g);
}

/** Back to 100 %, with no faces or layouts of the benchmark's zoom left over. */
void resetZoomAndFaces()
{
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    Gui::QuorvaneLookAndFeel::drawingScaleChanged();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

/** Paints the page text as a window at the zoom does: the drawing scaled, the zoom set on the
    desktop. A cold paint makes faces, hinted glyph sets and rendered glyphs afresh each time
    (and lays the text out again); a warm one finds them all made. */
void runPaints (benchmark::State& state, juce::LookAndFeel& lookAndFeel, float zoom, bool cold)
{
    gui();
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Desktop::getInstance().setGlobalScaleFactor (zoom);
    Gui::QuorvaneLookAndFeel::drawingScaleChanged();
    juce::Typeface::clearTypefaceCache();
    juce::Image image (juce::Image::ARGB, juce::roundToInt (400 * zoom), juce::roundToInt (500 * zoom), true);

    for (auto _ : state)
    {
        if (cold)
        {
            Gui::QuorvaneLookAndFeel::drawingScaleChanged();
            juce::Typeface::clearTypefaceCache();
            FreeTypeGlyphSet::releaseUnusedSets();
        }

        paintZoomed (image, zoom);
    }

    resetZoomAndFaces();
}

void runColdPaints (benchmark::State& state, juce::LookAndFeel& lookAndFeel)
{
    runPaints (state, lookAndFeel, 1.0f, true);
}
} // namespace

static void BM_RegisterEmbeddedFonts (benchmark::State& state)
{
    gui();
    auto previous = FreeTypeFacesImplementation::setDebugOutput ({});

    for (auto _ : state)
    {
        FreeTypeFacesImplementation registry;
        registerEmbeddedFonts (registry);
        benchmark::DoNotOptimize (registry.getNumFaces());
    }

    FreeTypeFacesImplementation::setDebugOutput (std::move (previous));
}
BENCHMARK (BM_RegisterEmbeddedFonts)->Unit (benchmark::kMicrosecond);

static void BM_FirstPaintOfPageText_EmbeddedFonts (benchmark::State& state)
{
    gui();
    auto previous = FreeTypeFacesImplementation::setDebugOutput ({});
    Gui::QuorvaneLookAndFeel lookAndFeel;
    runColdPaints (state, lookAndFeel);
    FreeTypeFacesImplementation::setDebugOutput (std::move (previous));
}
BENCHMARK (BM_FirstPaintOfPageText_EmbeddedFonts)->Unit (benchmark::kMillisecond);

static void BM_FirstPaintOfPageText_FrameworkDefault (benchmark::State& state)
{
    gui();
    juce::LookAndFeel_V4 lookAndFeel;
    runColdPaints (state, lookAndFeel);
}
BENCHMARK (BM_FirstPaintOfPageText_FrameworkDefault)->Unit (benchmark::kMillisecond);

// The same text at 110 %: hinted for its height in device pixels. The cold figure includes
// dropping the framework's cached layouts, as a zoom change does.
static void BM_FirstPaintOfPageText_EmbeddedFonts_Zoom110 (benchmark::State& state)
{
    gui();
    auto previous = FreeTypeFacesImplementation::setDebugOutput ({});
    Gui::QuorvaneLookAndFeel lookAndFeel;
    runPaints (state, lookAndFeel, 1.1f, true);
    FreeTypeFacesImplementation::setDebugOutput (std::move (previous));
}
BENCHMARK (BM_FirstPaintOfPageText_EmbeddedFonts_Zoom110)->Unit (benchmark::kMillisecond);

static void BM_RepaintOfPageText_EmbeddedFonts (benchmark::State& state)
{
    gui();
    auto previous = FreeTypeFacesImplementation::setDebugOutput ({});
    Gui::QuorvaneLookAndFeel lookAndFeel;
    runPaints (state, lookAndFeel, (float) state.range (0) / 100.0f, false);
    FreeTypeFacesImplementation::setDebugOutput (std::move (previous));
}
BENCHMARK (BM_RepaintOfPageText_EmbeddedFonts)->Arg (100)->Arg (110)->Arg (200)->Unit (benchmark::kMicrosecond);

// What a zoom change costs the text: the cached layouts dropped, then held faces hinting again
// at the next paint.
static void BM_ZoomChangeThenPaint (benchmark::State& state)
{
    gui();
    auto previous = FreeTypeFacesImplementation::setDebugOutput ({});
    Gui::QuorvaneLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Typeface::clearTypefaceCache();
    juce::Image image (juce::Image::ARGB, 800, 1000, true);
    const float zooms[] = { 1.1f, 1.2f };
    int step = 0;

    for (auto _ : state)
    {
        const auto zoom = zooms[step++ % 2];
        juce::Desktop::getInstance().setGlobalScaleFactor (zoom);
        Gui::QuorvaneLookAndFeel::drawingScaleChanged();
        paintZoomed (image, zoom);
    }

    resetZoomAndFaces();
    FreeTypeFacesImplementation::setDebugOutput (std::move (previous));
}
BENCHMARK (BM_ZoomChangeThenPaint)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
