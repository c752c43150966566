#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "results/RtlResult.h"

/** The "Log" page. Provisional: the table and the file actions come next. */
class LogTab : public juce::Component
{
public:
    LogTab();
    ~LogTab() override;

    /** Adds a finished measurement to the table, the archive and the results file. */
    void addResult (const RtlResult& result);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogTab)
};
