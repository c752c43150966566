/*
 * Keeps every line logged while it is the current logger, guarded by a lock since any thread may
 * log, and puts the previous logger back when destroyed. The two free functions run this thread's
 * message loop for tests, either for a fixed time or in 5 ms slices until a condition holds.
 */
#include "LogCapture.h"

#include <juce_events/juce_events.h>

// The logger in force is remembered here so that the destructor can restore it.
LogCapture::LogCapture() : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

LogCapture::~LogCapture()
{
    juce::Logger::setCurrentLogger (previous);
}

juce::StringArray LogCapture::getLines() const
{
    // Returns a copy taken under the lock, so linesStartingWith filters a snapshot while other
    // threads go on logging.
    const juce::ScopedLock sl (lock);
    return lines;
}

juce::StringArray LogCapture::linesStartingWith (const juce::String& prefix) const
{
    juce::StringArray result;
    for (auto& line : getLines())
        if (line.startsWith (prefix))
            result.add (line);
    return result;
}

void LogCapture::clear()
{
    const juce::ScopedLock sl (lock);
    lines.clear();
}

void LogCapture::logMessage (const juce::String& message)
{
    const juce::ScopedLock sl (lock);
    lines.add (message);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpMessagesUntil (std::function<bool()> condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition())
    {
        // The condition is checked before the deadline, so one that already holds returns true
        // even with a zero time-out.
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}
