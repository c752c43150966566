/*
 * Tests the main window component: its tabs and colours, the layout of header and zoom buttons,
 * the header's painted pixels, and zooming by buttons, Ctrl with the mouse wheel, Ctrl with keys
 * and double click. It also follows measurement results from delivery to the main page's labels,
 * the log tab's table and failure alerts. Zoom is the desktop's global scale factor, which is
 * shared by the whole process, so SetUp sets it back to 1 before each test builds a fresh
 * component. Events are handed straight to the component's handlers, and asynchronous work is
 * waited for by pumping messages.
 */
#include "MainPageTestEnvironment.h"

#include "gui/AboutComponent.h"
#include "gui/MainComponent.h"

namespace
{
class MainComponentTest : public MainPageTestEnvironment
{
protected:
    void SetUp() override
    {
        // The scale factor outlives each test. Without this reset, a test starting from 1.0 would
        // inherit the previous test's zoom.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        component = std::make_unique<MainComponent> (app().pages());
        component->setSize (840, 640);
        component->setVisible (true);
    }

    void TearDown() override
    {
        component.reset();
    }

    // The component's zoom is read and set through the desktop scale factor, not through any
    // member of the component.
    static float zoom() { return juce::Desktop::getInstance().getGlobalScaleFactor(); }
    static void setZoom (float z) { juce::Desktop::getInstance().setGlobalScaleFactor (z); }

    void wheel (juce::ModifierKeys mods, float deltaX, float deltaY, bool inertial = false)
    {
        // y = 50 falls in the header, which belongs to the component itself (see the layout test).
        const juce::Point<float> position (400.0f, 50.0f);
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                      juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                      component.get(), component.get(), juce::Time::getCurrentTime(),
                                      position, juce::Time::getCurrentTime(), 1, false);
        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        // isInertial is passed through, so momentum events can be told apart from real wheel
        // movement.
        details.isInertial = inertial;
        // The handler is called directly, without the desktop's event dispatch, so the modifiers
        // given here are the only ones it sees.
        component->mouseWheelMove (event, details);
    }

    std::unique_ptr<MainComponent> component;
};

TEST_F (MainComponentTest, pagesTabsAndZoomButtons)
{
    auto& tabs = component->getTabs();
    EXPECT_EQ (tabs.getOrientation(), juce::TabbedButtonBar::TabsAtBottom);
    // The tab bar is 30 pixels deep at the bottom. The zoom buttons are placed inside that strip.
    EXPECT_EQ (tabs.getTabBarDepth(), 30);
    ASSERT_EQ (tabs.getNumTabs(), 3);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Main", "Log", "About" }));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ (tabs.getTabContentComponent (0), &component->getMainTab());
    EXPECT_EQ (tabs.getTabContentComponent (1), &component->getLogTab());
    EXPECT_NE (dynamic_cast<AboutComponent*> (tabs.getTabContentComponent (2)), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (tabs.getTabBackgroundColour (i), juce::Colour (0xff303030));
    EXPECT_EQ (tabs.findColour (juce::TabbedComponent::outlineColourId), juce::Colours::transparentBlack);

    EXPECT_EQ (component->getTooltip(), "Use Ctrl + Mouse Wheel to zoom, double click to reset to 100%\n"
                                        "Keys: Ctrl + '+' zooms in, Ctrl + '-' zooms out, Ctrl + '0' resets to 100%");

    auto& zoomIn = component->getZoomInButton();
    auto& zoomOut = component->getZoomOutButton();
    EXPECT_EQ (zoomIn.getButtonText(), "+");
    // The zoom-out label is compared as UTF-8 bytes, so the check does not depend on how the
    // source file is encoded.
    EXPECT_EQ (zoomOut.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")));
    EXPECT_EQ (zoomIn.getTooltip(), "Zoom in (Ctrl + '+')");
    EXPECT_EQ (zoomOut.getTooltip(), "Zoom out (Ctrl + '-')");

    for (auto* button : { &zoomIn, &zoomOut })
    {
        // These colours are set on the buttons themselves, so findColour on each button returns
        // them in place of the look and feel's table values.
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0x20ffffff));
        EXPECT_EQ (button->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0x20ffffff));
        EXPECT_EQ (button->findColour (juce::ComboBox::outlineColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), juce::Colours::white);
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOnId), juce::Colours::white);
    }
}

TEST_F (MainComponentTest, layout)
{
    component->setSize (1000, 700);
    // At 1000 by 700, the tabs start below a 112-pixel header and fill the remaining 588. Both
    // 21-pixel buttons sit at y = 675, inside the 30-pixel tab bar that starts at 670, 2 pixels
    // apart.
    EXPECT_EQ (component->getTabs().getBounds(), juce::Rectangle<int> (0, 112, 1000, 588));
    EXPECT_EQ (component->getZoomInButton().getBounds(), juce::Rectangle<int> (953, 675, 21, 21));
    EXPECT_EQ (component->getZoomOutButton().getBounds(), juce::Rectangle<int> (930, 675, 21, 21));

    // The zoom buttons sit in the tab bar strip, in front of the tabs.
    EXPECT_EQ (component->getComponentAt (juce::Point<int> (963, 685)), &component->getZoomInButton());
    EXPECT_EQ (component->getComponentAt (juce::Point<int> (940, 685)), &component->getZoomOutButton());

    // The header belongs to the component itself (its tooltip and double click).
    EXPECT_EQ (component->getComponentAt (juce::Point<int> (500, 50)), component.get());
}

TEST_F (MainComponentTest, paintsTheHeader)
{
    const int w = 840, h = 640;
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        // Only the component's own paint() runs, so children such as the tabs do not cover the
        // header and background pixels being probed.
        component->paint (g);
    }

    EXPECT_EQ (image.getPixelAt (500, 100).getARGB(), 0xff303030u); // page background
    // The corner pixel's red is near 0x18 and equals its blue, so it is a grey.
    EXPECT_NEAR (image.getPixelAt (2, 2).getRed(), 0x18, 1);        // corner shape: black at 0x80 over it
    EXPECT_EQ (image.getPixelAt (2, 2).getRed(), image.getPixelAt (2, 2).getBlue());
    EXPECT_EQ (image.getPixelAt (340, 30).getARGB(), 0xff202020u);       // title band beyond the text
    EXPECT_EQ (image.getPixelAt (420, 24).getARGB(), 0xff303030u);       // right of the band
    // h - 50 falls in the black bottom strip, and h - 101 lies above it in the page background.
    EXPECT_EQ (image.getPixelAt (w / 2, h - 50).getARGB(), 0xff000000u); // bottom strip
    EXPECT_EQ (image.getPixelAt (w / 2, h - 101).getARGB(), 0xff303030u);

    // The logo fills (W - 229, 12, 80, 80): its own dark blue near the top left corner.
    const auto logo = image.getPixelAt (w - 229 + 9, 12 + 9);
    EXPECT_EQ (logo.getARGB(), 0xff1b2a3au);
    EXPECT_EQ (image.getPixelAt (w - 229 - 2, 40).getARGB(), 0xff303030u);

    // Product name and maker name are drawn in light pixels.
    auto hasLightPixels = [&image] (juce::Rectangle<int> area) {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                    return true;
        return false;
    };

    EXPECT_TRUE (hasLightPixels ({ 10, 22, 150, 40 }));
    EXPECT_TRUE (hasLightPixels ({ w - 155, 44, 150, 20 }));
    // The header band from x 400 to 600 holds no light pixels at any height.
    EXPECT_FALSE (hasLightPixels ({ 400, 0, 200, 112 }));
}

struct ZoomCase
{
    // name becomes the suffix of each instantiated test's name.
    const char* name;
    float start;
    bool zoomIn;
    float expected;
};

class MainComponentZoom : public MainComponentTest,
                          public testing::WithParamInterface<ZoomCase>
{
};

// Steps are 0.1, clamped to the range 0.7 to 2.0. For example, 1.95 zoomed in lands on 2.0, not
// 2.05, and 0.75 zoomed out lands on 0.7, not 0.65.
TEST_P (MainComponentZoom, stepsAreClampedTo07And20)
{
    const auto& c = GetParam();
    setZoom (c.start);
    component->changeZoom (c.zoomIn);
    EXPECT_NEAR (zoom(), c.expected, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, MainComponentZoom,
    testing::Values (ZoomCase { "inFromOne", 1.0f, true, 1.1f },
                     ZoomCase { "outFromOne", 1.0f, false, 0.9f },
                     ZoomCase { "inAtMaximum", 2.0f, true, 2.0f },
                     ZoomCase { "inNearMaximum", 1.95f, true, 2.0f },
                     ZoomCase { "outAtMinimum", 0.7f, false, 0.7f },
                     ZoomCase { "outNearMinimum", 0.75f, false, 0.7f },
                     ZoomCase { "outFromMaximum", 2.0f, false, 1.9f }),
    [] (const testing::TestParamInfo<ZoomCase>& paramInfo) { return std::string (paramInfo.param.name); });

TEST_F (MainComponentTest, zoomButtonsWalkUpToTheLimit)
{
    // Fifteen unclamped steps from 1.0 would reach 2.5, and twenty steps out would go below zero.
    // Landing exactly on 2.0 and 0.7 shows the clamp. Messages are pumped after each click because
    // triggerClick delivers the click asynchronously.
    for (int i = 0; i < 15; ++i)
    {
        component->getZoomInButton().triggerClick();
        pumpMessages (5);
    }
    EXPECT_NEAR (zoom(), 2.0f, 1.0e-5f);

    for (int i = 0; i < 20; ++i)
    {
        component->getZoomOutButton().triggerClick();
        pumpMessages (5);
    }
    EXPECT_NEAR (zoom(), 0.7f, 1.0e-5f);
}

TEST_F (MainComponentTest, ctrlWheelZooms)
{
    // From 1.0, a purely horizontal delta zooms in, and each vertical delta moves one step in its
    // sign's direction.
    wheel (juce::ModifierKeys::ctrlModifier, 0.3f, 0.0f); // purely horizontal: zooms in
    EXPECT_NEAR (zoom(), 1.1f, 1.0e-5f);

    wheel (juce::ModifierKeys::ctrlModifier, 0.0f, 0.2f);
    EXPECT_NEAR (zoom(), 1.2f, 1.0e-5f);

    wheel (juce::ModifierKeys::ctrlModifier, 0.0f, -0.2f);
    EXPECT_NEAR (zoom(), 1.1f, 1.0e-5f);

    // An inertial event with an upward delta leaves the zoom at 1.1.
    wheel (juce::ModifierKeys::ctrlModifier, 0.0f, 0.2f, true); // momentum events don't zoom
    EXPECT_NEAR (zoom(), 1.1f, 1.0e-5f);
}

TEST_F (MainComponentTest, ctrlPlusMinusAndZeroZoom)
{
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const auto ctrlShift = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);

    struct Step
    {
        juce::KeyPress key;
        float expected;
    };

    // The steps run in order from 1.0, each expecting the zoom left by the steps before it.
    // Entries without Ctrl must leave the previous value unchanged.
    const Step steps[] = {
        { juce::KeyPress ('+', ctrlShift, '+'), 1.1f },
        { juce::KeyPress ('=', ctrl, '='), 1.2f }, // the same key without Shift
        { juce::KeyPress (juce::KeyPress::numberPadAdd, ctrl, '+'), 1.3f },
        { juce::KeyPress ('-', ctrl, '-'), 1.2f },
        { juce::KeyPress (juce::KeyPress::numberPadSubtract, ctrl, '-'), 1.1f },
        { juce::KeyPress ('+', {}, '+'), 1.1f }, // without Ctrl nothing
        { juce::KeyPress ('0', {}, '0'), 1.1f },
        { juce::KeyPress ('0', ctrl, '0'), 1.0f },
        { juce::KeyPress ('-', ctrl, '-'), 0.9f },
        { juce::KeyPress (juce::KeyPress::numberPad0, ctrl, '0'), 1.0f },
    };

    for (const auto& step : steps)
    {
        // keyPressed is called directly, so each entry's modifiers are exactly the ones the
        // handler sees.
        component->keyPressed (step.key);
        EXPECT_NEAR (zoom(), step.expected, 1.0e-5f) << step.key.getTextDescription();
    }
}

TEST_F (MainComponentTest, wheelWithoutCtrlNeverZooms)
{
    for (auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::shiftModifier),
                       juce::ModifierKeys (juce::ModifierKeys::altModifier) })
    {
        wheel (mods, 0.0f, 0.5f);
        wheel (mods, 0.0f, -0.5f);
        wheel (mods, 0.5f, 0.0f);
    }
    // Exact equality holds because no step was ever applied to the starting 1.0.
    EXPECT_EQ (zoom(), 1.0f);
}

TEST_F (MainComponentTest, doubleClickResetsToExactlyOne)
{
    // After three 0.1 steps, the zoom is near 1.3 but may not be exactly 1.3. The EXPECT_EQ after
    // the double click therefore checks that the reset sets 1.0 exactly.
    setZoom (1.0f);
    for (int i = 0; i < 3; ++i)
        component->changeZoom (true);
    EXPECT_NE (zoom(), 1.0f);
    EXPECT_NEAR (zoom(), 1.3f, 1.0e-5f);

    // A click count of 2 marks the event as a double click.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { 400.0f, 50.0f }, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                  component.get(), component.get(), juce::Time::getCurrentTime(),
                                  { 400.0f, 50.0f }, juce::Time::getCurrentTime(), 2, false);
    component->mouseDoubleClick (event);
    EXPECT_EQ (zoom(), 1.0f);
}

TEST_F (MainComponentTest, aValidResultUpdatesThePageWithoutAlert)
{
    component->rebuildDeviceSelector();
    // The controls are disabled before delivery. Once a valid result arrives, the page must not be
    // blocked.
    component->getMainTab().setControlsEnabled (false);

    deliver (validResult());
    pumpMessages (50);

    EXPECT_EQ (component->getMainTab().getResultPanel().getRtlSamplesLabel().getText(), "480");
    EXPECT_EQ (component->getMainTab().getResultPanel().getRtlMsecLabel().getText(), "10.000");
    EXPECT_FALSE (component->getMainTab().isBlocked());
    EXPECT_EQ (countAlerts(), 0);

    // Every result also becomes a row of the log table.
    auto& table = component->getLogTab().getTableData();
    // Each delivered result is added to the log table as a row.
    ASSERT_EQ (table.getNumResults(), 1);
    EXPECT_EQ (table.getResult (0)->latencySamples, 480);
}

TEST_F (MainComponentTest, aFailedResultOpensItsAlertAndStillUpdatesThePage)
{
    component->rebuildDeviceSelector();

    auto result = validResult();
    // Clearing validMeasurement is what makes the result a failure. The -70 return level lets the
    // test check that the level is still shown.
    result.validMeasurement = false;
    result.returnLevelDb = -70.0f;
    deliver (result);

    // The row is in the log before the alert has even been shown.
    ASSERT_EQ (component->getLogTab().getTableData().getNumResults(), 1);
    EXPECT_FALSE (component->getLogTab().getTableData().getResult (0)->validMeasurement);

    ASSERT_TRUE (pumpMessagesUntil ([] { return findAlert ("Couldn't reliably detect test signal") != nullptr; }, 2000));
    EXPECT_EQ (countAlerts(), 1);
    // For a failed result the round-trip label shows "--", but the return level label still shows
    // "-70.0".
    EXPECT_EQ (component->getMainTab().getResultPanel().getRtlSamplesLabel().getText(), "--");
    EXPECT_EQ (component->getMainTab().getResultPanel().getReturnLevelLabel().getText(), "-70.0");
    EXPECT_EQ (component->getMainTab().getLastResult().returnLevelDb, -70.0f);
    EXPECT_FALSE (component->getMainTab().isBlocked());
}

TEST_F (MainComponentTest, measureRtlThroughTheStandInDriverShowsTheLoopDelay)
{
    TestDeviceSettings settings;
    // The device reports 150 + 140 = 290 samples of latency, which is checked below against the
    // reported label.
    settings.inputLatencySamples = 150;
    settings.outputLatencySamples = 140;
    settings.speed = 4.0;
    addTestDeviceType (settings);
    openTestDevice (48000.0, 256);
    // The sweep tester is registered as the device's audio callback here and removed at the end of
    // the test.
    deviceManager().addAudioCallback (&app().sweepTester);

    TestLoopback loop;
    loop.enabled = true;
    loop.delaySamples = 300;
    deviceType->setLoopback (loop);

    component->rebuildDeviceSelector();
    auto& tab = component->getMainTab();
    auto& panel = tab.getResultPanel();

    tab.getMeasureButton().triggerClick();
    // Clicking starts a measurement. The page is blocked while it runs, and the round-trip label
    // shows "--".
    ASSERT_TRUE (pumpMessagesUntil ([&tab] { return tab.isBlocked(); }, 2000));
    EXPECT_EQ (panel.getRtlSamplesLabel().getText(), "--");

    ASSERT_TRUE (pumpMessagesUntil ([&tab] { return ! tab.isBlocked(); }, 10000));
    EXPECT_EQ (panel.getRtlSamplesLabel().getText(), "300");
    // 300 samples of loop delay at 48000 Hz is 300 / 48000 = 6.25 ms.
    EXPECT_EQ (panel.getRtlMsecLabel().getText(), "6.250");
    EXPECT_EQ (panel.getReportedLabel().getText(), "290");
    EXPECT_EQ (panel.getSampleRateLabel().getText(), "48.0");
    EXPECT_EQ (panel.getBufferSizeLabel().getText(), "256");
    EXPECT_TRUE (tab.getLastResult().validMeasurement);
    pumpMessages (50);
    EXPECT_EQ (countAlerts(), 0);

    // Without the cable the return is not found: the page says so and explains it.
    loop.enabled = false;
    deviceType->setLoopback (loop);
    tab.measure();
    ASSERT_TRUE (pumpMessagesUntil ([] { return findAlert ("Couldn't reliably detect test signal") != nullptr; }, 10000));
    EXPECT_EQ (panel.getRtlSamplesLabel().getText(), "--");
    EXPECT_FALSE (tab.isBlocked());

    deviceManager().removeAudioCallback (&app().sweepTester);
}

TEST_F (MainComponentTest, resultsReachThePageOnlyWhileItExists)
{
    deliver (validResult());
    // The label is checked without pumping any messages, so a delivered result reaches the page
    // synchronously.
    EXPECT_EQ (component->getMainTab().getResultPanel().getRtlSamplesLabel().getText(), "480");

    // Once the component is gone, results find nobody to show them to (and no alert opens).
    component.reset();
    auto failed = validResult();
    failed.validMeasurement = false;
    deliver (failed);
    pumpMessages (50);
    EXPECT_EQ (countAlerts(), 0);
}
} // namespace
