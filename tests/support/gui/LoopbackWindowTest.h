#pragma once

#include <gtest/gtest.h>

#include "LoopbackRun.h"
#include "TemporaryHome.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The fixture of tests that use the real application as a user would: on a virtual display, on
    a private JACK server with the virtual loop-back cable of scripts/loopback, clicked with
    xdotool and read back from the application's log and the window's pixels. */
class LoopbackWindowTest : public testing::Test
{
protected:
    static const juce::String mainWindowTitle;
    static const juce::String xrunTitle;

    // The page sits 112 pixels below the header, inside the tab component's one-pixel outline;
    // "Measure RTL" is at (16, 352, 234, 32) on the page.
    static constexpr int pageLeft = 1;
    static constexpr int pageTop = 112 + 1;
    static constexpr int measureButtonX = pageLeft + 16 + 234 / 2;
    static constexpr int measureButtonY = pageTop + 352 + 32 / 2;

    void SetUp() override;

    /** Starts the application until its window stays and the cable is patched into it; the
        window is then in `window` and the script in `app`. False (with the script's output
        reported) when either never happened. */
    bool openApp();

    /** Closes the window as a user would and expects the application (and the script with its
        server) to end. */
    void closeApp();

    juce::File logFile() const;
    juce::StringArray logLines() const;
    int countLines (const juce::String& fragment) const;

    /** The engine's verdict on the latest measurement: its "measured RTL" or "correlation
        failed" line. */
    juce::String lastVerdict() const;

    void clickMeasure() const;

    /** Clicks "Measure RTL" until the engine has logged one more analysis (the page ignores
        clicks until the device is open). A measurement disturbed by an xrun is dismissed with
        its alert and repeated, as a user would on a busy machine. */
    bool measure();

    TemporaryHome home;
    juce::File shots;
    /** The running application's thread stacks (gdb), for a start that got stuck. */
    static juce::String threadsOfTheApplication();

    std::unique_ptr<LoopbackRun> app;
    unsigned long window = 0;
    int xrunsSeen = 0;
};
