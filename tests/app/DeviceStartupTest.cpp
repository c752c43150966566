/*
 * Checks how the application picks and opens its first audio device. Fake device types that record
 * each device they create are added to a device manager, an InitialDeviceOpener runs while the
 * message loop is pumped, and the outcome, the current type and the order of creations are
 * compared with what each case expects. The later tests start the whole test application over a
 * temporary home. They check that the device opens on the message thread only after the window has
 * painted, that failures reach the main page and the log file, and that quitting part-way ends the
 * start-up.
 */
#include "LogCapture.h"
#include "TestApplication.h"
#include "TestAudioDeviceType.h"
#include "app/DeviceStartupChoice.h"
#include "app/InitialDeviceOpener.h"
#include "gui/MainComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace
{
/** Records which device types opened a device, in order, and whether any did so off the
    message thread (where the framework's device manager and the pages that read it live). */
class RecordingDeviceType : public TestAudioDeviceType
{
public:
    // The list is held by reference, so it must outlive this type; the tests declare it before the
    // manager that owns the type, so it is destroyed after it.
    RecordingDeviceType (const juce::String& name, TestDeviceSettings settings, juce::StringArray& openedTypes)
        : TestAudioDeviceType (name, std::move (settings)), opened (openedTypes) {}

    // The thread check and the hook both run before the type name is added, so a marker they add
    // lands just ahead of that creation's entry; the base class does the real creation.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            opened.add ("off the message thread");

        // The hook is optional: an empty std::function compares equal to nullptr and is skipped.
        if (onCreateDevice != nullptr)
            onCreateDevice();

        opened.add (getTypeName());
        return TestAudioDeviceType::createDevice (outputName, inputName);
    }

    // Runs on every creation, before the creation is recorded; a start-up test uses it to note a
    // device created before the window painted.
    std::function<void()> onCreateDevice;

private:
    juce::StringArray& opened;
};

// One fake device type of a case, turned into TestDeviceSettings by addTypes.
struct TypeSpec
{
    const char* typeName;
    juce::StringArray deviceNames;
    // Empty means the devices open; any other text makes each open fail with it, and that text
    // shows up in the outcome's failures.
    const char* openError = ""; // the type's devices fail to open with this text
    // False clears the input channel names, so the device opens with outputs only, which start-up
    // treats as a failure.
    bool hasInputs = true;
};

// expectedOpenOrder is matched against typeOrder's collapsed list, not the raw record of
// creations.
struct StartupCase
{
    const char* description;
    std::vector<TypeSpec> types;
    juce::StringArray expectedOpenOrder;
    const char* expectedFinalType;
};

// Types are added in the vector's order, which is the index order later read through
// getAvailableDeviceTypes(); every type records into the same list.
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

/** The types in the order they created devices: the framework may create a device more than
    once while it settles on one. */
juce::String typeOrder (const juce::StringArray& opened)
{
    // Collapses only adjacent repeats: { "ALSA", "JACK", "JACK" } gives "ALSA, JACK", while {
    // "JACK", "Other", "JACK" } keeps all three.
    juce::StringArray order;
    for (auto& t : opened)
        if (order.isEmpty() || order[order.size() - 1] != t)
            order.add (t);
    return order.joinIntoString (", ");
}

/** The application's patience, with a short pause between two types. */
constexpr InitialDeviceOpener::Patience quickSwitch { 4000, 3, 20, 20 };

/** Runs the start-up's choice to its end, the message loop turning meanwhile. */
DeviceStartupOutcome openInitialDevice (juce::AudioDeviceManager& manager, InitialDeviceOpener::Patience patience = quickSwitch)
{
    // The optional tells a finished start-up from a default outcome; the callback captures it by
    // reference, and the opener is destroyed when this function returns.
    std::optional<DeviceStartupOutcome> outcome;
    InitialDeviceOpener opener (
        manager, [&] (const DeviceStartupOutcome& o) { outcome = o; }, patience);
    opener.start();
    // The opener works through the message loop, so it must be pumped; after 30 s the expectation
    // fails and a default outcome is returned so the test can go on.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return outcome.has_value(); }, 30000));
    return outcome.value_or (DeviceStartupOutcome {});
}

// Counts raw entries, so repeated creations of one type all count, unlike typeOrder.
int countOf (const juce::StringArray& strings, const juce::String& s)
{
    return (int) std::count (strings.begin(), strings.end(), s);
}

/** How many JACK devices the start-up creates with these types when the ports connect at once. */
int jackDevicesCreatedWhenConnected (const std::vector<TypeSpec>& types)
{
    // A baseline taken on a fresh manager with the ports connected at once, so the tests compare
    // creation counts with it instead of fixing a number.
    juce::StringArray opened;
    juce::AudioDeviceManager manager;
    addTypes (manager, types, opened);
    openInitialDevice (manager);
    manager.closeAudioDevice();
    return countOf (opened, "JACK");
}
} // namespace

TEST (DeviceStartupChoice, PicksTheInitialDeviceType)
{
    // The ASIO cases differ only in device names: names containing "Flex" or "Koord"
    // (case-sensitively) make the default device open first, while any other ASIO device is chosen
    // before anything opens.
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

    // Each case gets its own list and manager, so no creations or state carry over.
    for (auto& c : cases)
    {
        // Labels any failure below with the case's description.
        SCOPED_TRACE (c.description);
        juce::StringArray opened;
        juce::AudioDeviceManager manager;
        addTypes (manager, c.types, opened);

        const auto outcome = openInitialDevice (manager);
        EXPECT_TRUE (outcome.measurable);
        EXPECT_TRUE (outcome.problem.isEmpty()) << outcome.problem;

        EXPECT_EQ (typeOrder (opened), c.expectedOpenOrder.joinIntoString (", "));
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), c.expectedFinalType);
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        // Checks the open device's own type as well as the manager's notion of the current type.
        EXPECT_EQ (manager.getCurrentAudioDevice()->getTypeName(), c.expectedFinalType);
        manager.closeAudioDevice();
    }
}

TEST (DeviceStartupChoice, WhenNothingOpensTheFirstChoiceStaysAndTheOutcomeSaysWhyAndWhatToDo)
{
    juce::StringArray opened;
    juce::AudioDeviceManager manager;
    // Both types fail, each with its own error text, so the outcome must list both in order.
    addTypes (manager, { { "ALSA", { "pulse" }, "Connection refused" }, { "Other", { "Interface" }, "Device busy" } }, opened);

    const auto outcome = openInitialDevice (manager);

    EXPECT_FALSE (outcome.measurable);
    // The first type stays current even though no device is open.
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (outcome.failures.size(), 2) << outcome.failures.joinIntoString ("\n");
    // A failure reads: type name, the device name in quotes, a colon, the error text.
    EXPECT_EQ (outcome.failures[0], "ALSA \"pulse\": Connection refused");
    EXPECT_EQ (outcome.failures[1], "Other \"Interface\": Device busy");
    EXPECT_TRUE (outcome.problem.startsWith ("No audio device opened with an input and an output: ALSA \"pulse\": Connection refused; "))
        << outcome.problem;
    EXPECT_TRUE (outcome.problem.contains ("pw-jack quorvane")) << outcome.problem;
    EXPECT_TRUE (outcome.problem.contains ("\"Reset audio device\"")) << outcome.problem;

    // The log's first line carries the first failure, and a "none" line says nothing is open.
    const auto log = outcome.logLines (manager);
    EXPECT_EQ (log[0], "Audio device at start: tried ALSA \"pulse\": Connection refused");
    EXPECT_TRUE (log.contains ("Audio device at start: none"));

    // A type listing no devices yields the "no device was found" advice instead; reusing the list
    // does no harm, since it is not checked here.
    juce::AudioDeviceManager empty;
    addTypes (empty, { { "ALSA", {} } }, opened);
    EXPECT_TRUE (openInitialDevice (empty).problem.startsWith ("No audio device was found. Connect an audio interface"));
}

TEST (DeviceStartupChoice, TheWindowGoesOnWhileItSwitchesToJackAndWaitsForThePortsToConnect)
{
    juce::StringArray opened;
    juce::AudioDeviceManager manager;
    const std::vector<TypeSpec> types { { "ALSA", { "default" } }, { "JACK", { "system" } } };
    addTypes (manager, types, opened);
    // Index 1 is the JACK type, added second by addTypes.
    auto* jack = dynamic_cast<TestAudioDeviceType*> (manager.getAvailableDeviceTypes()[1]);
    ASSERT_NE (jack, nullptr);

    // Like PipeWire's JACK layer on a busy machine: the ports connect a while after the open.
    jack->setChannelsConnected (false);
    // The timer fires on the message thread, so the ports connect only if the loop keeps turning
    // while the opener waits, about 1.2 s after it starts.
    juce::Timer::callAfterDelay (1200, [jack] { jack->setChannelsConnected (true); });

    // Both waits (the framework's pause between two types, and the ports) are the message
    // loop's: its timers keep firing, so the window paints and takes clicks meanwhile.
    struct Ticker : juce::Timer
    {
        // Measures the gaps between timer ticks in milliseconds; a blocked message thread shows up
        // as one long gap.
        int ticks = 0;
        juce::uint32 last = juce::Time::getMillisecondCounter(), longestGap = 0;
        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounter();
            longestGap = juce::jmax (longestGap, now - last);
            last = now;
            ++ticks;
        }
    } ticker;
    ticker.startTimer (10);

    // The last patience value is 800 here, against 20 in quickSwitch.
    const auto outcome = openInitialDevice (manager, { 4000, 3, 20, 800 });
    ticker.stopTimer();

    EXPECT_TRUE (outcome.measurable) << outcome.problem;
    EXPECT_EQ (typeOrder (opened), "ALSA, JACK");
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
    // As many JACK creations as when the ports connect at once, so waiting for the ports never
    // reopened the device.
    EXPECT_EQ (countOf (opened, "JACK"), jackDevicesCreatedWhenConnected (types)); // not opened again
    EXPECT_GE (ticker.ticks, 20);
    // A gap under 700 ms shows that neither wait blocked the message thread.
    EXPECT_LT (ticker.longestGap, 700u); // the framework's own switch sleeps 1.5 s on this thread
    manager.closeAudioDevice();
}

TEST (DeviceStartupChoice, ADeviceWhosePortsNeverConnectIsOpenedAgainThenTheNextTypeIsTried)
{
    juce::StringArray opened;
    juce::AudioDeviceManager manager;
    const std::vector<TypeSpec> types { { "JACK", { "system" } }, { "Other", { "Interface" } } };
    addTypes (manager, types, opened);
    // Index 0 is JACK; its ports never connect, so its device has no input channel.
    dynamic_cast<TestAudioDeviceType&> (*manager.getAvailableDeviceTypes()[0]).setChannelsConnected (false);

    // Short patience values keep the retries and the move to the next type quick.
    const auto outcome = openInitialDevice (manager, { 100, 3, 10, 20 });

    EXPECT_TRUE (outcome.measurable) << outcome.problem;
    EXPECT_EQ (typeOrder (opened), "JACK, Other");
    // Two creations more than the connected baseline: the device is opened again before Other is
    // tried.
    EXPECT_EQ (countOf (opened, "JACK"), jackDevicesCreatedWhenConnected (types) + 2); // opened three times in all
    ASSERT_EQ (outcome.failures.size(), 1);
    EXPECT_EQ (outcome.failures[0], "JACK \"system\": opened without an input channel");
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "Other");
    manager.closeAudioDevice();

    // With nothing else, the unconnected device stays and the page says why.
    juce::AudioDeviceManager alone;
    addTypes (alone, { { "JACK", { "system" } } }, opened);
    dynamic_cast<TestAudioDeviceType&> (*alone.getAvailableDeviceTypes()[0]).setChannelsConnected (false);
    // With no other type to fall back on, the outcome is not measurable and the problem text leads
    // with the JACK failure.
    const auto unconnected = openInitialDevice (alone, { 100, 2, 10, 20 });
    EXPECT_FALSE (unconnected.measurable);
    EXPECT_TRUE (unconnected.problem.startsWith ("No audio device opened with an input and an output: JACK \"system\": opened without an input channel"))
        << unconnected.problem;
    // The unconnected device is left open rather than closed.
    EXPECT_NE (alone.getCurrentAudioDevice(), nullptr);
    alone.closeAudioDevice();
}

// Device names with "Flex" or "Koord" under other types must not make the ASIO checks true.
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
    // Declared before testApp, so the temporary home exists before the application and outlives
    // it; the log file is read from its configuration folder.
    TemporaryHome home;
    TestApplication testApp;
};

TEST_F (ApplicationStartup, OpensTheDeviceOnTheMessageThreadOnceTheWindowIsUpAndRegistersTheEngine)
{
    // The framework's device manager tells its listeners, and a JACK device learns its connected
    // ports, on the message thread: a device opened on another thread raced with the main page,
    // the device recovery and the engine reading the set-up there.
    auto& app = testApp.app();
    juce::StringArray opened;
    TestDeviceSettings settings;
    // Makes each open take 300 ms.
    settings.openDelayMilliseconds = 300;
    auto type = std::make_unique<RecordingDeviceType> ("ASIO", settings, opened);

    // The window has been painted first: the framework puts a window back where it first placed
    // it at its first paint, and a paint held back by the opening undid a move or resize.
    type->onCreateDevice = [&] {
        // Records a creation that comes before the main window exists or has painted.
        if (app.mainWindow == nullptr || ! app.mainWindow->hasBeenPainted())
            opened.add ("before the window was painted");
    };
    app.deviceManager.addAudioDeviceType (std::move (type));

    // Started with an empty command line.
    app.initialise ({});
    ASSERT_NE (app.mainWindow, nullptr);

    // Nothing is open while initialise returns: the window shows first.
    EXPECT_EQ (app.deviceManager.getCurrentAudioDevice(), nullptr);

    // Set-up finishes only through the message loop, so it is pumped for up to 10 s.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return app.isDeviceSetUpFinished(); }, 10000));
    EXPECT_EQ (app.deviceManager.getCurrentAudioDeviceType(), "ASIO");
    EXPECT_FALSE (opened.contains ("off the message thread")) << opened.joinIntoString (", ");
    EXPECT_FALSE (opened.contains ("before the window was painted")) << opened.joinIntoString (", ");
    EXPECT_FALSE (app.mainWindow->getMainComponent()->getMainTab().isInitialising());

    app.shutdown();
}

TEST_F (ApplicationStartup, LogsWhereItRunsAndSaysOnTheMainPageWhyNothingMeasures)
{
    auto& app = testApp.app();
    TestDeviceSettings failing;
    failing.deviceNames = { "pulse" };
    failing.openError = "Connection refused";
    // The only type fails to open, so start-up must end with the problem note shown.
    TestAudioDeviceType::addTo (app.deviceManager, "ALSA", failing);

    app.initialise ({});
    auto& mainTab = app.mainWindow->getMainComponent()->getMainTab();
    auto& note = mainTab.getDeviceProblemNote();
    // Waits for both: initialising has ended and the note is visible.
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
    // Clearing openError on the existing type lets its device open on the next reset, which
    // resetAudioDevice starts.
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
    EXPECT_FALSE (app.mainWindow->getMainComponent()->getMainTab().getDeviceProblemNote().isVisible());

    const auto log = home.getConfigFolder().getChildFile ("Quorvane application log.txt").loadFileAsString();
    // The values here are the fake type's defaults, as set by TestDeviceSettings.
    EXPECT_TRUE (log.contains ("Audio device at start: Other, input \"Test Interface\", output \"Test Interface\", 44100 Hz, buffer 256 samples, "))
        << log;
    EXPECT_TRUE (log.contains ("1 input and 1 output channels active, on no audio server (Other)")) << log;

    app.shutdown();
}

TEST_F (ApplicationStartup, QuittingWhileTheDevicePortsStillConnectEndsTheStartUpThere)
{
    auto& app = testApp.app();
    juce::StringArray opened;
    app.deviceManager.addAudioDeviceType (std::make_unique<RecordingDeviceType> ("JACK", TestDeviceSettings {}, opened));
    app.deviceManager.addAudioDeviceType (std::make_unique<RecordingDeviceType> ("Other", TestDeviceSettings {}, opened));
    // JACK comes first and its ports never connect, so start-up keeps waiting with a device open.
    dynamic_cast<TestAudioDeviceType&> (*app.deviceManager.getAvailableDeviceTypes()[0]).setChannelsConnected (false);

    app.initialise ({});
    ASSERT_TRUE (pumpMessagesUntil ([&] { return app.deviceManager.getCurrentAudioDevice() != nullptr; }, 5000));
    pumpMessages (100);
    // A device is open but set-up has not finished: the app is still waiting on the ports.
    ASSERT_FALSE (app.isDeviceSetUpFinished());

    app.shutdown();
    EXPECT_EQ (app.mainWindow, nullptr);

    // Nothing more is opened, and nothing is told of a start-up that did not finish.
    const auto openedAtQuit = opened;
    pumpMessages (300);
    EXPECT_EQ (opened, openedAtQuit);
    // The next type is never tried once the app has shut down.
    EXPECT_FALSE (opened.contains ("Other"));

    const auto log = home.getConfigFolder().getChildFile ("Quorvane application log.txt").loadFileAsString();
    EXPECT_TRUE (log.contains ("Shutting down app"));
    // The outcome of the unfinished start-up is never logged.
    EXPECT_FALSE (log.contains ("Audio device at start")) << log;
}

TEST_F (ApplicationStartup, AShutdownBeforeTheDeviceSetUpStartsOpensNoDevice)
{
    auto& app = testApp.app();
    TestAudioDeviceType::addTo (app.deviceManager, "ASIO");

    // Quit before the window has been painted, which starts the device set-up.
    app.initialise ({});
    // Shut down before any paint; the pumping after it gives any queued start-up step the chance
    // to run.
    app.shutdown();

    pumpMessages (200);

    EXPECT_EQ (app.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (app.mainWindow, nullptr);
}
