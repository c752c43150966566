#include "LogCapture.h"
#include "TestApplication.h"
#include "TestAudioDeviceType.h"
#include "app/DeviceStartupChoice.h"

#include <gtest/gtest.h>

namespace
{
/** Records which device types opened a device, in order. */
class RecordingDeviceType : public TestAudioDeviceType
{
public:
    RecordingDeviceType (const juce::String& name, TestDeviceSettings settings, juce::StringArray& openedTypes)
        : TestAudioDeviceType (name, std::move (settings)), opened (openedTypes) {}

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        opened.add (getTypeName());
        return TestAudioDeviceType::createDevice (outputName, inputName);
    }

private:
    juce::StringArray& opened;
};

struct TypeSpec
{
    const char* typeName;
    juce::StringArray deviceNames;
};

struct StartupCase
{
    const char* description;
    std::vector<TypeSpec> types;
    juce::StringArray expectedOpenOrder;
    const char* expectedFinalType;
};

void addTypes (juce::AudioDeviceManager& manager, const std::vector<TypeSpec>& types, juce::StringArray& opened)
{
    for (auto& type : types)
    {
        TestDeviceSettings settings;
        settings.deviceNames = type.deviceNames;
        manager.addAudioDeviceType (std::make_unique<RecordingDeviceType> (type.typeName, settings, opened));
    }
}
} // namespace

TEST (DeviceStartupChoice, PicksTheInitialDeviceType)
{
    const StartupCase cases[] = {
        { "an ASIO device named with Flex opens the default device first, then ASIO",
          { { "Windows Audio", { "Speakers" } }, { "ASIO", { "Studio Flex 8" } } },
          { "Windows Audio", "ASIO" },
          "ASIO" },
        { "the same for Koord",
          { { "Windows Audio", { "Speakers" } }, { "ASIO", { "Koord Interface" } } },
          { "Windows Audio", "ASIO" },
          "ASIO" },
        { "any other ASIO device is selected before anything opens",
          { { "Windows Audio", { "Speakers" } }, { "ASIO", { "Studio Interface" } } },
          { "ASIO" },
          "ASIO" },
        { "the name test is case-sensitive",
          { { "Windows Audio", { "Speakers" } }, { "ASIO", { "studio flex 8" } } },
          { "ASIO" },
          "ASIO" },
        { "without ASIO, the first type that has devices",
          { { "DirectSound", {} }, { "Windows Audio", { "Speakers" } } },
          { "Windows Audio" },
          "Windows Audio" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        juce::StringArray opened;
        juce::AudioDeviceManager manager;
        addTypes (manager, c.types, opened);

        openInitialAudioDevice (manager);

        // The framework may create a device more than once while it settles on one; what
        // matters is the order of the types.
        juce::StringArray order;
        for (auto& t : opened)
            if (order.isEmpty() || order[order.size() - 1] != t)
                order.add (t);
        EXPECT_EQ (order.joinIntoString (", "), c.expectedOpenOrder.joinIntoString (", "));
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), c.expectedFinalType);
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDevice()->getTypeName(), c.expectedFinalType);
        manager.closeAudioDevice();
    }
}

TEST (DeviceStartupChoice, AsioRulesLookAtTheAsioTypeOnly)
{
    juce::StringArray opened;
    juce::AudioDeviceManager manager;
    addTypes (manager, { { "Windows Audio", { "Flex Speakers" } }, { "DirectSound", { "Koord" } } }, opened);

    EXPECT_FALSE (hasAsioDeviceType (manager));
    EXPECT_FALSE (asioNeedsDefaultDeviceFirst (manager));
}

class ApplicationStartup : public testing::Test
{
protected:
    TemporaryHome home;
    TestApplication testApp;
};

TEST_F (ApplicationStartup, OpensTheDeviceInTheBackgroundAndRegistersTheEngine)
{
    auto& app = testApp.app();
    auto* type = TestAudioDeviceType::addTo (app.deviceManager, "ASIO");
    type->setOpenDelay (300);

    app.initialise ({});
    ASSERT_NE (app.mainWindow, nullptr);

    // Nothing is open while initialise returns: the device opens on its own thread.
    EXPECT_EQ (app.deviceManager.getCurrentAudioDevice(), nullptr);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return app.deviceManager.getCurrentAudioDevice() != nullptr; }, 5000));
    app.waitForDeviceSetUp();
    EXPECT_EQ (app.deviceManager.getCurrentAudioDeviceType(), "ASIO");

    app.shutdown();
}

TEST_F (ApplicationStartup, QuittingWhileASlowDriverOpensWaitsAndTouchesNothingDestroyed)
{
    auto& app = testApp.app();
    auto* type = TestAudioDeviceType::addTo (app.deviceManager, "ASIO");
    type->setOpenDelay (1000);

    app.initialise ({});

    // Let the 10 ms timer launch the set-up thread, then quit while the driver still opens.
    pumpMessages (100);

    const auto startOfShutdown = juce::Time::getMillisecondCounter();
    app.shutdown();
    EXPECT_EQ (app.mainWindow, nullptr);

    // shutdown waited for the driver rather than destroying what the set-up thread uses.
    EXPECT_GE (juce::Time::getMillisecondCounter() - startOfShutdown, 500u);
    EXPECT_NE (app.deviceManager.getCurrentAudioDevice(), nullptr);

    // The deferred device-panel rebuild runs after the window is gone: it must find nothing to touch.
    pumpMessages (100);

    const auto log = home.getConfigFolder().getChildFile ("Quorvane application log.txt").loadFileAsString();
    EXPECT_TRUE (log.contains ("Shutting down app"));
}

TEST_F (ApplicationStartup, AShutdownBeforeTheDeviceSetUpStartsOpensNoDevice)
{
    auto& app = testApp.app();
    TestAudioDeviceType::addTo (app.deviceManager, "ASIO");

    // Quit before the 10 ms timer that starts the device set-up has fired.
    app.initialise ({});
    app.shutdown();

    pumpMessages (200);
    app.waitForDeviceSetUp();

    EXPECT_EQ (app.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (app.mainWindow, nullptr);
}
