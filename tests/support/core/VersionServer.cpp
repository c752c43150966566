/*
 * Runs VersionServer.py under python3 as a child process, learns the port it chose from a
 * temporary file the script writes, and builds loopback HTTP addresses on that port; destruction
 * kills the process and deletes the file.
 */
#include "VersionServer.h"

std::unique_ptr<VersionServer> VersionServerTest::server;

VersionServer::VersionServer()
{
    portFile = juce::File::createTempFile (".port");
    const auto script = juce::File (QUORVANE_SOURCE_DIR).getChildFile ("tests/support/core/VersionServer.py");
    started = process.start (juce::StringArray { "python3", script.getFullPathName(), portFile.getFullPathName() }, 0);

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (started && ! portFile.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    // A missing or empty port file reads as 0, so isRunning() reports false when the script never
    // started or never wrote its port within the 10 s wait.
    port = portFile.loadFileAsString().getIntValue();
}

VersionServer::~VersionServer()
{
    process.kill();
    portFile.deleteFile();
}

juce::URL VersionServer::url (const juce::String& pathAndQuery) const
{
    return juce::URL ("http://127.0.0.1:" + juce::String (port) + pathAndQuery);
}

juce::URL VersionServer::reply (const juce::String& text) const
{
    return url ("/reply?text=" + juce::URL::addEscapeChars (text, true));
}
