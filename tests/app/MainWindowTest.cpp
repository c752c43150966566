/*
 * Tests for the application's main window: the default geometry and frame, how stored window
 * sizes, full-screen state and desktop scale are applied when the window opens and written back
 * when it closes, and how zooming keeps the window inside its size limits and the display. Each
 * test gets a temporary home folder and its own test application. The helpers write an
 * "Application" settings value before `openWindow()` and read it back after `closeWindow()`,
 * because the window saves its geometry when it closes. The desktop scale belongs to a singleton
 * that outlives each test, so the fixture resets it to 1 both before and after every test.
 */
#include "LogCapture.h"
#include "TestApplication.h"

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "gui/MainComponent.h"

namespace
{
class MainWindowTest : public testing::Test
{
protected:
    // The window is destroyed first, so its close-time save runs while `testApp` and `home` are
    // still alive; members are destroyed only after this body. The scale is reset last because the
    // Desktop singleton would otherwise carry a zoom into the next test.
    ~MainWindowTest() override
    {
        testApp.app().mainWindow.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    QuorvaneApplication& app() { return testApp.app(); }

    // Declared before `testApp`, so the home is built first and destroyed last; the settings file
    // the tests read lies in its config folder.
    TemporaryHome home;
    TestApplication testApp;

protected:
    void SetUp() override
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    // Replaces the whole stored element, so any attribute left out of the list is absent rather
    // than kept. Each var is stored through `toString()`: 1.25 becomes "1.25", and the text "nan"
    // stays "nan".
    void store (std::initializer_list<std::pair<const char*, juce::var>> attributes)
    {
        juce::XmlElement xml ("Application");
        for (auto& [name, value] : attributes)
            xml.setAttribute (name, value.toString());
        app().appProperties.getUserSettings()->setValue ("Application", &xml);
    }

    // Null when no "Application" value has been stored yet.
    std::unique_ptr<juce::XmlElement> stored()
    {
        return app().appProperties.getUserSettings()->getXmlValue ("Application");
    }

    // The reference stays valid only until `closeWindow()` or the fixture's destructor resets
    // `mainWindow`.
    MainWindow& openWindow()
    {
        app().openMainWindow();
        return *app().mainWindow;
    }

    void closeWindow() { app().mainWindow.reset(); }

    // Uses the primary display's user area at the current global scale, so the expected rectangle
    // is in logical pixels.
    static juce::Rectangle<int> centredArea (int width, int height)
    {
        const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        return userArea.withSizeKeepingCentre (width, height);
    }
};

TEST_F (MainWindowTest, firstStartOpensCentred840By640AtScaleOne)
{
    auto& window = openWindow();

    EXPECT_EQ (window.getName(), "Quorvane");
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (window.getBackgroundColour(), juce::Colours::lightgrey);
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton, juce::ComponentPeer::windowHasCloseButton);
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, juce::ComponentPeer::windowHasMinimiseButton);
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMaximiseButton, juce::ComponentPeer::windowHasMaximiseButton);
    // With nothing stored, the window opens at its 840 x 640 minimum, centred.
    EXPECT_EQ (window.getBounds(), centredArea (840, 640));
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);

    ASSERT_NE (window.getConstrainer(), nullptr);
    EXPECT_EQ (window.getConstrainer()->getMinimumWidth(), 840);
    EXPECT_EQ (window.getConstrainer()->getMinimumHeight(), 640);
    EXPECT_EQ (window.getConstrainer()->getMaximumWidth(), 10000);
    EXPECT_EQ (window.getConstrainer()->getMaximumHeight(), 10000);

    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content, window.getMainComponent());
    EXPECT_EQ (content->getBounds(), window.getLocalBounds());

    // Closing stores the geometry in the settings file at once.
    window.setSize (900, 700);
    closeWindow();

    // Reads the file on disk rather than `stored()`, to show the values were written out on close
    // and not only held in memory. The file has a value element named "Application", and that
    // element holds the stored XML as a child.
    const auto settingsFile = home.getConfigFolder().getChildFile ("Quorvane.settings");
    ASSERT_TRUE (settingsFile.existsAsFile());
    const auto saved = juce::parseXML (settingsFile);
    ASSERT_NE (saved, nullptr);
    auto* value = saved->getChildByAttribute ("name", "Application");
    ASSERT_NE (value, nullptr);
    auto* application = value->getChildByName ("Application");
    ASSERT_NE (application, nullptr) << value->toString();
    EXPECT_EQ (application->getIntAttribute ("WindowWidth"), 900);
    EXPECT_EQ (application->getIntAttribute ("WindowHeight"), 700);
    // The default of -1 tells a missing attribute apart from a stored 0.
    EXPECT_EQ (application->getIntAttribute ("WindowFullScreen", -1), 0);
    EXPECT_DOUBLE_EQ (application->getDoubleAttribute ("DesktopScaleFactor"), 1.0);
}

TEST_F (MainWindowTest, storedSizeBelowTheMinimumIsRaised)
{
    // The width of 500 is raised to the 840 minimum, and the height of 700, above 640, is kept;
    // the window is then centred at 840 x 700.
    store ({ { "WindowWidth", 500 }, { "WindowHeight", 700 } });
    auto& window = openWindow();
    EXPECT_EQ (window.getWidth(), 840);
    EXPECT_EQ (window.getHeight(), 700);
    EXPECT_EQ (window.getBounds(), centredArea (840, 700));
}

TEST_F (MainWindowTest, rebuildDeviceSelectorReachesTheMainPage)
{
    auto& window = openWindow();
    auto& mainTab = window.getMainComponent()->getMainTab();
    // The page starts out initialising; `rebuildDeviceSelector()` ends that state and creates the
    // selector.
    EXPECT_TRUE (mainTab.isInitialising());

    window.rebuildDeviceSelector();
    EXPECT_FALSE (mainTab.isInitialising());
    EXPECT_NE (mainTab.getDeviceSelector(), nullptr);
}

TEST_F (MainWindowTest, closedFullScreenReopensFullScreenAndKeepsTheWindowedSize)
{
    {
        auto& window = openWindow();
        window.setSize (900, 700);
        window.setFullScreen (true);
        // Full screen arrives through the message loop, so messages are pumped for up to 2000 ms
        // until it takes effect.
        ASSERT_TRUE (pumpMessagesUntil ([&window] { return window.isFullScreen(); }, 2000));
        closeWindow();
    }

    auto afterFirst = stored();
    ASSERT_NE (afterFirst, nullptr);
    EXPECT_EQ (afterFirst->getIntAttribute ("WindowFullScreen"), 1);
    // Closed in full screen before any windowed close, so no width was stored and the -1 default
    // comes back.
    EXPECT_EQ (afterFirst->getIntAttribute ("WindowWidth", -1), -1); // never closed windowed yet

    // Gives the second opening a windowed size to keep alongside the full-screen flag.
    store ({ { "WindowWidth", 900 }, { "WindowHeight", 700 }, { "WindowFullScreen", 1 } });

    {
        auto& window = openWindow();
        EXPECT_FALSE (window.isFullScreen()); // full screen comes 20 ms after the window shows
        EXPECT_TRUE (pumpMessagesUntil ([&window] { return window.isFullScreen(); }, 2000));
        closeWindow();
    }

    auto afterSecond = stored();
    ASSERT_NE (afterSecond, nullptr);
    EXPECT_EQ (afterSecond->getIntAttribute ("WindowFullScreen"), 1);
    EXPECT_EQ (afterSecond->getIntAttribute ("WindowWidth"), 900);
    EXPECT_EQ (afterSecond->getIntAttribute ("WindowHeight"), 700);

    // Back to a window: the next close stores the windowed size and no full screen.
    {
        auto& window = openWindow();
        ASSERT_TRUE (pumpMessagesUntil ([&window] { return window.isFullScreen(); }, 2000));
        // Leaving full screen is also asynchronous; the size is set only after it has taken
        // effect, so it becomes the windowed size that the close stores.
        window.setFullScreen (false);
        ASSERT_TRUE (pumpMessagesUntil ([&window] { return ! window.isFullScreen(); }, 2000));
        window.setSize (1000, 720);
        closeWindow();
    }

    auto afterThird = stored();
    EXPECT_EQ (afterThird->getIntAttribute ("WindowFullScreen"), 0);
    EXPECT_EQ (afterThird->getIntAttribute ("WindowWidth"), 1000);
    EXPECT_EQ (afterThird->getIntAttribute ("WindowHeight"), 720);
}

TEST_F (MainWindowTest, storedScaleIsAppliedBeforeTheWindowIsSized)
{
    store ({ { "DesktopScaleFactor", 1.25 } });
    auto& window = openWindow();

    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.25f);

    // Centred on the display as seen at 1.25: logical pixels of the scaled desktop.
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (window.getWidth(), 840);
    EXPECT_EQ (window.getHeight(), 640);
    EXPECT_NEAR (window.getBounds().getCentreX(), userArea.getCentreX(), 1);
    EXPECT_NEAR (window.getBounds().getCentreY(), userArea.getCentreY(), 1);
    // On the 1280-wide test display, a centred 840 window at scale 1 has x = 220. At 1.25 the
    // logical width is 1024, so x = 92, well below the bound of 170.
    EXPECT_LT (window.getX(), (1280 - 840) / 2 - 50); // not centred on the unscaled display

    // One step in from 1.25 gives 1.35, a step of 0.1.
    window.getMainComponent()->changeZoom (true);
    closeWindow();
    EXPECT_NEAR (stored()->getDoubleAttribute ("DesktopScaleFactor"), 1.35, 1.0e-5);
}
} // namespace

TEST_F (MainWindowTest, zoomingInKeepsTheWindowWithinItsSizeLimits)
{
    // The framework keeps a window's pixels on the screen when the scale changes, so its size in
    // logical pixels shrinks as the user zooms in; the window must still honour its 840 x 640
    // minimum, or the bottom of the main page disappears behind the tab bar.
    auto& window = openWindow();
    auto* content = window.getMainComponent();
    ASSERT_NE (content, nullptr);

    // Three steps from 1.0 end at 1.3. Messages are pumped so the resize that follows each scale
    // change is handled before the checks.
    for (int step = 1; step <= 3; ++step)
    {
        content->changeZoom (true);
        pumpMessages (50);

        EXPECT_GE (window.getWidth(), 840) << "step " << step;
        EXPECT_GE (window.getHeight(), 640) << "step " << step;
        EXPECT_EQ (content->getBounds(), window.getLocalBounds()) << "step " << step;

        auto& mainTab = content->getMainTab();
        // The store/compare button stands in for the bottom of the page; if the window shrank
        // below its minimum, the button would fall outside the page.
        const auto storeCompare = mainTab.getStoreCompareButton().getBounds();
        EXPECT_TRUE (mainTab.getLocalBounds().contains (storeCompare))
            << "step " << step << ": page " << mainTab.getLocalBounds().toString();
    }

    EXPECT_NEAR (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.3f, 1.0e-5f);
    closeWindow();
}

namespace
{
TEST_F (MainWindowTest, zoomingInStopsWhereTheWindowStillFitsTheDisplayAndZoomingBackRestoresItsSize)
{
    auto& window = openWindow();
    auto* content = window.getMainComponent();
    ASSERT_NE (content, nullptr);

    // The user's own size, from before zooming.
    window.setBounds (window.getBounds().withSize (1000, 700));
    pumpMessages (20);
    const auto chosen = window.getBounds();

    const auto physicalUserArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The zoom limit is the largest tenth at which 840 x 640 still fits the user area at scale 1.
    // For 1280 x 1024: 1280/840 ≈ 1.524 and 1024/640 = 1.6; the smaller one gives floor(15.24)/10
    // = 1.5. The extra 1.0e-3 stops a ratio such as 1.6 from flooring to 1.5 through rounding.
    const auto expectedLimit = std::floor (juce::jmin (physicalUserArea.getWidth() / 840.0f, physicalUserArea.getHeight() / 640.0f) * 10.0f + 1.0e-3f) / 10.0f;

    // Fifteen steps are more than the ten that lead from 1.0 to the 2.0 cap, so the later steps
    // check that zooming stops.
    for (int step = 1; step <= 15; ++step)
    {
        content->changeZoom (true);
        pumpMessages (20);

        const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        EXPECT_TRUE (userArea.contains (window.getBounds())) << "step " << step << ": window " << window.getBounds().toString()
                                                             << " on " << userArea.toString();
        EXPECT_GE (window.getWidth(), 840) << "step " << step;
        EXPECT_GE (window.getHeight(), 640) << "step " << step;
    }

    const auto zoom = juce::Desktop::getInstance().getGlobalScaleFactor();
    std::cout << "largest zoom on a " << physicalUserArea.toString() << " display: " << zoom << std::endl;
    // The zoom reached is the display's limit, capped at 2.0.
    EXPECT_NEAR (zoom, juce::jmin (2.0f, expectedLimit), 1.0e-4f);
    EXPECT_NEAR (app().zoom.largestThatFits (*content), zoom, 1.0e-4f);

    // One step out gives back the size the user had (in logical pixels), not the grown one, as
    // far as the display allows.
    content->changeZoom (false);
    pumpMessages (20);
    // The user's chosen size is expected back, clipped to the area that `WindowZoom::usableArea`
    // gives at the current scale.
    const auto userAreaNow = WindowZoom::usableArea (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea);
    EXPECT_EQ (window.getWidth(), juce::jmin (chosen.getWidth(), userAreaNow.getWidth()));
    EXPECT_EQ (window.getHeight(), juce::jmin (chosen.getHeight(), userAreaNow.getHeight()));

    // Ctrl+0 returns the scale to exactly 1.0 and the window to exactly the size the user chose.
    content->keyPressed (juce::KeyPress ('0', juce::ModifierKeys::ctrlModifier, '0'));
    pumpMessages (20);
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    EXPECT_EQ (window.getWidth(), chosen.getWidth());
    EXPECT_EQ (window.getHeight(), chosen.getHeight());
    EXPECT_TRUE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.contains (window.getBounds()));

    // The size the user had is what the settings keep.
    closeWindow();
    EXPECT_EQ (stored()->getIntAttribute ("WindowWidth"), chosen.getWidth());
    EXPECT_EQ (stored()->getIntAttribute ("WindowHeight"), chosen.getHeight());
    EXPECT_FLOAT_EQ ((float) stored()->getDoubleAttribute ("DesktopScaleFactor"), 1.0f);
}
} // namespace

namespace
{
TEST_F (MainWindowTest, aStoredZoomTooLargeForTheDisplayOpensAtTheLargestThatFits)
{
    // 2.0 is beyond the limit of the 1280 x 1024 test display (1.5 by the formula above), so the
    // window opens at the fitting zoom instead.
    store ({ { "DesktopScaleFactor", 2.0 }, { "WindowWidth", 900 }, { "WindowHeight", 700 } });
    auto& window = openWindow();

    const auto fits = app().zoom.largestThatFits (window);
    EXPECT_LT (fits, 2.0f); // a 1280 x 1024 test display
    EXPECT_NEAR (juce::Desktop::getInstance().getGlobalScaleFactor(), fits, 1.0e-4f);
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_TRUE (userArea.contains (window.getBounds())) << window.getBounds().toString() << " on " << userArea.toString();
    EXPECT_GE (window.getWidth(), 840);
    EXPECT_GE (window.getHeight(), 640);
    closeWindow();
}
} // namespace

namespace
{
TEST_F (MainWindowTest, aStoredZoomOutsideItsRangeNeverReachesTheScaleFactorAlsoInFullScreen)
{
    const auto physicalUserArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The same limit as the zoom test above: 1.5 on a 1280 x 1024 user area.
    const auto fits = std::floor (juce::jmin (physicalUserArea.getWidth() / 840.0f, physicalUserArea.getHeight() / 640.0f) * 10.0f + 1.0e-3f) / 10.0f;

    const struct
    {
        const char* stored;
        float expected; // before the display's limit
    } cases[] = { { "0", 1.0f }, { "-1", 1.0f }, { "nan", 1.0f }, { "inf", 1.0f }, { "1e30", 2.0f }, { "0.01", 0.7f } };

    for (const auto fullScreen : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.stored) + (fullScreen ? " in full screen" : " in a window"));
            // Each case opens with a fresh window, but the scale left by the previous case would
            // remain in the Desktop singleton.
            juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
            store ({ { "DesktopScaleFactor", c.stored }, { "WindowFullScreen", fullScreen ? 1 : 0 } });

            auto& window = openWindow();
            const auto zoom = juce::Desktop::getInstance().getGlobalScaleFactor();
            EXPECT_FLOAT_EQ (zoom, juce::jmin (c.expected, fits));

            // In the windowed case the wait lasts only 30 ms and must time out as false, showing
            // the window did not go full screen.
            EXPECT_EQ (pumpMessagesUntil ([&window] { return window.isFullScreen(); }, fullScreen ? 2000 : 30), fullScreen);

            // What is stored again is what was used.
            closeWindow();
            // The value written back is the clamped zoom that was applied, not the invalid text
            // that was stored.
            EXPECT_FLOAT_EQ ((float) stored()->getDoubleAttribute ("DesktopScaleFactor"), zoom);
        }
    }
}
} // namespace
