// A first start as a new user makes it on a desktop without a sound card: the ALSA type lists
// the devices of sound servers that are not running (as Debian's libasound2-plugins adds them),
// and a JACK server runs, or PipeWire with the application launched through its JACK layer. The
// application must start on the server, ready to measure.

#include "AppOnJackServer.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
// Two ALSA devices that are listed and fail to open, the first of them the default.
const char* const alsaDevicesOfAbsentServers = R"(
pcm.!default {
    type hw
    card 7
    hint { show on description "Default device of a sound server that is not running" }
}
pcm.pulse {
    type hw
    card 8
    hint { show on description "PulseAudio Sound Server" }
}
ctl.!default { type hw card 7 }
)";
} // namespace

class FirstStart : public AppOnJackServer
{
protected:
    /** Starts the application and waits for its window and for the log's line of what it opened. */
    juce::String startAndReadTheDeviceLine (AppProcess& app)
    {
        if (! app.start() || X11TestTools::waitForWindowsNamed ("Quorvane", 1, 15000).size() != 1)
            return "no window";

        const auto log = home.getConfigFolder().getChildFile ("Quorvane application log.txt");
        pumpMessagesUntil ([&] { return log.loadFileAsString().contains ("Audio device at start: JACK"); }, 30000);
        return log.loadFileAsString();
    }

    void close (AppProcess& app)
    {
        for (auto window : X11TestTools::findWindowsNamed ("Quorvane"))
            app.closeWindowAndWait (window, 15000);
        EXPECT_TRUE (app.waitForExit (15000));
    }
};

TEST_F (FirstStart, OnPipeWireLaunchedThroughPwJackItOpensTheJackLayerReadyToMeasure)
{
    const auto* runtime = std::getenv ("QUORVANE_PIPEWIRE_RUNTIME_DIR");
    if (runtime == nullptr)
        GTEST_SKIP() << "needs the private PipeWire graph that scripts/test starts";

    ASSERT_TRUE (alsaConfiguration.replaceWithText (alsaDevicesOfAbsentServers));

    // As pw-jack launches it. On a busy machine the graph now and then leaves a new client's
    // ports unconnected for longer than the start's own attempts last (the log says so, and a
    // user presses "Reset audio device"): a second launch then finds them connected.
    juce::String text;
    std::unique_ptr<AppProcess> app;
    for (int launch = 1; launch <= 2; ++launch)
    {
        if (app != nullptr)
        {
            std::cout << "The graph left the ports unconnected; launching again:\n"
                      << text << "\n";
            close (*app);
            home.getConfigFolder().getChildFile ("Quorvane application log.txt").deleteFile();
        }

        app = makeApp();
        app->setEnvironmentVariable ("LD_LIBRARY_PATH", QUORVANE_PIPEWIRE_JACK_LIBRARY_DIR);
        app->setEnvironmentVariable ("XDG_RUNTIME_DIR", runtime);
        app->setEnvironmentVariable ("PIPEWIRE_RUNTIME_DIR", runtime);

        text = startAndReadTheDeviceLine (*app);
        if (! text.contains ("opened without"))
            break;
    }

    EXPECT_TRUE (text.contains (" samples, 1 input and 1 output channels active, on PipeWire's JACK layer 0.3.65 (JACK library ")) << text;
    EXPECT_FALSE (text.contains ("measuring is unavailable")) << text;
    close (*app);
}

TEST_F (FirstStart, OpensTheRunningJackServerRatherThanAlsaDevicesThatFailToOpen)
{
    ASSERT_TRUE (alsaConfiguration.replaceWithText (alsaDevicesOfAbsentServers));

    auto app = makeApp();
    const auto text = startAndReadTheDeviceLine (*app);
    EXPECT_TRUE (text.contains ("Audio device at start: JACK, input \"system\", output \"system\", 48000 Hz, buffer 256 samples, "
                                "1 input and 1 output channels active, on JACK "))
        << text;
    EXPECT_FALSE (text.contains ("measuring is unavailable")) << text;
    close (*app);
}
