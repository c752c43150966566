#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>

/** The local stand-in for the maker's web site (VersionServer.py beside this file): replies with
    a given text, a reply larger than any version list, or nothing at all. */
class VersionServer
{
public:
    VersionServer();
    ~VersionServer();

    bool isRunning() const { return started && port > 0; }

    juce::URL url (const juce::String& pathAndQuery) const;

    /** An address whose reply is the text. */
    juce::URL reply (const juce::String& text) const;

private:
    juce::ChildProcess process;
    juce::File portFile;
    bool started = false;
    int port = 0;
};

/** Tests that share one VersionServer, started for their suite. */
class VersionServerTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { server = std::make_unique<VersionServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { ASSERT_TRUE (server->isRunning()); }

    static std::unique_ptr<VersionServer> server;
};
