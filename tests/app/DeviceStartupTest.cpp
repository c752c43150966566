#include "LogCapture.h"
#include "TestApplication.h"
#include "TestAudioDeviceType.h"
#include "app/DeviceStartupChoice.h"
#include "gui/MainComponent.h"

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
    const char* openError = ""; // the type's devices fail to open with this text
    bool hasInputs = true;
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
        settings.openError = type.openError;
        if (! type.hasInputs)
            settings.inputChannelNames.clear();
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
        { "a running JACK server before ALSA plugin devices whose servers are not there",
          { { "ALSA", { "pulse", "jack" }, "Connection refused" }, { "JACK", { "system" } } },
          { "ALSA", "JACK" },
          "JACK" },
        { "a running JACK server before an ALSA device that would open",
          { { "ALSA", { "default" } }, { "JACK", { "system" } } },
          { "ALSA", "JACK" },
          "JACK" },
        { "a first type whose default device fails: the next type's default device",
          { { "ALSA", { "pulse" }, "Connection refused" }, { "Other", { "Interface" } } },
          { "ALSA", "Other" },
          "Other" },
        { "a first type whose device has no inputs: the next type's default device",
          { { "ALSA", { "hdmi" }, "", false }, { "Other", { "Interface" } } },
          { "ALSA", "Other" },
          "Other" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        juce::StringArray opened;
        juce::AudioDeviceManager manager;
        addTypes (manager, c.types, opened);

        const auto outcome = openInitialAudioDevice (manager);
        EXPECT_TRUE (outcome.measurable);
        EXPECT_TRUE (outcome.problem.isEmpty()) << outcome.problem;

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

TEST (DeviceStartupChoice, WhenNothingOpensTheFirstChoiceStaysAndTheOutcomeSaysWhyAndWhatToDo)
{
    juce::StringArray opened;
    juce::AudioDeviceManager manager;
    addTypes (manager, { { "ALSA", { "pulse" }, "Connection refused" }, { "Other", { "Interface" }, "Device busy" } }, opened);

    const auto outcome = openInitialAudioDevice (manager);

    EXPECT_FALSE (outcome.measurable);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (outcome.failures.size(), 2) << outcome.failures.joinIntoString ("\n");
    EXPECT_EQ (outcome.failures[0], "ALSA \"pulse\": Connection refused");
    EXPECT_EQ (outcome.failures[1], "Other \"Interface\": Device busy");
    EXPECT_TRUE (outcome.problem.startsWith ("No audio device opened with an input and an output: ALSA \"pulse\": Connection refused; "))
        << outcome.problem;
    EXPECT_TRUE (outcome.problem.contains ("pw-jack quorvane")) << outcome.problem;
    EXPECT_TRUE (outcome.problem.contains ("\"Reset audio device\"")) << outcome.problem;

    const auto log = outcome.logLines (manager);
    EXPECT_EQ (log[0], "Audio device at start: tried ALSA \"pulse\": Connection refused");
    EXPECT_TRUE (log.contains ("Audio device at start: none"));

    juce::AudioDeviceManager empty;
    addTypes (empty, { { "ALSA", {} } }, opened);
    EXPECT_TRUE (openInitialAudioDevice (empty).problem.startsWith ("No audio device was found. Connect an audio interface"));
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

TEST_F (ApplicationStartup, LogsWhereItRunsAndSaysOnTheMainPageWhyNothingMeasures)
{
    auto& app = testApp.app();
    TestDeviceSettings failing;
    failing.deviceNames = { "pulse" };
    failing.openError = "Connection refused";
    TestAudioDeviceType::addTo (app.deviceManager, "ALSA", failing);

    app.initialise ({});
    auto& mainTab = app.mainWindow->getMainComponent()->getMainTab();
    auto& note = mainTab.getDeviceProblemNote();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! mainTab.isInitialising() && note.isVisible(); }, 10000));
    EXPECT_TRUE (note.getProblem().contains ("ALSA \"pulse\": Connection refused")) << note.getProblem();
    EXPECT_FALSE (mainTab.getMeasureButton().isEnabled());

    const auto log = home.getConfigFolder().getChildFile ("Quorvane application log.txt").loadFileAsString();
    EXPECT_TRUE (log.contains ("Audio device at start: tried ALSA \"pulse\": Connection refused")) << log;
    EXPECT_TRUE (log.contains ("Audio device at start: measuring is unavailable: No audio device opened")) << log;

    // A device that opens later takes the note away.
    auto settings = failing;
    settings.openError = {};
    auto* type = dynamic_cast<TestAudioDeviceType*> (app.deviceManager.getAvailableDeviceTypes()[0]);
    ASSERT_NE (type, nullptr);
    type->setSettings (settings);
    mainTab.resetAudioDevice();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! note.isVisible(); }, 5000));
    EXPECT_TRUE (mainTab.getMeasureButton().isEnabled());

    app.shutdown();
}

TEST_F (ApplicationStartup, LogsTheDeviceItOpened)
{
    auto& app = testApp.app();
    TestAudioDeviceType::addTo (app.deviceManager, "Other");

    app.initialise ({});
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! app.mainWindow->getMainComponent()->getMainTab().isInitialising(); }, 10000));
    app.waitForDeviceSetUp();
    EXPECT_FALSE (app.mainWindow->getMainComponent()->getMainTab().getDeviceProblemNote().isVisible());

    const auto log = home.getConfigFolder().getChildFile ("Quorvane application log.txt").loadFileAsString();
    EXPECT_TRUE (log.contains ("Audio device at start: Other, input \"Test Interface\", output \"Test Interface\", 44100 Hz, buffer 256 samples, "))
        << log;
    EXPECT_TRUE (log.contains ("1 input and 1 output channels active, on no audio server (Other)")) << log;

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
