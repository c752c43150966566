// What the embedded fonts cost at start-up: registering the four files (the look and feel's
// constructor) and the first paint of typical page text, when every face is made and every glyph
// outline is loaded for the first time. The same text with the framework's default look and feel
// resolves the system's fonts instead (its font-folder scan happens once per process, in the first
// iteration only, so its figure is the warm one).
#include "gui/QuorvaneLookAndFeel.h"
#include "gui/fonts/FreeTypeFacesImplementation.h"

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

void runColdPaints (benchmark::State& state, juce::LookAndFeel& lookAndFeel)
{
    gui();
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Image image (juce::Image::ARGB, 400, 500, true);

    for (auto _ : state)
    {
        juce::Typeface::clearTypefaceCache(); // faces and rendered glyphs made afresh
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        paintPageText (g);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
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

BENCHMARK_MAIN();
