/*
 * Tests the about page. It checks how a version-check result picks its message box icon, that a
 * click on the check button delivers exactly one outcome through showOutcome, the layout at 800 by
 * 600, how each child is set up, the deferred filling of the credits, destruction before that
 * fill, and that a server which never answers leaves the message thread running. The fixture runs
 * the VersionServerTest setup first, which provides `server` and the message-pumping helpers. It
 * then installs the Quorvane look and feel as the default for every component a test builds.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "VersionServer.h"
#include "gui/AboutComponent.h"
#include "gui/QuorvaneLookAndFeel.h"

namespace
{
// Expected message when the site publishes a version older than the running 1.0.7, as the click
// test's 1.0.6 reply shows.
const juce::String unreleased ("This version of the application han't been released yet");
// Expected message when no version details come back, as with the silent server once the time
// limit has passed.
const juce::String noDetails ("Couldn't retrieve version details from website");

class AboutComponentTest : public VersionServerTest
{
protected:
    void SetUp() override
    {
        VersionServerTest::SetUp();
        // Installed after the base setup, so every component built in the test body uses this look
        // and feel and its fonts, which decide the label widths checked below.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }

    void TearDown() override
    {
        // Clearing the default before the member is destroyed leaves no global pointer to a dead
        // look and feel.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // A fixture member, so it outlives every component, each of which is a local in a test body.
    Gui::QuorvaneLookAndFeel lookAndFeel;
};
} // namespace

// Only a published version equal to the running one gets the information icon; newer, older and
// empty replies all get the warning icon.
TEST (AboutVersionOutcome, GoodNewsHasTheInformationIconTheRestTheWarningIcon)
{
    const struct
    {
        const char* published;
        juce::MessageBoxIconType icon;
    } cases[] = {
        { "1.0.7", juce::MessageBoxIconType::InfoIcon },
        { "1.0.10", juce::MessageBoxIconType::WarningIcon },
        { "1.0.6", juce::MessageBoxIconType::WarningIcon },
        { "", juce::MessageBoxIconType::WarningIcon },
    };

    for (const auto& c : cases)
    {
        // The published version is the first argument and the running version the second.
        const auto checked = VersionCheck::compare (c.published, "1.0.7");
        const auto shown = AboutComponent::outcomeFor (checked);
        EXPECT_EQ (shown.icon, c.icon) << c.published;
        // outcomeFor passes the check's message through unchanged and only chooses the icon.
        EXPECT_EQ (shown.message, checked.message) << c.published;
    }
}

TEST_F (AboutComponentTest, CheckVersionButtonShowsTheOutcome)
{
    // The server's reply of 1.0.6 is older than the running 1.0.7, so the outcome is the
    // unreleased warning.
    AboutComponent about (server->reply ("1.0.6"));
    std::vector<AboutComponent::Outcome> shown;
    // Recording outcomes instead of showing them keeps the test from opening a message box.
    about.showOutcome = [&] (const AboutComponent::Outcome& outcome) { shown.push_back (outcome); };

    about.checkVersionButton.triggerClick();
    // The outcome arrives asynchronously, so messages are pumped until the callback has fired.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! shown.empty(); }));

    EXPECT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].message, unreleased);
    EXPECT_EQ (shown[0].icon, juce::MessageBoxIconType::WarningIcon);
}

TEST_F (AboutComponentTest, LayoutAt800By600)
{
    AboutComponent about;
    about.setSize (800, 600);

    // A 40 px side margin on each side gives the text area's 720 = 800 - 2 * 40. The text area
    // runs from 62 to 553, and the link fills the full width from 568 to 592.
    EXPECT_EQ (about.versionLabel.getPosition(), juce::Point<int> (40, 8));
    EXPECT_EQ (about.versionLabel.getHeight(), 24);
    EXPECT_EQ (about.checkVersionButton.getBounds(),
               juce::Rectangle<int> (40 + about.versionLabel.getWidth() + 10, 8, 100, 24));
    EXPECT_EQ (about.infoText.getBounds(), juce::Rectangle<int> (40, 62, 720, 491));
    EXPECT_EQ (about.websiteLink.getBounds(), juce::Rectangle<int> (0, 568, 800, 24));

    // The label is just wide enough for its text as the look and feel draws it.
    const auto textWidth = juce::Font (16.8f).getStringWidthFloat (about.versionLabel.getText());
    EXPECT_GE ((float) about.versionLabel.getWidth(), textWidth);
    // The slack allows for padding and rounding. For a 100 px text the width must lie between 100
    // and 122.
    EXPECT_LE ((float) about.versionLabel.getWidth(), textWidth * 1.1f + 12.0f);
}

TEST_F (AboutComponentTest, ChildrenAreSetUpAsThePageShowsThem)
{
    AboutComponent about;

    EXPECT_EQ (about.versionLabel.getText(), "Version 1.0.7");
    EXPECT_EQ (about.versionLabel.getFont().getTypefaceName(), "Open Sans");
    EXPECT_EQ (about.infoText.getName(), "txtEditor");
    EXPECT_TRUE (about.infoText.isReadOnly());
    EXPECT_TRUE (about.infoText.isMultiLine());
    EXPECT_FALSE (about.infoText.isCaretVisible());
    EXPECT_EQ (about.websiteLink.getButtonText(), "www.vantorel-audio.com");
    EXPECT_EQ (about.websiteLink.getURL().toString (false), "https://www.vantorel-audio.com");
    EXPECT_EQ (about.websiteLink.getTooltip(), "https://www.vantorel-audio.com");
    EXPECT_EQ (about.websiteLink.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xffadd8e6));
    EXPECT_EQ (about.checkVersionButton.getButtonText(), "Check Version");
    // The label, the button, the text editor and the link are the only children.
    EXPECT_EQ (about.getNumChildComponents(), 4);
}

TEST_F (AboutComponentTest, CreditsArriveShortlyAfterConstruction)
{
    AboutComponent about;
    about.setSize (800, 600);
    // Right after construction the credits are still empty, because their fill is deferred.
    EXPECT_TRUE (about.infoText.isEmpty());

    // Waits up to 2000 ms for the deferred fill.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return about.infoText.getText().isNotEmpty(); }, 2000));

    const auto text = about.infoText.getText();
    EXPECT_TRUE (text.startsWith ("Credits\n\n"));
    for (auto* expected : { "the Quorvane team", "ASIO Interface Technology by Steinberg Media Technologies GmbH",
                            "JUCE 7", "FreeType", "Embedded fonts", "Open Sans", "Russo One", "\n\nDisclaimer\n\n",
                            "consequential damages" })
        EXPECT_TRUE (text.contains (expected)) << expected;

    // The caret sits at 0, so the view opens at the top of the credits.
    EXPECT_EQ (about.infoText.getCaretPosition(), 0);
}

TEST_F (AboutComponentTest, PageDestroyedBeforeTheCreditsIsLeftAlone)
{
    {
        // Destroyed at the end of this scope, before any message is handled.
        AboutComponent about;
    }

    // The deferred fill finds the page gone and does nothing.
    pumpMessages (200);
    SUCCEED();
}

TEST_F (AboutComponentTest, SilentServerNeverHoldsTheMessageThread)
{
    // The server accepts and never answers. The click returns at once, the message thread keeps
    // handling events (a timer standing in for paints and clicks ticks all along), a second click
    // while the check runs does nothing, and the one outcome comes once the limit has passed.
    AboutComponent about (server->url ("/silent"));
    std::vector<AboutComponent::Outcome> shown;
    about.showOutcome = [&] (const AboutComponent::Outcome& outcome) { shown.push_back (outcome); };

    // Ticks advance only while the message thread is dispatching, so they show whether the thread
    // is blocked.
    struct Ticker : juce::Timer
    {
        void timerCallback() override { ++ticks; }
        int ticks = 0;
    } ticker;
    ticker.startTimer (20);

    about.checkVersionButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return about.isCheckingVersion(); }));
    const auto ticksAtStart = ticker.ticks;
    // Ten ticks after the check starts it is still running and nothing has been shown, so the
    // pending request is not holding the thread.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ticker.ticks >= ticksAtStart + 10; }));
    EXPECT_TRUE (about.isCheckingVersion());
    EXPECT_TRUE (shown.empty());

    // A second click during the running check must not start another one.
    about.checkVersionButton.triggerClick();
    // Three times the limit leaves slack for the timeout to fire and its outcome to be dispatched.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! shown.empty(); }, 3 * VersionCheck::timeLimitMs));

    EXPECT_FALSE (about.isCheckingVersion());
    EXPECT_GT (ticker.ticks, ticksAtStart + 50); // the thread kept running throughout
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].message, noDetails);

    // Nothing more arrives later: the second click started nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (shown.size(), 1u);
}
