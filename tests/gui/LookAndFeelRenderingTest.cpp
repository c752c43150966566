#include <gtest/gtest.h>

#include "LogCapture.h"
#include "TemporaryHome.h"
#include "TestPageServices.h"
#include "gui/AboutComponent.h"
#include "gui/MainComponent.h"
#include "gui/fonts/FreeTypeHintedFace.h"
#include "results/record/RtlResult.h"

#include <BinaryData.h>

namespace
{
/** The application's pages drawn off screen, with the application's look and feel or with the
    framework's default one. Set QUORVANE_SCREENSHOT_DIR to keep the images as PNG files. */
class LookAndFeelRenderingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        useLookAndFeel (&services.lookAndFeel);
        main = std::make_unique<MainComponent> (services.pages());
        main->setSize (840, 620);
    }

    void TearDown() override
    {
        main.reset();
        useLookAndFeel (nullptr);
    }

    static void useLookAndFeel (juce::LookAndFeel* lookAndFeel)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);
        // Typefaces are cached by name: drop those resolved by the previous look and feel.
        juce::Typeface::clearTypefaceCache();
    }

    juce::Image snapshotOfPage (int tabIndex, const juce::String& name)
    {
        main->getTabs().setCurrentTabIndex (tabIndex);
        pumpMessages (150); // the About page fills its text shortly after construction
        auto image = main->createComponentSnapshot (main->getLocalBounds(), true, 1.0f);

        if (auto* folder = std::getenv ("QUORVANE_SCREENSHOT_DIR"))
        {
            juce::File file (juce::File (folder).getChildFile (name + ".png"));
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }

        return image;
    }

    TemporaryHome home;
    TestPageServices services;
    std::unique_ptr<MainComponent> main;
};

/** How concentrated the ink is (sum of darkness squared over sum of darkness): stems fitted to
    whole pixels give values near 1, stems smeared over neighbouring pixels much lower ones. */
float crispness (const juce::Image& image)
{
    double sum = 0.0, sumOfSquares = 0.0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto darkness = 1.0 - image.getPixelAt (x, y).getBrightness();
            sum += darkness;
            sumOfSquares += darkness * darkness;
        }

    return sum > 0.0 ? (float) (sumOfSquares / sum) : 0.0f;
}

juce::Image drawText (juce::Typeface::Ptr typeface, float height, const juce::String& text)
{
    juce::Image image (juce::Image::RGB, 200, 30, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (typeface).withHeight (height));
    g.drawSingleLineText (text, 4, 20);
    return image;
}
} // namespace

TEST_F (LookAndFeelRenderingTest, PagesWithTheApplicationsLookAndTheFrameworksDefault)
{
    // A few measurements in the log, so that its table shows rows and its sorted column.
    for (int i = 0; i < 4; ++i)
    {
        RtlResult r;
        r.dateTime = juce::Time (2026, 11, 12, 10 + i, 5 * i);
        r.deviceTypeName = "ALSA";
        r.deviceName = "USB Audio Interface";
        r.measurementType = static_cast<int> (MeasurementType::correlation);
        r.sampleRateHz = 48000.0;
        r.bufferSizeSamples = 64 << i;
        r.deviceInputLatencySamples = 64 << i;
        r.deviceOutputLatencySamples = 64 << i;
        r.latencySamples = (128 << i) + 37;
        r.returnLevelDb = -12.5f;
        r.noiseFloorDb = -88.0f;
        r.correlationFactor = 21.0f;
        r.validMeasurement = true;
        r.numInputs = 2;
        r.numOutputs = 2;
        services.getResultsLog().addResult (r);
    }

    const auto mainPage = snapshotOfPage (0, "main-page");
    const auto logPage = snapshotOfPage (1, "log-page");
    const auto aboutPage = snapshotOfPage (2, "about-page");

    // The header's own colours: page background, the title band beside the product name.
    EXPECT_EQ (mainPage.getPixelAt (500, 100), juce::Colour (0xff303030));
    EXPECT_EQ (mainPage.getPixelAt (330, 40), juce::Colour (0xff202020));

    // The About page's text box is black in this look and feel, its version label white text.
    const auto* about = dynamic_cast<AboutComponent*> (main->getTabs().getTabContentComponent (2));
    ASSERT_NE (about, nullptr);
    const auto textBox = about->infoText.getBounds().translated (0, MainComponent::headerHeight);
    EXPECT_EQ (aboutPage.getPixelAt (textBox.getRight() - 30, textBox.getBottom() - 5), juce::Colours::black);

    useLookAndFeel (nullptr);
    main->sendLookAndFeelChange();
    const auto defaultAbout = snapshotOfPage (2, "about-page-default-look");
    snapshotOfPage (0, "main-page-default-look");
    snapshotOfPage (1, "log-page-default-look");

    EXPECT_NE (defaultAbout.getPixelAt (textBox.getRight() - 30, textBox.getBottom() - 5), juce::Colours::black);
    EXPECT_FALSE (logPage.isNull());
}

TEST_F (LookAndFeelRenderingTest, SmallTextIsHintedToCrispStems)
{
    const juce::String sample ("Illuminating Hill 1101");

    for (auto height : { 9.0f, 11.0f, 13.0f, 15.0f })
    {
        juce::Typeface::Ptr hinted = new FreeTypeHintedFace (height, BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize);
        juce::Typeface::Ptr unhinted = new FreeTypeFace (5.0f, 5.0f, BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize);

        // Rendered glyphs are cached by font description, which both faces share.
        juce::Typeface::clearTypefaceCache();
        const auto hintedImage = drawText (hinted, height, sample);
        juce::Typeface::clearTypefaceCache();
        const auto unhintedImage = drawText (unhinted, height, sample);
        juce::Typeface::clearTypefaceCache();

        const auto sharp = crispness (hintedImage);
        const auto soft = crispness (unhintedImage);

        if (auto* folder = std::getenv ("QUORVANE_SCREENSHOT_DIR"))
            for (auto [image, name] : { std::pair { &hintedImage, "hinted" }, std::pair { &unhintedImage, "unhinted" } })
            {
                juce::File file (juce::File (folder).getChildFile (juce::String (name) + "-" + juce::String ((int) height) + ".png"));
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (*image, out);
            }

        EXPECT_GT (sharp, 0.65f) << height;
        EXPECT_GT (sharp, soft + (height < 14.0f ? 0.1f : 0.02f)) << height << ": hinted " << sharp << ", unhinted " << soft;
    }
}
