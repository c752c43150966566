// A first start as a new user makes it on a desktop without a sound card: the ALSA type lists
// the devices of sound servers that are not running (as Debian's libasound2-plugins adds them),
// and a JACK server runs. The application must start on the JACK server, ready to measure.

#include "AppOnJackServer.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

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
};

TEST_F (FirstStart, OpensTheRunningJackServerRatherThanAlsaDevicesThatFailToOpen)
{
    ASSERT_TRUE (alsaConfiguration.replaceWithText (alsaDevicesOfAbsentServers));

    auto app = makeApp();
    ASSERT_TRUE (app->start());
    ASSERT_EQ (X11TestTools::waitForWindowsNamed ("Quorvane", 1, 15000).size(), 1u);

    const auto log = home.getConfigFolder().getChildFile ("Quorvane application log.txt");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.loadFileAsString().contains ("Audio device at start: JACK"); }, 20000))
        << log.loadFileAsString();

    const auto text = log.loadFileAsString();
    EXPECT_TRUE (text.contains ("Audio device at start: JACK, input \"system\", output \"system\", 48000 Hz, buffer 256 samples, "
                                "1 input and 1 output channels active, on JACK "))
        << text;
    EXPECT_FALSE (text.contains ("measuring is unavailable")) << text;

    for (auto window : X11TestTools::findWindowsNamed ("Quorvane"))
        app->closeWindowAndWait (window, 15000);
    EXPECT_TRUE (app->waitForExit (15000));
}
