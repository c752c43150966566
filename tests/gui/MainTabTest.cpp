/*
 * Tests for the main measurement page, driven through a fixture that supplies the page (`tab`),
 * the app and its sweep tester, the device manager, a test device, canned results and a message
 * pump. The page starts initialising, with a timer and a busy overlay over every control, until
 * `rebuildDeviceSelector` builds the device panel and unblocks it. After that, `measure` starts
 * the engine and blocks the page until a result comes back through `measurementFinished` or
 * `deliver`. A series repeats this for its chosen length, holding alerts for one summary at the
 * end. Several tests check what the page painted by reading pixels back from an image.
 */
#include "MainPageTestEnvironment.h"

namespace
{
// Adds pixel-reading helpers to the shared fixture, so the tests can check the page's own drawing
// rather than only its state.
class MainTabTest : public MainTabTestEnvironment
{
protected:
    /** Counts the pixels drawn in this colour (at any coverage) in the rectangle. */
    static int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        // A colour matches when each channel is within 2 of the target, so the grey 0x80 used
        // below accepts 126 to 130 in each channel, allowing for antialiasing.
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() > 0x40
                                                                && std::abs (pixel.getRed() - colour.getRed()) <= 2
                                                                && std::abs (pixel.getGreen() - colour.getGreen()) <= 2
                                                                && std::abs (pixel.getBlue() - colour.getBlue()) <= 2)
                    ++count;
        return count;
    }

    // Calls `paint` directly, so only what the page draws on itself lands in the image; children
    // such as the buttons and overlays are not drawn.
    juce::Image paintPage() const
    {
        // The image is created cleared, so every pixel the page leaves alone has alpha 0, which
        // the counts of non-transparent pixels below depend on.
        juce::Image image (juce::Image::ARGB, tab->getWidth(), tab->getHeight(), true);
        juce::Graphics g (image);
        tab->paint (g);
        return image;
    }
};

TEST_F (MainTabTest, startsInitialisingWithSpinnerTextAndBlockedControls)
{
    EXPECT_TRUE (tab->isInitialising());
    EXPECT_TRUE (tab->isTimerRunning());
    // The initialising page polls on a 50 ms timer; there is no device panel until the selector is
    // rebuilt.
    EXPECT_EQ (tab->getTimerInterval(), 50);
    EXPECT_EQ (tab->getDeviceSelector(), nullptr);
    EXPECT_EQ (tab->getWidth(), 800);
    EXPECT_EQ (tab->getHeight(), 466);

    EXPECT_FALSE (tab->getMeasureButton().isEnabled());
    EXPECT_FALSE (tab->getNextSampleRateButton().isEnabled());
    EXPECT_FALSE (tab->getNextBufferSizeButton().isEnabled());

    // The overlay covers the whole page, in front of every control, with the wait cursor.
    auto* overlay = tab->getBusyOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_TRUE (tab->isBlocked());
    EXPECT_EQ (overlay->getBounds(), tab->getLocalBounds());
    EXPECT_TRUE (overlay->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::WaitCursor));

    // Hit-testing the centre of each control returns the overlay, which shows it lies above them
    // and takes their mouse clicks.
    for (auto* control : std::initializer_list<juce::Component*> { &tab->getMeasureButton(), &tab->getExtendedButton(),
                                                                   &tab->getResetDeviceButton(), &tab->getStoreCompareButton(),
                                                                   &tab->getResultPanel() })
        EXPECT_EQ (tab->getComponentAt (control->getBounds().getCentre()), overlay) << control->getName();

    // The tab component gives the page its real size later: the overlay follows.
    tab->setSize (1000, 500);
    EXPECT_EQ (overlay->getBounds(), tab->getLocalBounds());

    // Spinner in light grey, 50 pixels above the centre, and the text in grey below it.
    tab->setSize (800, 466);
    const auto image = paintPage();
    // Works out to x 370 to 430 and y 153 to 213: centred horizontally, with its centre 50 pixels
    // above the page's centre at y 233.
    const juce::Rectangle<int> spinner ((800 - 60) / 2, (466 - 60) / 2 - 50, 60, 60);
    int spinnerPixels = 0;
    for (int y = spinner.getY(); y < spinner.getBottom(); ++y)
        for (int x = spinner.getX(); x < spinner.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ++spinnerPixels;
    EXPECT_GT (spinnerPixels, 50);

    // Two lines of grey text in a 90 pixel wide column: above and below the vertical centre,
    // nothing beside the column.
    const juce::Colour grey (0xff808080);
    // The column spans x 355 to 445. Both lines of text must fall inside it, in the 16-pixel bands
    // just above and below y 233.
    const juce::Rectangle<int> column ((800 - 90) / 2, 0, 90, 466);
    EXPECT_GT (countPixels (image, column.withTop (466 / 2 - 16).withBottom (466 / 2), grey), 10);
    EXPECT_GT (countPixels (image, column.withTop (466 / 2).withBottom (466 / 2 + 16), grey), 10);
    // Below y 249 there must be no grey at all, and the strips at 79 and 80 cover y 213 to 253 on
    // either side of the column.
    EXPECT_EQ (countPixels (image, column.withTop (466 / 2 + 16), grey), 0);
    EXPECT_EQ (countPixels (image, { 0, 466 / 2 - 20, column.getX(), 40 }, grey), 0);
    EXPECT_EQ (countPixels (image, { column.getRight(), 466 / 2 - 20, 800 - column.getRight(), 40 }, grey), 0);
}

TEST_F (MainTabTest, rebuildDeviceSelectorShowsThePanelAndEnablesTheControls)
{
    // The test device opens at 48 kHz with a 256-sample buffer, so the rebuild finds an open
    // device and leaves the initialising state.
    openTestDevice (48000.0, 256);

    tab->rebuildDeviceSelector();
    auto* first = tab->getDeviceSelector();
    ASSERT_NE (first, nullptr);

    tab->rebuildDeviceSelector();
    auto* second = tab->getDeviceSelector();
    ASSERT_NE (second, nullptr);
    // Each rebuild creates a new panel object, so the pointer changes.
    EXPECT_NE (first, second);

    EXPECT_FALSE (tab->isInitialising());
    EXPECT_FALSE (tab->isTimerRunning());
    EXPECT_FALSE (tab->isBlocked());
    EXPECT_TRUE (tab->getMeasureButton().isEnabled());
    EXPECT_TRUE (tab->getNextSampleRateButton().isEnabled());
    EXPECT_TRUE (tab->getNextBufferSizeButton().isEnabled());
    EXPECT_TRUE (second->isEnabled());
    EXPECT_TRUE (second->isVisible());
    EXPECT_EQ (second->getParentComponent(), tab.get());
    EXPECT_EQ (second->getItemHeight(), 20);
    // The framework's panel trims its own height to its content.
    EXPECT_EQ (second->getBounds().withHeight (448), juce::Rectangle<int> (320, 8, 800 - 340, 448));
    EXPECT_LE (second->getHeight(), 448);

    // Only one panel is a child: the first was replaced, not stacked.
    int selectors = 0;
    for (auto* child : tab->getChildren())
        if (dynamic_cast<juce::AudioDeviceSelectorComponent*> (child) != nullptr)
            ++selectors;
    EXPECT_EQ (selectors, 1);

    // Nothing painted once the device is open.
    const auto image = paintPage();
    int painted = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                ++painted;
    EXPECT_EQ (painted, 0);
}

TEST_F (MainTabTest, layoutAndTexts)
{
    // At 900 wide, the buttons keep the same fixed places in the left column as at the default
    // width, and the result panel keeps its 288 by 334 area above them.
    tab->setSize (900, 466);

    struct Expected
    {
        juce::Component* control;
        juce::Rectangle<int> bounds;
        const char* text;
        const char* tooltip;
    };

    const Expected expected[] = {
        { &tab->getMeasureButton(), { 16, 352, 234, 32 }, "Measure RTL", "Use this to make a measurement based on the current device selection and settings - results will be added to the log\n\nKeys: Space or Return measures, Escape stops a series" },
        { &tab->getExtendedButton(), { 258, 352, 60, 32 }, "Ext", "Extended measurement length from ~0.5 second up to ~5 seconds" },
        { &tab->getNextSampleRateButton(), { 16, 396, 144, 24 }, "Next sample rate", "Use this to reconfigure to the next highest sample rate (note that this may fail if the current buffer size is not supported at the next highest sample rate)" },
        { &tab->getNextBufferSizeButton(), { 168, 396, 136, 24 }, "Next buffer size", "Use this to reconfigure to the next buffer size (does not work for ASIO devices from Steinberg or RME which strictly adhere to the ASIO standard)" },
        { &tab->getResetDeviceButton(), { 16, 432, 144, 24 }, "Reset audio device", "Use this to reset the audio device to defaults" },
        { &tab->getStoreCompareButton(), { 168, 432, 136, 24 }, "Store/Compare", "Store the current measurement so comparison with future measurements can be shown in tooltips" },
    };

    for (const auto& e : expected)
    {
        // The table holds plain components, so each is cast to a button to read its text and
        // tooltip; the `ASSERT` stops the loop if one is not a button.
        auto* button = dynamic_cast<juce::Button*> (e.control);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getBounds(), e.bounds) << e.text;
        EXPECT_EQ (button->getButtonText(), juce::String (e.text));
        EXPECT_EQ (button->getTooltip(), juce::String (e.tooltip));
        EXPECT_TRUE (button->isVisible());
    }

    EXPECT_EQ (tab->getResultPanel().getBounds(), juce::Rectangle<int> (16, 8, 288, 334));
    EXPECT_EQ (tab->getExtendedButton().findColour (juce::ToggleButton::textColourId), juce::Colours::white);
    EXPECT_EQ (tab->getExtendedButton().findColour (juce::ToggleButton::tickColourId), juce::Colours::white);
    EXPECT_FALSE (tab->getExtendedButton().getToggleState());
}

TEST_F (MainTabTest, extToggleSetsTheEngineMode)
{
    // `sendNotificationSync` runs the button's handler before `setToggleState` returns, so the
    // engine's mode can be read on the next line.
    tab->getExtendedButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (app().sweepTester.isExtendedMode());
    tab->getExtendedButton().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (app().sweepTester.isExtendedMode());
}

TEST_F (MainTabTest, storeCompareBeforeAnyMeasurementStaysOff)
{
    // With no result yet, there is nothing to store, so the button stays off.
    tab->storeOrClearComparison();
    EXPECT_FALSE (tab->getStoreCompareButton().getToggleState());
    EXPECT_FALSE (tab->isComparingWithStored());

    // An invalid result cannot be stored either, and switches a comparison off.
    tab->measurementFinished (validResult());
    tab->storeOrClearComparison();
    EXPECT_TRUE (tab->getStoreCompareButton().getToggleState());

    auto invalid = validResult();
    invalid.validMeasurement = false;
    tab->measurementFinished (invalid);
    // With the latest result invalid, the same call leaves the button off and no comparison
    // running.
    tab->storeOrClearComparison();
    EXPECT_FALSE (tab->getStoreCompareButton().getToggleState());
    EXPECT_FALSE (tab->isComparingWithStored());
}

TEST_F (MainTabTest, storeCompareTwiceAfterOneValidResultStaysOn)
{
    tab->measurementFinished (validResult());

    // `triggerClick` posts the click as a message, so its effect only shows once the message loop
    // runs; hence the pump.
    tab->getStoreCompareButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return tab->isComparingWithStored(); }, 2000));
    // A second store call with the same valid result keeps the comparison on, still holding the
    // stored 480 samples.
    tab->storeOrClearComparison();

    EXPECT_TRUE (tab->getStoreCompareButton().getToggleState());
    EXPECT_TRUE (tab->isComparingWithStored());
    EXPECT_EQ (tab->getStoredResult().latencySamples, 480);

    // The next result is compared with the stored one.
    auto next = validResult();
    next.latencySamples = 481;
    tab->measurementFinished (next);
    // The tooltip shows the stored value and the signed difference: 481 minus 480 gives +1.
    EXPECT_EQ (tab->getResultPanel().getRtlSamplesLabel().getTooltip(), "Stored: 480\nDelta: +1");
}

TEST_F (MainTabTest, measureWithoutDeviceDoesNothing)
{
    // A device type is registered but no device is opened, so `measure` has nothing to run on.
    addTestDeviceType();
    tab->rebuildDeviceSelector();

    tab->measure();
    EXPECT_FALSE (tab->isBlocked());
    EXPECT_FALSE (app().sweepTester.isMeasuring());
    EXPECT_TRUE (tab->getResultPanel().getRtlSamplesLabel().getText().isEmpty());
    // No alert is raised either: the call is simply ignored.
    EXPECT_EQ (countAlerts(), 0);
}

// `name` also names each test instance, through the lambda given to `INSTANTIATE_TEST_SUITE_P`.
struct ChannelCase
{
    const char* name;
    int inputs;
    int outputs;
    const char* tooltip;
};

class MainTabMeasureChannels : public MainTabTest,
                               public testing::WithParamInterface<ChannelCase>
{
};

TEST_P (MainTabMeasureChannels, measureNeedsAnInputAndAnOutput)
{
    const auto& c = GetParam();
    // Opens the device with this case's channel counts; a count of 0 leaves that direction with no
    // channel.
    openTestDevice (48000.0, 256, c.inputs, c.outputs);
    tab->rebuildDeviceSelector();

    // The button says why it cannot measure instead of ignoring the click.
    EXPECT_FALSE (tab->getMeasureButton().isEnabled());
    EXPECT_EQ (tab->getMeasureButton().getTooltip(), juce::String (c.tooltip));

    tab->measure();
    EXPECT_FALSE (tab->isBlocked());
    EXPECT_FALSE (app().sweepTester.isMeasuring());
    EXPECT_TRUE (tab->getResultPanel().getRtlSamplesLabel().getText().isEmpty());

    // Ticking the missing channels in the device panel enables it again, with its own tooltip.
    auto setup = deviceManager().getAudioDeviceSetup();
    // With the defaults switched off, only the bits set below choose the active channels.
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.setBit (0);
    setup.outputChannels.setBit (0);
    // `setAudioDeviceSetup` returns an error string, which is empty on success; `true` marks the
    // change as the user's selection.
    ASSERT_TRUE (deviceManager().setAudioDeviceSetup (setup, true).isEmpty());
    // The page learns of the device change through messages, so the button's state is polled
    // rather than read at once.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return tab->getMeasureButton().isEnabled(); }, 2000));
    EXPECT_TRUE (tab->getMeasureButton().getTooltip().startsWith (MainTab::measureTooltip));
    EXPECT_TRUE (tab->getMeasureButton().getTooltip().endsWith (MainTab::measureKeysText));

    // Unticking the input disables it again.
    setup.inputChannels.clear();
    ASSERT_TRUE (deviceManager().setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! tab->getMeasureButton().isEnabled(); }, 2000));
    // With the output still ticked, only the input message applies, not the text for the neither
    // case.
    EXPECT_TRUE (tab->getMeasureButton().getTooltip().startsWith ("Tick at least one input channel"));
}

// The lambda names each instance after its case, for example `.../noInput`.
INSTANTIATE_TEST_SUITE_P (
    Cases, MainTabMeasureChannels,
    testing::Values (ChannelCase { "noInput", 0, 1, "Tick at least one input channel in the device settings on the right to measure" },
                     ChannelCase { "noOutput", 1, 0, "Tick at least one output channel in the device settings on the right to measure" },
                     ChannelCase { "neither", 0, 0, "Tick at least one output channel and one input channel in the device settings on the right to measure" }),
    [] (const testing::TestParamInfo<ChannelCase>& paramInfo) { return std::string (paramInfo.param.name); });

TEST_F (MainTabTest, measureBlocksThePageAndClearsThePanelUntilTheResultArrives)
{
    openTestDevice (48000.0, 256);
    tab->rebuildDeviceSelector();
    // A previous result is shown first, so the "--" checked after `measure` proves that starting a
    // measurement clears the panel.
    tab->measurementFinished (validResult());
    EXPECT_EQ (tab->getResultPanel().getRtlSamplesLabel().getText(), "480");

    tab->measure();
    EXPECT_TRUE (app().sweepTester.isMeasuring());
    EXPECT_TRUE (tab->isBlocked());
    EXPECT_FALSE (tab->getMeasureButton().isEnabled());
    EXPECT_FALSE (tab->getDeviceSelector()->isEnabled());
    EXPECT_EQ (tab->getResultPanel().getRtlSamplesLabel().getText(), "--");
    EXPECT_EQ (tab->getResultPanel().getSampleRateLabel().getText(), "--");
    EXPECT_EQ (tab->getComponentAt (tab->getMeasureButton().getBounds().getCentre()), tab->getBusyOverlay());

    // The overlay shows the capture's progress over the measuring buttons (nothing is recorded
    // yet, and the engine, not registered with this stand-in device, knows no rate to give the
    // seconds left).
    auto* overlay = tab->getProgressOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_TRUE (overlay->isShowingProgress());
    EXPECT_TRUE (tab->isTimerRunning());
    EXPECT_EQ (overlay->getProgressBar().getBounds(), MainTab::progressBarBounds());
    const auto progress = app().sweepTester.getCaptureProgress();
    EXPECT_GT (progress.captureLengthSamples, 0);
    // Nothing has been captured yet, so the fraction starts at 0.
    EXPECT_EQ (overlay->getProgress(), 0.0);
    // Without a sample rate, the overlay cannot work out the time left, so its text has no
    // seconds.
    tab->updateProgress();
    EXPECT_EQ (overlay->getProgressText(), "Measuring...");
    // Given a time left of 2.0 seconds directly, the text states it with one decimal.
    overlay->setProgress (0.25, 2.0);
    EXPECT_EQ (overlay->getProgressText(), "Measuring: 2.0 s left");

    auto result = validResult();
    result.latencySamples = 256;
    deliver (result);
    EXPECT_FALSE (tab->isBlocked());
    EXPECT_TRUE (tab->getMeasureButton().isEnabled());
    EXPECT_TRUE (tab->getDeviceSelector()->isEnabled());
    EXPECT_EQ (tab->getResultPanel().getRtlSamplesLabel().getText(), "256");
    // 256 samples at 48000 Hz is 5.3333 ms, shown with three decimals.
    EXPECT_EQ (tab->getResultPanel().getRtlMsecLabel().getText(), "5.333");
    // The timer runs only while a capture's progress is shown.
    EXPECT_FALSE (tab->isTimerRunning());
}

TEST_F (MainTabTest, spaceOrReturnStartsAMeasurementUnlessATextEditorHasTheKeys)
{
    openTestDevice (48000.0, 256);
    tab->rebuildDeviceSelector();

    struct Case
    {
        juce::KeyPress key;
        bool starts;
    };

    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::spaceKey), true },
        { juce::KeyPress (juce::KeyPress::returnKey), true },
        { juce::KeyPress ('m', {}, 'm'), false },
        { juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, ' '), false },
    };

    for (const auto& c : cases)
    {
        // `keyPressed` reports the key as used only when it started a measurement; plain 'm' and
        // Ctrl+Space fall through.
        EXPECT_EQ (tab->keyPressed (c.key), c.starts) << c.key.getTextDescription();
        EXPECT_EQ (tab->isBlocked(), c.starts) << c.key.getTextDescription();
        EXPECT_TRUE (! c.starts || app().sweepTester.isMeasuring());

        // A second press while measuring does nothing more.
        EXPECT_FALSE (tab->keyPressed (c.key));
        // Ends any measurement under way, so the next case starts from an unblocked page.
        deliver (validResult());
    }

    // A text editor that has the keyboard keeps its Space and Return.
    juce::TextEditor editor;
    tab->addAndMakeVisible (editor);
    // The page is put on the desktop so the editor can be shown and take the keyboard focus.
    tab->addToDesktop (0);
    editor.setBounds (400, 300, 100, 24);
    editor.grabKeyboardFocus();
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &editor);
    EXPECT_FALSE (tab->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (tab->isBlocked());
    // Removes the editor and takes the page off the desktop again, so the fixture's page is left
    // as it was.
    tab->removeChildComponent (&editor);
    tab->removeFromDesktop();
}

TEST_F (MainTabTest, theMeasureKeysDoNothingWhileTheButtonCannotBeClicked)
{
    // The output-only device disables the measure button, and with it the keys.
    openTestDevice (48000.0, 256, 0, 1); // no input channel
    tab->rebuildDeviceSelector();
    EXPECT_FALSE (tab->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (app().sweepTester.isMeasuring());
}

TEST_F (MainTabTest, aSeriesRunsItsLengthWithOneSummaryOfItsAlertsAndShowsItsSpread)
{
    openTestDevice (48000.0, 256);
    tab->rebuildDeviceSelector();

    std::vector<ResultAlert> shown;
    // Alerts are captured instead of shown, so the test can count them and read their texts.
    tab->showAlert = [&shown] (const ResultAlert& a) { shown.push_back (a); };

    // The series row sits under the settings panel's lowest control.
    const auto row = tab->seriesRowBounds();
    // The row sits 14 pixels under the lowest settings control, which is still inside the panel's
    // bounds, at least 100 pixels below its top.
    EXPECT_EQ (row.getY(), tab->deviceSettingsContentBottom() + 14);
    EXPECT_LT (row.getY(), tab->getDeviceSelector()->getBottom());
    EXPECT_GT (row.getY(), tab->getDeviceSelector()->getY() + 100);
    EXPECT_EQ (tab->getSeriesLength(), 1);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (row.contains (tab->getSeriesLengthButton (i).getBounds()));
        // The five buttons are labelled, in order, with the lengths from
        // `MeasurementSeries::lengths`.
        EXPECT_EQ (tab->getSeriesLengthButton (i).getButtonText(), juce::String (MeasurementSeries::lengths[i]));
    }

    // Nothing of the settings panel lies over the row, whose bounds reach that far.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (tab->getComponentAt (tab->getSeriesLengthButton (i).getBounds().getCentre()), &tab->getSeriesLengthButton (i));

    // One click chooses a length; the others let go.
    tab->getSeriesLengthButton (3).triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return tab->getSeriesLength() == 10; }, 2000));
    EXPECT_FALSE (tab->getSeriesLengthButton (0).getToggleState());

    // Sets the length directly, so no message pump is needed.
    tab->setSeriesLength (3);
    tab->measure();
    auto* overlay = tab->getProgressOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_TRUE (tab->isBlocked());
    // While a series runs, its length cannot be changed.
    EXPECT_FALSE (tab->getSeriesLengthButton (1).isEnabled());
    EXPECT_TRUE (overlay->getProgressText().startsWith ("Measuring 1 of 3"));
    EXPECT_TRUE (overlay->getStopSeriesButton().isVisible());
    EXPECT_EQ (tab->getComponentAt (MainTab::stopSeriesButtonBounds().getCentre()), &overlay->getStopSeriesButton());

    // Results: 256, one that found nothing (its alert waits), 260.
    auto undetected = validResult();
    undetected.validMeasurement = false;
    undetected.latencySamples = -1;
    auto second = validResult();
    second.latencySamples = 260;
    const RtlResult results[] = { validResult(), undetected, second };
    // Each positive entry overwrites the latency of the matching result, giving 256 and 260 (the
    // second is already 260); the -1 leaves the undetected result untouched.
    const int latencies[] = { 256, -1, 260 };

    for (int i = 0; i < 3; ++i)
    {
        auto r = results[i];
        if (latencies[i] > 0)
            r.latencySamples = latencies[i];

        ASSERT_TRUE (app().sweepTester.isMeasuring()) << i;
        deliver (r);

        // After the first two results the page stays blocked and holds the alert back until the
        // next measurement starts from the message loop.
        if (i < 2)
        {
            // The next one starts once the result has gone everywhere: blocked in between.
            EXPECT_TRUE (tab->isBlocked());
            EXPECT_TRUE (shown.empty());
            ASSERT_TRUE (pumpMessagesUntil ([&] { return tab->getProgressOverlay() != nullptr
                                                      && tab->getProgressOverlay()->getProgressText().startsWith ("Measuring " + juce::String (i + 2) + " of 3"); },
                                            2000));
        }
    }

    EXPECT_FALSE (tab->isBlocked());
    EXPECT_TRUE (tab->getSeriesLengthButton (1).isEnabled());
    // The one undetected result yields one summary alert at the end of the series, rather than one
    // when it arrived.
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Series of 3: 1 measurement needs attention");
    EXPECT_TRUE (shown[0].message.startsWith ("Measurement 2: Couldn't reliably detect test signal"));
    EXPECT_EQ (tab->getSeriesCountLabel().getText(), "2 of 3 valid");
    // The two valid results are 256 and 260: mean 258.0, and sample standard deviation sqrt((4 +
    // 4) / (2 − 1)) = 2.83.
    EXPECT_EQ (tab->getSeriesSamplesLabel().getText(), "min 256  max 260  mean 258.0  sd 2.83 samples");
    // The same figures divided by 48 samples per ms: 5.333, 5.417, a mean of 5.375 and an sd of
    // 0.0589.
    EXPECT_EQ (tab->getSeriesMillisecondsLabel().getText(), "min 5.333  max 5.417  mean 5.375  sd 0.0589 ms");
    // The tooltip lists every run in order, with "--" for the one that found nothing.
    EXPECT_TRUE (tab->getSeriesSamplesLabel().getTooltip().endsWith ("256, --, 260"));
    EXPECT_EQ (tab->getResultPanel().getRtlSamplesLabel().getText(), "260");

    // A single measurement afterwards alerts at once and clears the series' figures.
    tab->setSeriesLength (1);
    tab->measure();
    EXPECT_FALSE (tab->getProgressOverlay()->getStopSeriesButton().isVisible());
    deliver (undetected);
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[1].title, "Couldn't reliably detect test signal");
    EXPECT_EQ (tab->getSeriesSamplesLabel().getText(), "");
    EXPECT_EQ (tab->getSeriesCountLabel().getText(), "");
}

TEST_F (MainTabTest, escapeOrStopEndsASeriesAfterTheMeasurementUnderWayAndADeviceFaultAtOnce)
{
    openTestDevice (48000.0, 256);
    tab->rebuildDeviceSelector();

    std::vector<ResultAlert> shown;
    tab->showAlert = [&shown] (const ResultAlert& a) { shown.push_back (a); };

    struct Case
    {
        const char* name;
        std::function<void()> stop; // nullptr: the device stops instead
        const char* alertTitle;     // nullptr: none
    };

    const Case cases[] = {
        { "Escape", [this] { EXPECT_TRUE (tab->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); }, nullptr },
        { "Stop series", [this] { tab->getProgressOverlay()->getStopSeriesButton().triggerClick(); }, nullptr },
        { "device stopped", nullptr, "Series ended after measurement 2 of 20: Device was stopped during test" },
    };

    for (const auto& c : cases)
    {
        shown.clear();
        // Each case starts a fresh 20-run series and waits until run 2 is under way before
        // stopping it.
        tab->setSeriesLength (20);
        tab->measure();
        deliver (validResult());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return tab->getProgressOverlay() != nullptr
                                                  && tab->getProgressOverlay()->getProgressText().startsWith ("Measuring 2 of 20"); },
                                        2000))
            << c.name;

        auto last = validResult();

        if (c.stop != nullptr)
        {
            c.stop();
            // The pump's own result is not checked; the expectations that follow show whether the
            // request arrived.
            pumpMessagesUntil ([&] { return tab->getSeries().isStopRequested(); }, 2000);
            // A stop request lets the measurement under way finish, so the page stays blocked, and
            // the button is relabelled and disabled.
            EXPECT_TRUE (tab->isBlocked()) << c.name << ": the measurement under way still finishes";
            EXPECT_EQ (tab->getProgressOverlay()->getStopSeriesButton().getButtonText(), "Stopping after this measurement") << c.name;
            EXPECT_FALSE (tab->getProgressOverlay()->getStopSeriesButton().isEnabled());
        }
        else
        {
            // A default result with `deviceStopped` set ends the series at once and raises a
            // single alert naming the run it stopped at.
            last = RtlResult();
            last.deviceStopped = true;
        }

        deliver (last);
        EXPECT_FALSE (tab->isBlocked()) << c.name;
        // In every case, run 2 counts as done, whether it finished or the device stopped.
        EXPECT_EQ (tab->getSeries().getNumDone(), 2) << c.name;

        if (c.alertTitle == nullptr)
        {
            EXPECT_TRUE (shown.empty()) << c.name;
            EXPECT_EQ (tab->getSeriesCountLabel().getText(), "2 of 2 valid") << c.name;
        }
        else
        {
            ASSERT_EQ (shown.size(), 1u) << c.name;
            EXPECT_EQ (shown[0].title, juce::String (c.alertTitle));
        }

        // Escape outside a series is not the page's.
        EXPECT_FALSE (tab->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << c.name;
    }
}

TEST (MeasurementProgressOverlay, secondsLeftAreRoundedUpToATenth)
{
    struct Case
    {
        double seconds;
        const char* text;
    };

    // Time left is rounded up to the next tenth (4.91 to 5.0, 0.01 to 0.1, 0.5333 to 0.6), and
    // values at or below zero show 0.0.
    const Case cases[] = { { 5.0, "5.0 s left" }, { 4.91, "5.0 s left" }, { 0.01, "0.1 s left" }, { 0.0, "0.0 s left" }, { -1.0, "0.0 s left" }, { 0.5333, "0.6 s left" } };

    for (const auto& c : cases)
        EXPECT_EQ (MeasurementProgressOverlay::secondsLeftText (c.seconds), juce::String (c.text)) << c.seconds;
}

TEST (MeasurementProgressOverlay, theBarFillsWithTheProgressAndTakesNoClicks)
{
    MeasurementProgressOverlay overlay;
    overlay.setBounds (0, 0, 400, 100);
    overlay.setVisible (true);
    EXPECT_FALSE (overlay.isShowingProgress());

    overlay.showProgress ({ 10, 20, 300, 32 });
    EXPECT_TRUE (overlay.isShowingProgress());
    // (100, 30) lies inside the bar at 10 to 310 by 20 to 52, yet hit-testing returns the overlay
    // itself.
    EXPECT_EQ (overlay.getComponentAt (juce::Point<int> (100, 30)), &overlay); // clicks stay with the overlay

    // The bar follows the value on its own timer: wait until it has caught up.
    const auto filledColumns = [] (double fraction, int atLeast) {
        MeasurementProgressOverlay fresh;
        fresh.setBounds (0, 0, 400, 100);
        fresh.showProgress ({ 10, 20, 300, 32 });
        fresh.setProgress (fraction, 1.0);

        const auto count = [&fresh] {
            const auto image = fresh.createComponentSnapshot (fresh.getLocalBounds());
            int columns = 0;
            // Scans row 22 across the bar's 300 columns, counting pixels whose blue is above 0xa0
            // and red below 0x80 as filled.
            for (int x = 10; x < 310; ++x)
                if (const auto pixel = image.getPixelAt (x, 22); pixel.getBlue() > 0xa0 && pixel.getRed() < 0x80)
                    ++columns;
            return columns;
        };

        // Waits up to 5 seconds for the bar to fill at least `atLeast` columns; the count
        // afterwards is what the test checks.
        pumpMessagesUntil ([&] { return count() >= atLeast; }, 5000);
        return count();
    };

    EXPECT_EQ (filledColumns (0.0, 0), 0);
    const auto half = filledColumns (0.5, 100);
    const auto whole = filledColumns (1.0, 250);
    // Half filled should cover between 100 and 200 of the 300 columns; full should cover more than
    // 250.
    EXPECT_GT (half, 100);
    EXPECT_LT (half, 200);
    EXPECT_GT (whole, 250);
}
} // namespace

TEST_F (MainTabTest, theCorrelationPlotFillsTheColumnUnderTheSeriesRowWhenThereIsRoomForIt)
{
    struct Case
    {
        int numChannels;
        bool visible;
    };

    // Two channels each way leave room under the series row; eight each way push it to its
    // lowest place, with too little under it.
    for (const auto& c : { Case { 2, true }, Case { 8, false } })
    {
        // Builds a device type with the case's number of inputs and outputs, each named by its
        // number.
        TestDeviceSettings settings;
        settings.inputChannelNames.clear();
        settings.outputChannelNames.clear();
        for (int i = 1; i <= c.numChannels; ++i)
        {
            settings.inputChannelNames.add ("Input " + juce::String (i));
            settings.outputChannelNames.add ("Output " + juce::String (i));
        }

        // The open device is closed first, and each case registers its own type name, so the new
        // device replaces the old one.
        deviceManager().closeAudioDevice();
        addTestDeviceType (settings, "Type " + juce::String (c.numChannels));
        openTestDevice (48000.0, 256);
        tab->setSize (838, 527);
        tab->rebuildDeviceSelector();

        const auto row = tab->seriesRowBounds();
        const auto& plot = tab->getCorrelationPlot();
        // The plot starts 6 pixels under the series row, at x 320 and 340 pixels narrower than the
        // page, and ends at y 456 whatever its visibility.
        EXPECT_EQ (plot.getBounds(), juce::Rectangle<int> (320, row.getBottom() + 6, tab->getWidth() - 340, 456 - row.getBottom() - 6))
            << c.numChannels;
        EXPECT_EQ (plot.isVisible(), c.visible) << c.numChannels << ": " << plot.getBounds().toString();
        // The plot is shown only when that height reaches `MainTab::minimumPlotHeight`.
        EXPECT_EQ (plot.getHeight() >= MainTab::minimumPlotHeight, c.visible);
    }
}

TEST_F (MainTabTest, theCorrelationPlotShowsTheTraceThatCameWithTheResultAndClearsWhenTheNextMeasurementStarts)
{
    openTestDevice (48000.0, 256);
    tab->rebuildDeviceSelector();
    EXPECT_EQ (tab->getCorrelationPlot().getTrace(), nullptr);

    auto trace = std::make_shared<CorrelationTrace>();
    trace->peakDelay = 480;
    tab->measurementFinished (validResult(), trace);
    // The plot points at the same trace object that came with the result.
    EXPECT_EQ (tab->getCorrelationPlot().getTrace(), trace.get());

    tab->measure();
    // Starting a measurement drops the previous trace.
    EXPECT_EQ (tab->getCorrelationPlot().getTrace(), nullptr);

    // A result without a trace (a measurement the device ended) leaves the plot's hint.
    deliver (validResult());
    EXPECT_EQ (tab->getCorrelationPlot().getTrace(), nullptr);
    EXPECT_EQ (tab->getCorrelationPlot().getStatusText(), "Each measurement's correlation shows here");
}
