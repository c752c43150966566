#pragma once

#include <gtest/gtest.h>

#include "TemporaryHome.h"
#include "X11TestTools.h"

#include <cstdlib>
#include <memory>

/** A test of the real application on the test run's private JACK server (scripts/test starts
    it and names it in QUORVANE_JACK_SERVER): a temporary home, an ALSA configuration that lists
    no devices so that the application opens JACK, and the folder for screenshots. Skipped
    without a display or the server. */
class AppOnJackServer : public testing::Test
{
protected:
    void SetUp() override;

    /** An application process, not yet started, with the server and the ALSA configuration in
        its environment. */
    std::unique_ptr<AppProcess> makeApp() const;

    TemporaryHome home;
    juce::File alsaConfiguration { home.getHome().getChildFile ("alsa.conf") };
    juce::String server { juce::String::fromUTF8 (std::getenv ("QUORVANE_JACK_SERVER") != nullptr ? std::getenv ("QUORVANE_JACK_SERVER") : "") };
    juce::File shots { juce::File (QUORVANE_APP_PATH).getParentDirectory().getChildFile ("screenshots") };
};
