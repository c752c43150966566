// After a device died (its audio server killed, its interface unplugged) and came back,
// "Reset audio device" reopens it as the user had it; when it is gone for good, the type's
// default devices. The stand-in type keeps its device list from its last scan, as a type
// that asks an audio server does.
#include "EngineTestRig.h"

#include "measurement/DeviceRecovery.h"

#include <gtest/gtest.h>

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
    list scanned again while it is away. */
void killDevice (EngineTestRig& rig, juce::StringArray namesWhileAway = {})
{
    auto settings = rig.type->getSettings();
    const auto names = settings.deviceNames;
    rig.type->getOpenDevice()->close();
    settings.deviceNames = namesWhileAway;
    rig.type->setSettings (settings);
    rig.type->scanForDevices();
    pumpMessages (20);
    settings.deviceNames = names;
    rig.type->setSettings (settings);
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

    EXPECT_EQ (recovery.reopen(), "");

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

TEST (DeviceRecovery, OpensTheTypesDefaultsWhenTheDeviceIsGoneForGood)
{
    auto options = userSetup();
    EngineTestRig rig (options);
    rig.type->scanForDevices();
    DeviceRecovery recovery (rig.manager);
    pumpMessages (20);
    ASSERT_EQ (recovery.getRememberedSetup().outputDeviceName, "Desk Interface");

    auto settings = rig.type->getSettings();
    rig.type->getOpenDevice()->close();
    settings.deviceNames = { "Replacement Interface" };
    rig.type->setSettings (settings);
    ASSERT_TRUE (recovery.isCurrentDeviceDead());

    EXPECT_EQ (recovery.reopen(), "");

    auto* device = rig.manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (device->getName(), "Replacement Interface");
    EXPECT_EQ (device->getActiveInputChannels().toInteger(), 0b1);
    EXPECT_EQ (device->getActiveOutputChannels().toInteger(), 0b1);
    EXPECT_EQ (rig.log.linesStartingWith ("Audio device reset: the last device (\"Desk Interface\" / \"Desk Interface\") is gone, "
                                          "opening the defaults of ASIO")
                   .size(),
               1)
        << rig.log.getLines().joinIntoString ("\n");
}

TEST (DeviceRecovery, ARunningDeviceIsNotDeadAndAStoppedOneIs)
{
    EngineTestRig rig;
    DeviceRecovery recovery (rig.manager);
    EXPECT_FALSE (recovery.isCurrentDeviceDead());

    rig.manager.closeAudioDevice();
    EXPECT_TRUE (recovery.isCurrentDeviceDead());
}
