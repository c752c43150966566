#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The engine's timers and change messages need a message manager on this thread; tests pump
// it with MessageManager::runDispatchLoopUntil.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::MessageManager::getInstance();
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return result;
}
