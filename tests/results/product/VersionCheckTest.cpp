// The version check without a page: the published version against the running one, the request
// to a local stand-in for the maker's web site, its time limit and its size limit.
#include "results/product/VersionCheck.h"
#include "LogCapture.h"
#include "VersionServer.h"

#include <gtest/gtest.h>

namespace
{
const juce::String upToDate ("Application is up to date");
const juce::String newer ("Newer version of application is available from website\n(url at bottom of this page)");
const juce::String unreleased ("This version of the application han't been released yet");
const juce::String noDetails ("Couldn't retrieve version details from website");

using Verdict = VersionCheck::Verdict;

using VersionCheckTest = VersionServerTest;
} // namespace

TEST (VersionComparison, PublishedVersionAgainstTheRunningOne)
{
    const struct
    {
        const char* published;
        juce::String message;
        Verdict verdict;
    } cases[] = {
        { "1.0.7", upToDate, Verdict::upToDate },
        { "1.0.7\n", upToDate, Verdict::upToDate },
        { "1..7", upToDate, Verdict::upToDate }, // empty minor part reads as 0
        { " 1.0.7 beta", upToDate, Verdict::upToDate },
        { "1.0.10", newer, Verdict::newerAvailable },
        { "1.1.0", newer, Verdict::newerAvailable },
        { "2.0.0", newer, Verdict::newerAvailable },
        { "1.0.6", unreleased, Verdict::notYetReleased },
        { "0.9.9", unreleased, Verdict::notYetReleased },
        { "1.1", unreleased, Verdict::notYetReleased }, // minor 0, patch 1
        { "<html>", unreleased, Verdict::notYetReleased },
        { "", noDetails, Verdict::unavailable },
    };

    for (const auto& c : cases)
    {
        const auto outcome = VersionCheck::compare (c.published, "1.0.7");
        EXPECT_EQ (outcome.message, c.message) << c.published;
        EXPECT_EQ (outcome.verdict, c.verdict) << c.published;
    }
}

TEST_F (VersionCheckTest, AgainstALocalServer)
{
    const struct
    {
        const char* reply;
        juce::String message;
    } cases[] = {
        { "1.0.7\n", upToDate },
        { "1.0.10", newer },
        { "1.1.0", newer },
        { "2.0.0", newer },
        { "1.0.6", unreleased },
        { "0.9.9", unreleased },
        { "1.1", unreleased },
        { "1..7", upToDate },
        { "", noDetails },
    };

    for (const auto& c : cases)
    {
        const VersionCheck check (server->reply (c.reply));
        EXPECT_EQ (check.fetch(), juce::String (c.reply));
        EXPECT_EQ (check.runNow().message, c.message) << c.reply;
    }
}

TEST_F (VersionCheckTest, NoServerMeansNoDetailsWithinTheTimeLimit)
{
    // Nothing listens on port 1; the silent server accepts and never answers.
    for (const auto& url : { juce::URL ("http://127.0.0.1:1/product_versions/Quorvane.txt"), server->url ("/silent") })
    {
        const VersionCheck check (url);
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_EQ (check.runNow().message, noDetails) << url.toString (false);

        // Blocked for at most the connection time-out and the stall limit, not for as long as
        // the platform would wait.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) 3 * VersionCheck::connectionTimeoutMs)
            << url.toString (false);
    }
}

TEST_F (VersionCheckTest, HugeReplyIsCutAt64KiB)
{
    const VersionCheck check (server->url ("/big"));
    const auto text = check.fetch();

    EXPECT_EQ (text.length(), 64 * 1024);
    EXPECT_TRUE (text.startsWith ("1.0.7\nxxxx"));
    EXPECT_EQ (VersionCheck::compare (text, "1.0.7").message, upToDate);
}

TEST_F (VersionCheckTest, AStartedCheckTellsItsOutcomeOnceAndAWorkerThatOutlivesItWritesOnlyItsOwnState)
{
    {
        VersionCheck check (server->reply ("1.0.10"));
        check.start();
        check.start(); // a second start while one runs does nothing
        EXPECT_TRUE (check.isRunning());

        std::optional<VersionCheck::Outcome> outcome;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (outcome = check.poll()).has_value(); }, 3 * VersionCheck::timeLimitMs));
        EXPECT_EQ (outcome->verdict, Verdict::newerAvailable);
        EXPECT_FALSE (check.isRunning());
        EXPECT_FALSE (check.poll().has_value());
    }

    // Gone while its worker waits on the silent server: the worker finishes on its own state.
    {
        VersionCheck check (server->url ("/silent"));
        check.start();
    }

    pumpMessages (100);
    SUCCEED();
}
