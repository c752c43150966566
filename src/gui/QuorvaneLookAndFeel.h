#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
/** The application's look and feel. Provisional: the framework's default drawing for now. */
class QuorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QuorvaneLookAndFeel() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneLookAndFeel)
};
} // namespace Gui
