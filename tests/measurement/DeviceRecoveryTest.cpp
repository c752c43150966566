// After a device died (its audio server killed, its interface unplugged) and came back,
// "Reset audio device" reopens it as the user had it, looking again for a few seconds when it is
// not there yet (a server that was just restarted lists its ports a moment later); when it does
// not come back, the type's defaults stand in for it while the user's set-up stays the one to
// return to. The stand-in type keeps its device list from its last scan, as a type that asks an
// audio server does.
#include "EngineTestRig.h"

#include "measurement/DeviceRecovery.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
EngineTestRig::Options userSetup()
{
    EngineTestRig::Options options;
    options.sampleRate = 96000.0;
    options.bufferSize = 128;
    options.settings.deviceNames = { "Desk Interface", "Test Interface" };
    options.settings.inputChannelNames = { "In A", "In B", "In C" };
    options.settings.outputChannelNames = { "Out A", "Out B" };
    options.settings.listsNeedScanning = true;
    return options;
}

/** Kills the device the way a dying server does: closed behind the manager's back, and the
    list scanned again while it is away; the devices come back at once unless told otherwise. */
void killDevice (EngineTestRig& rig, juce::StringArray namesWhileAway = {}, bool comeBack = true)
{
    auto settings = rig.type->getSettings();
    const auto names = settings.deviceNames;
    rig.type->getOpenDevice()->close();
    settings.deviceNames = namesWhileAway;
    rig.type->setSettings (settings);
    rig.type->scanForDevices();
    pumpMessages (20);
    if (! comeBack)
        return;
    settings.deviceNames = names;
    rig.type->setSettings (settings);
}

void setDeviceNames (EngineTestRig& rig, const juce::StringArray& names)
{
    auto settings = rig.type->getSettings();
    settings.deviceNames = names;
    rig.type->setSettings (settings);
}

/** A whole reopening, as the "Reset audio device" button starts it; its outcome. */
DeviceRecovery::Outcome reopen (DeviceRecovery& recovery, int patienceMs = DeviceRecovery::defaultPatienceMs,
                                const std::function<void()>& whileWaiting = {})
{
    std::optional<DeviceRecovery::Outcome> outcome;
    recovery.startReopening ([&] (const DeviceRecovery::Outcome& o) { outcome = o; }, patienceMs);
    pumpMessagesUntil ([&] {
        if (whileWaiting != nullptr)
            whileWaiting();
        return outcome.has_value();
    },
                       patienceMs + 10000);
    EXPECT_FALSE (recovery.isReopening());
    pumpMessages (20); // the manager's change messages
    return outcome.value_or (DeviceRecovery::Outcome {});
}

/** The user's choice on a stand-in type of two devices: the second device, its second input and
    both outputs, at 96 kHz and 128 samples. */
void chooseDeskInterface (EngineTestRig& rig)
{
    auto setup = rig.manager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = "Desk Interface";
    setup.inputChannels.clear();
    setup.inputChannels.setBit (1);
    ASSERT_EQ (rig.manager.setAudioDeviceSetup (setup, true), "");
    pumpMessages (20);
}

void expectDeskInterface (juce::AudioIODevice* device)
{
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (device->getName(), "Desk Interface");
    EXPECT_EQ (device->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ (device->getActiveInputChannels().toInteger(), 0b10);
    EXPECT_EQ (device->getActiveOutputChannels().toInteger(), 0b11);
}
} // namespace

TEST (DeviceRecovery, ReopensTheDeviceTheUserHadOnceItIsBack)
{
    auto options = userSetup();
    options.settings.deviceNames = { "Test Interface", "Desk Interface" };
    EngineTestRig rig (options);
    rig.type->scanForDevices();
    DeviceRecovery recovery (rig.manager);

    // The user's choice: the second device, its second input and both outputs.
    auto setup = rig.manager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = "Desk Interface";
    setup.inputChannels.clear();
    setup.inputChannels.setBit (1);
    ASSERT_EQ (rig.manager.setAudioDeviceSetup (setup, true), "");
    pumpMessages (20);
    ASSERT_FALSE (recovery.isCurrentDeviceDead());

    killDevice (rig);
    ASSERT_TRUE (recovery.isCurrentDeviceDead());

    const auto outcome = reopen (recovery);
    EXPECT_EQ (outcome.kind, DeviceRecovery::Outcome::Kind::reopened);
    EXPECT_EQ (outcome.text, "Audio device reset: reopened ASIO \"Desk Interface\"");

    auto* device = rig.manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isOpen());
    EXPECT_FALSE (recovery.isCurrentDeviceDead());
    EXPECT_EQ (device->getName(), "Desk Interface");
    EXPECT_EQ (device->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ (device->getActiveInputChannels().toInteger(), 0b10);
    EXPECT_EQ (device->getActiveOutputChannels().toInteger(), 0b11);

    // And the engine measures on it again.
    rig.setLoopback (300, 1.0f, setup.inputChannels);
    const auto result = rig.measure();
    EXPECT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, 300);
    EXPECT_EQ (result.activeInput, "In B");
}

TEST (DeviceRecovery, WaitsForADeviceThatIsNotThereYet)
{
    auto options = userSetup();
    options.settings.deviceNames = { "Test Interface", "Desk Interface" };
    EngineTestRig rig (options);
    rig.type->scanForDevices();
    DeviceRecovery recovery (rig.manager);
    chooseDeskInterface (rig);

    // The server restarts, and its devices are listed only a second after the reset began.
    killDevice (rig, {}, false);
    const auto comesBackAt = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    const auto outcome = reopen (recovery, DeviceRecovery::defaultPatienceMs, [&] {
        if (juce::Time::getMillisecondCounterHiRes() >= comesBackAt && rig.type->getSettings().deviceNames.isEmpty())
            setDeviceNames (rig, { "Test Interface", "Desk Interface" });
    });

    EXPECT_EQ (outcome.kind, DeviceRecovery::Outcome::Kind::reopened) << outcome.text;
    EXPECT_TRUE (outcome.text.startsWith ("Audio device reset: reopened ASIO \"Desk Interface\" (it was there after ")) << outcome.text;
    expectDeskInterface (rig.manager.getCurrentAudioDevice());
    EXPECT_EQ (rig.log.linesStartingWith (outcome.text).size(), 1) << rig.log.getLines().joinIntoString ("\n");
    EXPECT_EQ (recovery.getRememberedSetup().inputDeviceName, "Desk Interface");
    EXPECT_FALSE (recovery.isStandInOpen());
}

TEST (DeviceRecovery, WhenTheDeviceDoesNotComeBackTheDefaultsStandInAndTheUsersSetUpIsKept)
{
    auto options = userSetup();
    options.settings.deviceNames = { "Test Interface", "Desk Interface" };
    EngineTestRig rig (options);
    rig.type->scanForDevices();
    DeviceRecovery recovery (rig.manager);
    chooseDeskInterface (rig);
    const auto users = recovery.getRememberedSetup();

    killDevice (rig, { "Replacement Interface" }, false);
    const auto outcome = reopen (recovery, 600);

    EXPECT_EQ (outcome.kind, DeviceRecovery::Outcome::Kind::openedStandIn);
    EXPECT_TRUE (outcome.text.startsWith ("Audio device reset: ASIO \"Desk Interface\" is not there after ")) << outcome.text;
    EXPECT_TRUE (outcome.text.endsWith (" s of trying; opened ASIO \"Replacement Interface\" in its place meanwhile; press \"Reset audio "
                                        "device\" again once it is back"))
        << outcome.text;
    EXPECT_EQ (rig.log.linesStartingWith (outcome.text).size(), 1) << rig.log.getLines().joinIntoString ("\n");

    auto* device = rig.manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Replacement Interface");
    EXPECT_EQ (device->getActiveInputChannels().toInteger(), 0b1);
    EXPECT_EQ (device->getActiveOutputChannels().toInteger(), 0b1);

    // The stand-in runs, but the set-up to return to is still the user's.
    EXPECT_FALSE (recovery.isCurrentDeviceDead());
    EXPECT_TRUE (recovery.isStandInOpen());
    EXPECT_EQ (recovery.getRememberedType(), "ASIO");
    EXPECT_TRUE (recovery.getRememberedSetup() == users);

    // Once it is back, the next reset returns to it.
    setDeviceNames (rig, { "Replacement Interface", "Desk Interface" });
    EXPECT_EQ (reopen (recovery).kind, DeviceRecovery::Outcome::Kind::reopened);
    expectDeskInterface (rig.manager.getCurrentAudioDevice());
    EXPECT_FALSE (recovery.isStandInOpen());
}

TEST (DeviceRecovery, ASetUpTheUserChoosesWhileTheStandInRunsIsRemembered)
{
    auto options = userSetup();
    options.settings.deviceNames = { "Test Interface", "Desk Interface" };
    EngineTestRig rig (options);
    rig.type->scanForDevices();
    DeviceRecovery recovery (rig.manager);
    chooseDeskInterface (rig);

    killDevice (rig, { "Replacement Interface", "Other Interface" }, false);
    ASSERT_EQ (reopen (recovery, 300).kind, DeviceRecovery::Outcome::Kind::openedStandIn);
    ASSERT_TRUE (recovery.isStandInOpen());

    auto setup = rig.manager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = "Other Interface";
    ASSERT_EQ (rig.manager.setAudioDeviceSetup (setup, true), "");
    pumpMessages (20);

    EXPECT_FALSE (recovery.isStandInOpen());
    EXPECT_EQ (recovery.getRememberedSetup().outputDeviceName, "Other Interface");
}

TEST (DeviceRecovery, ADeviceThatFailsToOpenIsTriedAgainAndAFailureIsSaid)
{
    auto options = userSetup();
    options.settings.deviceNames = { "Test Interface", "Desk Interface" };
    EngineTestRig rig (options);
    rig.type->scanForDevices();
    DeviceRecovery recovery (rig.manager);
    chooseDeskInterface (rig);

    // Listed again, but refusing to open for a while.
    killDevice (rig);
    auto settings = rig.type->getSettings();
    settings.openError = "Device busy";
    rig.type->setSettings (settings);

    const auto opensAt = juce::Time::getMillisecondCounterHiRes() + 800.0;
    auto outcome = reopen (recovery, DeviceRecovery::defaultPatienceMs, [&] {
        if (juce::Time::getMillisecondCounterHiRes() >= opensAt && rig.type->getSettings().openError.isNotEmpty())
        {
            auto s = rig.type->getSettings();
            s.openError = {};
            rig.type->setSettings (s);
        }
    });
    EXPECT_EQ (outcome.kind, DeviceRecovery::Outcome::Kind::reopened) << outcome.text;
    expectDeskInterface (rig.manager.getCurrentAudioDevice());

    // Refusing for good: neither it nor the defaults open, and the reason is told.
    killDevice (rig);
    rig.type->setSettings (settings);
    outcome = reopen (recovery, 300);
    EXPECT_EQ (outcome.kind, DeviceRecovery::Outcome::Kind::nothingOpened);
    EXPECT_TRUE (outcome.text.startsWith ("Audio device reset: ASIO \"Desk Interface\" does not open (Device busy) after ")) << outcome.text;
    EXPECT_TRUE (outcome.text.endsWith ("; the defaults of ASIO did not open either (Device busy)")) << outcome.text;
    EXPECT_EQ (rig.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (recovery.getRememberedSetup().inputDeviceName, "Desk Interface");
}

TEST (DeviceRecovery, WithoutASetUpToReturnToTheDefaultsOpenAtOnce)
{
    EngineTestRig rig;
    rig.manager.closeAudioDevice();
    DeviceRecovery recovery (rig.manager);
    ASSERT_FALSE (recovery.hasRememberedSetup());

    std::optional<DeviceRecovery::Outcome> outcome;
    recovery.startReopening ([&] (const DeviceRecovery::Outcome& o) { outcome = o; });
    ASSERT_TRUE (outcome.has_value()) << "told at once";
    EXPECT_EQ (outcome->kind, DeviceRecovery::Outcome::Kind::openedDefaults);
    EXPECT_EQ (outcome->text, "Audio device reset: opened the defaults, ASIO \"Test Interface\"");
    EXPECT_NE (rig.manager.getCurrentAudioDevice(), nullptr);
}

TEST (DeviceRecovery, ARunningDeviceIsNotDeadAndAStoppedOneIs)
{
    EngineTestRig rig;
    DeviceRecovery recovery (rig.manager);
    EXPECT_FALSE (recovery.isCurrentDeviceDead());

    rig.manager.closeAudioDevice();
    EXPECT_TRUE (recovery.isCurrentDeviceDead());
}
