#include "measurement/DeviceRecovery.h"

#include "measurement/MeasurementLog.h"

DeviceRecovery::DeviceRecovery (juce::AudioDeviceManager& dm) : deviceManager (dm)
{
    // From here on, each set-up the manager reports open becomes the one to return to; the call
    // below takes the one already open.
    deviceManager.addChangeListener (this);
    rememberCurrentSetup();
}

DeviceRecovery::~DeviceRecovery()
{
    // A pending timer tick would otherwise call attempt() on an object that is gone.
    stopTimer();
    deviceManager.removeChangeListener (this);
}

bool DeviceRecovery::isCurrentDeviceDead() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device == nullptr || ! device->isOpen() || ! device->isPlaying();
}

bool DeviceRecovery::isStandInOpen() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return standInOpen && device != nullptr && device->isOpen() && deviceManager.getCurrentAudioDeviceType() == standInType
        && deviceManager.getAudioDeviceSetup() == standIn;
}

void DeviceRecovery::rememberCurrentSetup()
{
    auto* device = deviceManager.getCurrentAudioDevice();

    // With no open device, the set-up remembered before stays as it is.
    if (device == nullptr || ! device->isOpen())
        return;

    const auto currentType = deviceManager.getCurrentAudioDeviceType();
    const auto current = deviceManager.getAudioDeviceSetup();

    // The defaults that stand in for the user's set-up are not what the user chose; anything
    // else that opens is.
    if (standInOpen && currentType == standInType && current == standIn)
        return;

    standInOpen = false;
    typeName = currentType;
    setup = current;
    remembered = true;
}

void DeviceRecovery::rescanDeviceTypes()
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        type->scanForDevices();
}

juce::AudioIODeviceType* DeviceRecovery::findType (const juce::String& name) const
{
    for (auto* t : deviceManager.getAvailableDeviceTypes())
        if (t->getTypeName() == name)
            return t;

    return nullptr;
}

juce::String DeviceRecovery::describeRemembered() const
{
    const auto& in = setup.inputDeviceName;
    const auto& out = setup.outputDeviceName;
    // Example: type ALSA with "hw:1" for both gives ALSA "hw:1"; different devices give ALSA "Out"
    // / "In"; an empty name on one side shows only the other.
    return typeName + " \"" + (in == out || in.isEmpty() ? out : out.isEmpty() ? in
                                                                               : out + "\" / \"" + in)
         + "\"";
}

//==============================================================================
void DeviceRecovery::startReopening (std::function<void (const Outcome&)> done, int patienceMs)
{
    // A reopening under way is dropped here: its timer stops and its callback is overwritten
    // without being told.
    stopTimer();
    onDone = std::move (done);
    reopeningStartMs = juce::Time::getMillisecondCounterHiRes();
    // A negative patience becomes 0, so the first failed attempt goes straight to the defaults.
    reopeningPatienceMs = juce::jmax (0, patienceMs);
    lastReason = {};

    if (! remembered || (setup.inputDeviceName.isEmpty() && setup.outputDeviceName.isEmpty()))
    {
        finish (openDefaults ({}));
        return;
    }

    if (findType (typeName) == nullptr)
    {
        finish (openDefaults ("the device type \"" + typeName + "\" is not available"));
        return;
    }

    attempt();
}

void DeviceRecovery::timerCallback() { attempt(); }

void DeviceRecovery::attempt()
{
    lastReason = tryRememberedSetup();
    const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - reopeningStartMs;

    if (lastReason.isEmpty())
    {
        Outcome outcome { Outcome::Kind::reopened, "Audio device reset: reopened " + describeRemembered() };
        // The wait is mentioned only when at least one retry was needed.
        if (waitedMs >= retryPeriodMs)
            outcome.text << " (it was there after " << juce::String (waitedMs / 1000.0, 1) << " s)";
        finish (std::move (outcome));
        return;
    }

    // With the default 8000 ms and a 250 ms period this is roughly 33 attempts before the defaults
    // are opened.
    if (waitedMs >= reopeningPatienceMs)
    {
        finish (openDefaults (describeRemembered() + " " + lastReason + " after " + juce::String (waitedMs / 1000.0, 1)
                              + " s of trying"));
        return;
    }

    // A server that was just started lists its ports a moment later.
    if (! isTimerRunning())
        startTimer (retryPeriodMs);
}

juce::String DeviceRecovery::tryRememberedSetup()
{
    // The dead device must go before the type's lists are read again: some types can't
    // scan while one of their devices holds the server connection.
    deviceManager.closeAudioDevice();
    rescanDeviceTypes();

    auto* type = findType (typeName);
    if (type == nullptr)
        return "is not available";

    // An empty name means the set-up does not use that direction, so it counts as listed.
    const auto listed = [&] (const juce::String& name, bool input) { return name.isEmpty() || type->getDeviceNames (input).contains (name); };

    if (! listed (setup.inputDeviceName, true) || ! listed (setup.outputDeviceName, false))
        return "is not there";

    // Changing the type opens its last devices; nothing but the user's set-up may stay open.
    if (deviceManager.getCurrentAudioDeviceType() != typeName)
        deviceManager.setCurrentAudioDeviceType (typeName, true);

    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    auto* device = deviceManager.getCurrentAudioDevice();

    if (error.isEmpty() && device != nullptr && device->isOpen())
        return {};

    // A failed attempt leaves no device half open before the next try or the fallback.
    deviceManager.closeAudioDevice();
    return "does not open (" + (error.isNotEmpty() ? error : juce::String ("no device")) + ")";
}

DeviceRecovery::Outcome DeviceRecovery::openDefaults (const juce::String& whyNotTheUsers)
{
    const auto standsIn = whyNotTheUsers.isNotEmpty();
    const auto prefix = "Audio device reset: " + (standsIn ? whyNotTheUsers + "; " : juce::String());

    deviceManager.closeAudioDevice();
    rescanDeviceTypes();

    auto* type = findType (remembered ? typeName : deviceManager.getCurrentAudioDeviceType());
    juce::String error;

    if (type == nullptr)
    {
        // With the type gone, the manager picks its own defaults: one input and one output
        // channel.
        error = deviceManager.initialiseWithDefaultDevices (1, 1);
    }
    else
    {
        if (deviceManager.getCurrentAudioDeviceType() != type->getTypeName())
            deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);

        juce::AudioDeviceManager::AudioDeviceSetup defaults;
        const auto inputs = type->getDeviceNames (true);
        const auto outputs = type->getDeviceNames (false);
        // A default index of -1 falls back to the first listed name; an empty list yields an empty
        // name, caught below.
        defaults.inputDeviceName = inputs[juce::jmax (0, type->getDefaultDeviceIndex (true))];
        defaults.outputDeviceName = outputs[juce::jmax (0, type->getDefaultDeviceIndex (false))];
        defaults.useDefaultInputChannels = false;
        defaults.useDefaultOutputChannels = false;
        // Only the first channel in each direction is enabled.
        defaults.inputChannels.setBit (0);
        defaults.outputChannels.setBit (0);

        error = defaults.inputDeviceName.isEmpty() && defaults.outputDeviceName.isEmpty()
                  ? juce::String ("the type lists no device")
                  : deviceManager.setAudioDeviceSetup (defaults, true);
    }

    auto* device = deviceManager.getCurrentAudioDevice();
    const auto typeText = deviceManager.getCurrentAudioDeviceType();

    if (error.isNotEmpty() || device == nullptr || ! device->isOpen())
    {
        deviceManager.closeAudioDevice();
        return { Outcome::Kind::nothingOpened, prefix + "the defaults of " + typeText + " did not open either ("
                                                   + (error.isNotEmpty() ? error : juce::String ("no device")) + ")" };
    }

    const auto opened = typeText + " \"" + device->getName() + "\"";

    if (! standsIn)
        return { Outcome::Kind::openedDefaults, prefix + "opened the defaults, " + opened };

    // The user's set-up stays the one to return to.
    standInOpen = remembered;
    standInType = typeText;
    standIn = deviceManager.getAudioDeviceSetup();
    return { Outcome::Kind::openedStandIn, prefix + "opened " + opened + " in its place meanwhile; press \"Reset audio device\" "
                                               + "again once it is back" };
}

void DeviceRecovery::finish (Outcome outcome)
{
    stopTimer();
    MeasurementLog::writeUnprefixed (outcome.text);

    // onDone is moved out and cleared before the call, so a callback that starts a new reopening
    // keeps its own onDone.
    auto done = std::move (onDone);
    onDone = nullptr;

    if (done != nullptr)
        done (outcome);
}
