/*
 * Tests the main tab's "Next sample rate", "Next buffer size" and "Reset audio device" actions
 * against a test device type. The pure index helpers are checked first with fixed lists. Then each
 * fixture test follows the same order: register a device type with chosen settings, open a device,
 * often rebuild the selector, call the tab's action, and read back the open device's rate, size,
 * name or channels. The reset tests also use DeadDevice to make the open device vanish and return,
 * and pump the message loop while the reset waits for it.
 */
#include "MainPageTestEnvironment.h"

// "Next sample rate", "Next buffer size" and "Reset audio device" on the stand-in driver.
namespace
{
// Both helpers dereference the current device without a check, so call them only while a device is
// open.
class MainTabDeviceButtons : public MainTabTestEnvironment
{
protected:
    double currentSampleRate() { return deviceManager().getCurrentAudioDevice()->getCurrentSampleRate(); }
    int currentBufferSize() { return deviceManager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(); }
};

// Here expectedIndex is the index of the rate after the current one, or -1 when the current rate
// has no match; name becomes the test's suffix through the generator lambda below.
struct StepCase
{
    const char* name;
    std::vector<double> rates;
    double current;
    int expectedIndex;
};

class NextSampleRateIndex : public testing::TestWithParam<StepCase>
{
};

TEST_P (NextSampleRateIndex, followsTheListAndWraps)
{
    const auto& c = GetParam();
    juce::Array<double> rates;
    for (auto r : c.rates)
        rates.add (r);

    EXPECT_EQ (MainTab::nextSampleRateIndex (rates, c.current), c.expectedIndex);
}

// The cases show how a rate is matched. 48000.3 and 47999.6 count as 48000 and step to index 2,
// but 48000.6 matches nothing and gives -1. With 48000 listed twice, the later copy wins, so the
// result is 3. The last rate wraps to 0, and an empty list gives -1.
INSTANTIATE_TEST_SUITE_P (
    Cases, NextSampleRateIndex,
    testing::Values (
        StepCase { "exact", { 44100, 48000, 96000 }, 48000.0, 2 },
        StepCase { "driverReportsAFraction", { 44100, 48000, 96000 }, 48000.3, 2 },
        StepCase { "justBelow", { 44100, 48000, 96000 }, 47999.6, 2 },
        StepCase { "wrapsToFirst", { 44100, 48000, 96000 }, 96000.0, 0 },
        StepCase { "unlisted", { 44100, 48000, 96000 }, 88200.0, -1 },
        StepCase { "halfAHertzOffIsAnotherRate", { 44100, 48000, 96000 }, 48000.6, -1 },
        StepCase { "lastOfDuplicates", { 44100, 48000, 48000, 96000 }, 48000.0, 3 },
        StepCase { "emptyList", {}, 48000.0, -1 }),
    [] (const testing::TestParamInfo<StepCase>& paramInfo) { return std::string (paramInfo.param.name); });

// Sizes match only exactly. 100 lies between 64 and 128 but gives -1 rather than a neighbour.
TEST (NextBufferSizeIndex, exactComparisonAndWrap)
{
    const juce::Array<int> sizes { 64, 128, 256 };
    EXPECT_EQ (MainTab::nextBufferSizeIndex (sizes, 64), 1);
    EXPECT_EQ (MainTab::nextBufferSizeIndex (sizes, 256), 0);
    EXPECT_EQ (MainTab::nextBufferSizeIndex (sizes, 100), -1);
    EXPECT_EQ (MainTab::nextBufferSizeIndex ({}, 64), -1);
}

// From 48000 the first step goes to 96000. The second wraps to 44100 and keeps the buffer size at
// 256. The tab must neither stay blocked nor leave the button disabled after a step.
TEST_F (MainTabDeviceButtons, nextSampleRateStepsThroughTheDeviceListAndWraps)
{
    TestDeviceSettings settings;
    settings.sampleRates = { 44100.0, 48000.0, 96000.0 };
    addTestDeviceType (settings);
    openTestDevice (48000.0, 256);
    tab->rebuildDeviceSelector();

    tab->selectNextSampleRate();
    EXPECT_EQ (currentSampleRate(), 96000.0);
    EXPECT_FALSE (tab->isBlocked());
    EXPECT_TRUE (tab->getNextSampleRateButton().isEnabled());

    tab->selectNextSampleRate();
    EXPECT_EQ (currentSampleRate(), 44100.0);
    EXPECT_EQ (currentBufferSize(), 256);
}

// The device opens at 48000.3 while the list still has that rate. The list then changes to a whole
// 48000, so the step only reaches 96000 if 48000.3 is matched to 48000.
TEST_F (MainTabDeviceButtons, nextSampleRateCountsAFractionalDriverRateAsItsWholeHertz)
{
    TestDeviceSettings settings;
    settings.sampleRates = { 44100.0, 48000.3, 96000.0 };
    addTestDeviceType (settings);
    openTestDevice (48000.3, 256);
    ASSERT_EQ (currentSampleRate(), 48000.3);

    settings.sampleRates = { 44100.0, 48000.0, 96000.0 };
    deviceType->setSettings (settings);

    tab->selectNextSampleRate();
    EXPECT_EQ (currentSampleRate(), 96000.0);
}

// The current rate is dropped from the list. The step must leave the very same device object open
// at its old rate, and the page must stay usable.
TEST_F (MainTabDeviceButtons, nextSampleRateWithAnUnlistedRateChangesNothing)
{
    addTestDeviceType();
    openTestDevice (48000.0, 256);
    auto* device = deviceManager().getCurrentAudioDevice();

    auto settings = deviceType->getSettings();
    settings.sampleRates = { 44100.0, 96000.0 };
    deviceType->setSettings (settings);

    tab->rebuildDeviceSelector();
    tab->selectNextSampleRate();
    EXPECT_EQ (deviceManager().getCurrentAudioDevice(), device);
    EXPECT_EQ (currentSampleRate(), 48000.0);
    EXPECT_FALSE (tab->isBlocked());
    EXPECT_TRUE (tab->getMeasureButton().isEnabled());
}

// 256 is the last size, so the first step wraps to 64 and the next goes to 128; the sample rate is
// untouched.
TEST_F (MainTabDeviceButtons, nextBufferSizeStepsAndWraps)
{
    TestDeviceSettings settings;
    settings.bufferSizes = { 64, 128, 256 };
    addTestDeviceType (settings);
    openTestDevice (48000.0, 256);

    tab->selectNextBufferSize();
    EXPECT_EQ (currentBufferSize(), 64);
    tab->selectNextBufferSize();
    EXPECT_EQ (currentBufferSize(), 128);
    EXPECT_EQ (currentSampleRate(), 48000.0);
}

// The device opens at 100, which is then removed from the list, so the size has no match and must
// stay at 100.
TEST_F (MainTabDeviceButtons, nextBufferSizeWithAnUnlistedSizeChangesNothing)
{
    TestDeviceSettings settings;
    settings.bufferSizes = { 64, 100, 128, 256 };
    addTestDeviceType (settings);
    openTestDevice (48000.0, 100);
    ASSERT_EQ (currentBufferSize(), 100);

    settings.bufferSizes = { 64, 128, 256 };
    deviceType->setSettings (settings);

    tab->selectNextBufferSize();
    EXPECT_EQ (currentBufferSize(), 100);
}

// With no device open, each step raises exactly one alert. Dismissing it before the next step
// keeps countAlerts at 1 for each. The test waits on the message loop until the alert is found.
TEST_F (MainTabDeviceButtons, stepButtonsWithoutDeviceShowTheNoDeviceAlert)
{
    addTestDeviceType();
    tab->rebuildDeviceSelector();
    ASSERT_EQ (deviceManager().getCurrentAudioDevice(), nullptr);

    tab->selectNextSampleRate();
    ASSERT_TRUE (pumpMessagesUntil ([] { return findAlert ("Quorvane") != nullptr; }, 2000));
    EXPECT_EQ (countAlerts(), 1);
    dismissAlerts();

    tab->selectNextBufferSize();
    ASSERT_TRUE (pumpMessagesUntil ([] { return findAlert ("Quorvane") != nullptr; }, 2000));
    EXPECT_EQ (countAlerts(), 1);
    dismissAlerts();

    // The alert is all that happens: no device was opened and the page was not blocked.
    EXPECT_EQ (deviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (tab->isBlocked());
    EXPECT_TRUE (tab->getNextSampleRateButton().isEnabled());
}

// The device opens on the second interface at 96000/64 with only channel 1 in each direction.
// Reset must switch to the first listed device and set input 0 explicitly rather than use the
// default input channels.
TEST_F (MainTabDeviceButtons, resetAudioDeviceOpensTheDefaultsWithTheFirstInput)
{
    TestDeviceSettings settings;
    settings.deviceNames = { "First Interface", "Second Interface" };
    addTestDeviceType (settings);
    openTestDevice (96000.0, 64, 0b10, 0b10, "Second Interface");

    tab->resetAudioDevice();

    auto* device = deviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "First Interface");
    EXPECT_EQ (deviceManager().getCurrentAudioDeviceType(), "ASIO");

    const auto setup = deviceManager().getAudioDeviceSetup();
    EXPECT_TRUE (setup.inputChannels[0]);
    EXPECT_FALSE (setup.useDefaultInputChannels);
    EXPECT_TRUE (device->getActiveInputChannels()[0]);
    EXPECT_GE (device->getActiveOutputChannels().countNumberOfSetBits(), 1);
}

// Reset also works from nothing. It opens a device and shows no alert.
TEST_F (MainTabDeviceButtons, resetAudioDeviceWorksWithoutADevice)
{
    addTestDeviceType();
    ASSERT_EQ (deviceManager().getCurrentAudioDevice(), nullptr);

    tab->resetAudioDevice();
    EXPECT_NE (deviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (countAlerts(), 0);
}
} // namespace

namespace
{
/** The user's device, closed as a dying server leaves it, and missing from the type's list
    until `comeBack` is called. */
struct DeadDevice
{
    // Needs a device already open on the type. It saves the full name list, closes the device, and
    // rescans with only "Built-in Output", so the user's device cannot be found.
    explicit DeadDevice (TestAudioDeviceType& t) : type (t)
    {
        auto settings = type.getSettings();
        names = settings.deviceNames;
        type.getOpenDevice()->close();
        settings.deviceNames = { "Built-in Output" };
        type.setSettings (settings);
        type.scanForDevices();
    }

    // Restores the saved names without rescanning. Because the type's lists need scanning, the
    // names reappear only when someone scans again.
    void comeBack()
    {
        auto settings = type.getSettings();
        settings.deviceNames = names;
        type.setSettings (settings);
    }

    TestAudioDeviceType& type;
    juce::StringArray names;
};

// listsNeedScanning makes name changes take effect only after scanForDevices, which is why each
// test scans right after adding the type.
TestDeviceSettings serverTypeSettings()
{
    TestDeviceSettings settings;
    settings.deviceNames = { "Built-in Output", "Desk Interface" };
    settings.listsNeedScanning = true;
    return settings;
}
} // namespace

// The reset button stays disabled while a reset is pending. The device returns after 600 pumps,
// and reset then reopens it at its old rate with no alert.
TEST_F (MainTabDeviceButtons, resetWaitsForTheUsersDeviceAndSaysNothingWhenItComesBack)
{
    auto* type = addTestDeviceType (serverTypeSettings());
    type->scanForDevices();
    openTestDevice (96000.0, 64, 0b1, 0b1, "Desk Interface");
    pumpMessages (20);

    DeadDevice dead (*type);
    tab->resetAudioDevice();
    EXPECT_FALSE (tab->getResetDeviceButton().isEnabled()) << "one reset at a time";
    pumpMessages (600);
    dead.comeBack();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return tab->getResetDeviceButton().isEnabled(); }, 10000));
    auto* device = deviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Desk Interface");
    EXPECT_EQ (device->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (countAlerts(), 0);
}

// If the device stays gone longer than DeviceRecovery::defaultPatienceMs, reset opens "Built-in
// Output" in its place and says so in one alert. A later reset, once the device is back, restores
// it with its rate and buffer size.
TEST_F (MainTabDeviceButtons, resetSaysWhatStandsInWhenTheUsersDeviceDoesNotComeBackAndReturnsToItLater)
{
    auto* type = addTestDeviceType (serverTypeSettings());
    type->scanForDevices();
    openTestDevice (96000.0, 64, 0b1, 0b1, "Desk Interface");
    pumpMessages (20);

    DeadDevice dead (*type);
    tab->resetAudioDevice();
    // The wait is the recovery patience plus ten seconds, so the alert has time to arrive.
    ASSERT_TRUE (pumpMessagesUntil ([] { return findAlert (MainTab::resetAlertTitle) != nullptr; }, DeviceRecovery::defaultPatienceMs + 10000));

    auto* alert = findAlert (MainTab::resetAlertTitle);
    // The alert's accessible description is its title and message.
    const auto message = alert->getDescription().fromFirstOccurrenceOf (juce::String (MainTab::resetAlertTitle) + ". ", false, false);
    EXPECT_TRUE (message.startsWith ("ASIO \"Desk Interface\" is not there after ")) << message;
    EXPECT_TRUE (message.endsWith ("opened ASIO \"Built-in Output\" in its place meanwhile; press \"Reset audio device\" again once it is back."))
        << message;
    dismissAlerts();
    EXPECT_TRUE (tab->getResetDeviceButton().isEnabled());
    EXPECT_EQ (deviceManager().getCurrentAudioDevice()->getName(), "Built-in Output");

    // The stand-in runs; Reset returns to the user's device once it is back.
    dead.comeBack();
    tab->resetAudioDevice();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tab->getResetDeviceButton().isEnabled(); }, 10000));
    auto* device = deviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Desk Interface");
    EXPECT_EQ (device->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 64);
    EXPECT_EQ (countAlerts(), 0);
}
