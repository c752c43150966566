#include "app/InitialDeviceOpener.h"

namespace
{
bool hasActiveChannels (juce::AudioIODevice& device)
{
    return device.getActiveInputChannels().countNumberOfSetBits() > 0 && device.getActiveOutputChannels().countNumberOfSetBits() > 0;
}

/** What went wrong with the current type's default devices, in the driver's words. */
juce::String failureOfCurrentType (juce::AudioDeviceManager& deviceManager, const juce::String& openError)
{
    auto setup = deviceManager.getAudioDeviceSetup();

    // A device that failed to open leaves no names in the set-up: the type's defaults were tried.
    if (auto* type = findDeviceType (deviceManager, deviceManager.getCurrentAudioDeviceType()))
    {
        const auto defaultName = [type] (bool input) { return type->getDeviceNames (input)[type->getDefaultDeviceIndex (input)]; };
        if (setup.outputDeviceName.isEmpty())
            setup.outputDeviceName = defaultName (false);
        if (setup.inputDeviceName.isEmpty())
            setup.inputDeviceName = defaultName (true);
    }

    auto text = deviceManager.getCurrentAudioDeviceType() + " \"" + setup.outputDeviceName + "\"";
    if (setup.inputDeviceName != setup.outputDeviceName)
        text << " / \"" << setup.inputDeviceName << "\"";

    if (auto* device = deviceManager.getCurrentAudioDevice())
        return text + ": opened without " + (device->getActiveInputChannels().isZero() ? "an input" : "an output") + " channel";

    auto error = openError;
    if (error.isEmpty())
        error = deviceManager.setAudioDeviceSetup (setup, false); // the same devices again, for the driver's words
    return text + ": " + (error.isNotEmpty() ? error : juce::String ("did not open"));
}
} // namespace

InitialDeviceOpener::InitialDeviceOpener (juce::AudioDeviceManager& manager, FinishedCallback callback, Patience patienceToUse)
    : deviceManager (manager), onFinished (std::move (callback)), patience (patienceToUse)
{
}

InitialDeviceOpener::InitialDeviceOpener (juce::AudioDeviceManager& manager, FinishedCallback callback)
    : InitialDeviceOpener (manager, std::move (callback), Patience {})
{
}

InitialDeviceOpener::~InitialDeviceOpener()
{
    stopTimer();
}

void InitialDeviceOpener::start()
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (stage == Stage::notStarted);

    deviceManager.getAvailableDeviceTypes();
    stage = Stage::firstChoice;
    openFirstChoice();
}

void InitialDeviceOpener::openFirstChoice()
{
    if (asioNeedsDefaultDeviceFirst (deviceManager))
    {
        deviceManager.initialiseWithDefaultDevices (1, 1);
        return switchType ("ASIO", [this] { waitForChannels(); });
    }

    if (hasAsioDeviceType (deviceManager))
        deviceManager.setCurrentAudioDeviceType ("ASIO", false);

    firstOpenError = deviceManager.initialiseWithDefaultDevices (1, 1);

    // A running JACK server (PipeWire's JACK layer included) measures at once, where the first
    // type may be ALSA with plugin devices whose servers are not there. Switched to after the
    // framework's choice, so that the JACK device opens once, with one channel each way (a
    // device that opens twice in a row may keep its ports unconnected).
    if (! hasAsioDeviceType (deviceManager) && hasRunningJackServer (deviceManager) && deviceManager.getCurrentAudioDeviceType() != "JACK")
    {
        firstOpenError.clear();
        return switchType ("JACK", [this] { waitForChannels(); });
    }

    waitForChannels();
}

void InitialDeviceOpener::switchType (const juce::String& typeName, std::function<void()> then)
{
    // The framework sleeps through the pause itself when a device is open: close it first and
    // pause on the timer, so that the window goes on painting.
    if (deviceManager.getCurrentAudioDevice() != nullptr && deviceManager.getCurrentAudioDeviceType() != typeName)
    {
        deviceManager.closeAudioDevice();
        pendingType = typeName;
        afterPause = std::move (then);
        startTimer (juce::jmax (1, patience.typeSwitchPauseMs));
        return;
    }

    deviceManager.setCurrentAudioDeviceType (typeName, false);
    then();
}

void InitialDeviceOpener::waitForChannels()
{
    opens = 1;
    connectDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) patience.connectTimeoutMs;
    checkChannels();
}

void InitialDeviceOpener::checkChannels()
{
    // A JACK device counts the channels whose ports are connected, and PipeWire's JACK layer makes
    // the connections a moment after the device opens (seconds, on a busy machine): the device
    // learns of them from messages on this thread, so the wait is a timer, not a sleep. On a busy
    // graph the layer now and then never reports a new device's connections: a device that
    // opened with channels and stays without them is opened again, a few times.
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
        return channelsSettled (false);

    if (hasActiveChannels (*device))
        return channelsSettled (true);

    const auto mayStillConnect = ! device->getInputChannelNames().isEmpty() && ! device->getOutputChannelNames().isEmpty();

    if (! mayStillConnect)
        return channelsSettled (false);

    if (juce::Time::getMillisecondCounter() >= connectDeadline)
    {
        if (opens >= patience.opensPerDevice)
            return channelsSettled (false);

        ++opens;
        deviceManager.closeAudioDevice();
        deviceManager.restartLastAudioDevice();
        connectDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) patience.connectTimeoutMs;
    }

    startTimer (patience.pollIntervalMs);
}

void InitialDeviceOpener::timerCallback()
{
    stopTimer();

    if (auto then = std::move (afterPause))
    {
        afterPause = nullptr;
        deviceManager.setCurrentAudioDeviceType (pendingType, false);
        return then();
    }

    checkChannels();
}

void InitialDeviceOpener::channelsSettled (bool measurable)
{
    stopTimer();

    if (measurable)
    {
        outcome.measurable = true;
        return finish();
    }

    if (stage == Stage::firstChoice)
    {
        firstChoice = deviceManager.getCurrentAudioDeviceType();
        if (firstChoice.isNotEmpty())
            outcome.failures.add (failureOfCurrentType (deviceManager, firstOpenError));

        stage = Stage::otherTypes;
        nextTypeIndex = 0;
    }
    else
    {
        outcome.failures.add (failureOfCurrentType (deviceManager, {}));
    }

    tryNextType();
}

void InitialDeviceOpener::tryNextType()
{
    const auto& types = deviceManager.getAvailableDeviceTypes();

    while (nextTypeIndex < types.size())
    {
        auto* type = types[nextTypeIndex++];

        if (type->getTypeName() == firstChoice || ! listsDevices (*type))
            continue;

        return switchType (type->getTypeName(), [this] { waitForChannels(); });
    }

    // Nothing measures: show the first choice, and say why and what to do.
    if (firstChoice.isNotEmpty() && deviceManager.getCurrentAudioDeviceType() != firstChoice)
        return switchType (firstChoice, [this] { giveUp(); });

    giveUp();
}

void InitialDeviceOpener::giveUp()
{
    const auto whatToDo = juce::String ("Connect an audio interface, or start an audio server (JACK, or PipeWire and run "
                                        "Quorvane through its JACK layer: pw-jack quorvane), then press \"Reset audio device\"; "
                                        "or choose another device on the right.");

    if (outcome.failures.isEmpty())
        outcome.problem = "No audio device was found. " + whatToDo;
    else
        outcome.problem = "No audio device opened with an input and an output: " + outcome.failures.joinIntoString ("; ") + ". " + whatToDo;

    finish();
}

void InitialDeviceOpener::finish()
{
    stage = Stage::finished;

    if (onFinished != nullptr)
        onFinished (outcome);
}
