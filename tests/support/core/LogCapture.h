#pragma once

#include <juce_core/juce_core.h>

/** Installs itself as the framework's logger for its lifetime and keeps every line,
    whichever thread wrote it. */
class LogCapture : public juce::Logger
{
public:
    LogCapture();
    ~LogCapture() override;

    juce::StringArray getLines() const;
    juce::StringArray linesStartingWith (const juce::String& prefix) const;
    void clear();

protected:
    void logMessage (const juce::String& message) override;

private:
    juce::Logger* previous = nullptr;
    mutable juce::CriticalSection lock;
    juce::StringArray lines;
};

/** Runs the message loop of this thread for the given time. */
void pumpMessages (int milliseconds);

/** Runs the message loop until the condition holds or the time-out passes; returns the condition. */
bool pumpMessagesUntil (std::function<bool()> condition, int timeoutMilliseconds = 5000);
