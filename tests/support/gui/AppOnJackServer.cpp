/*
 * Skips tests that lack a display or the private server, prepares the X11 atoms, the screenshot
 * folder and an ALSA configuration listing nothing, and gives each application process the server
 * name and that configuration through its environment.
 */
#include "AppOnJackServer.h"

void AppOnJackServer::SetUp()
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";

    if (std::getenv ("QUORVANE_JACK_SERVER") == nullptr)
        GTEST_SKIP() << "needs the private JACK server that scripts/test starts";

    X11TestTools::internWindowManagerAtoms();
    shots.createDirectory();

    // An empty ALSA configuration lists no ALSA devices, so the application opens JACK.
    ASSERT_TRUE (alsaConfiguration.replaceWithText ("# No ALSA devices: JACK comes first.\n"));
}

std::unique_ptr<AppProcess> AppOnJackServer::makeApp() const
{
    auto app = std::make_unique<AppProcess> (home.getHome());
    app->setEnvironmentVariable ("JACK_DEFAULT_SERVER", server);
    // Keeps the application from starting a JACK server of its own when the private one cannot be
    // reached.
    app->setEnvironmentVariable ("JACK_NO_START_SERVER", "1");
    app->setEnvironmentVariable ("ALSA_CONFIG_PATH", alsaConfiguration.getFullPathName());
    return app;
}
