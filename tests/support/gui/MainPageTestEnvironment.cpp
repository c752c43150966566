#include "MainPageTestEnvironment.h"

MainPageTestEnvironment::MainPageTestEnvironment() = default;

MainPageTestEnvironment::~MainPageTestEnvironment()
{
    // Alerts and the device are closed while the services that own them still exist, and the
    // global scale is reset so that one test's zoom does not reach the next.
    dismissAlerts();
    deviceManager().closeAudioDevice();
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

TestAudioDeviceType* MainPageTestEnvironment::addTestDeviceType (TestDeviceSettings settings, const juce::String& typeName)
{
    deviceType = TestAudioDeviceType::addTo (deviceManager(), typeName, std::move (settings));
    return deviceType;
}

void MainPageTestEnvironment::openTestDevice (double sampleRate, int bufferSize, int inputChannelBits, int outputChannelBits,
                                              const juce::String& deviceName)
{
    if (deviceType == nullptr)
        addTestDeviceType();

    auto& manager = deviceManager();
    manager.setCurrentAudioDeviceType (deviceType->getTypeName(), true);

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    // Without a name the type's first listed device is used; an empty list gives an empty name,
    // since StringArray returns an empty string out of range.
    setup.outputDeviceName = setup.inputDeviceName = deviceName.isNotEmpty() ? deviceName : deviceType->getDeviceNames()[0];
    setup.sampleRate = sampleRate;
    setup.bufferSize = bufferSize;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    // Channels are bit masks: the default 1 selects channel 0 only, and 3 would select channels 0
    // and 1.
    setup.inputChannels = juce::BigInteger (inputChannelBits);
    setup.outputChannels = juce::BigInteger (outputChannelBits);

    const auto error = manager.setAudioDeviceSetup (setup, true);
    // An ASSERT here ends only this helper, not the calling test.
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
}

juce::AlertWindow* MainPageTestEnvironment::findAlert (const juce::String& title)
{
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (alert->getName() == title)
                return alert;

    return nullptr;
}

int MainPageTestEnvironment::countAlerts()
{
    int count = 0;

    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
            ++count;

    return count;
}

void MainPageTestEnvironment::dismissAlerts()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpMessagesUntil ([] { return countAlerts() == 0; }, 2000);
}

void MainPageTestEnvironment::deliver (const RtlResult& result, std::shared_ptr<const CorrelationTrace> trace)
{
    app().getSession().measurementFinished (result, std::move (trace));
}

void MainTabTestEnvironment::SetUp()
{
    tab = std::make_unique<MainTab> (app().sweepTester, app().deviceManager, app().deviceRecovery, app().getSession());
    tab->setVisible (true);
}

void MainTabTestEnvironment::TearDown()
{
    tab.reset();
}
