/*
 * Exposes test devices to a juce::AudioDeviceManager, all sharing one TestDeviceState. Setters
 * write that state under its lock or through its atomics; devices read it when opening and on
 * every block. Injections go to the newest live device. Only settings and device-name changes
 * notify device-change listeners.
 */
#include "TestAudioDeviceType.h"

TestAudioDeviceType::TestAudioDeviceType (const juce::String& name, TestDeviceSettings settings)
    : juce::AudioIODeviceType (name),
      state (std::make_shared<TestDeviceState> (name, std::move (settings)))
{
}

TestAudioDeviceType::~TestAudioDeviceType() = default;

TestAudioDeviceType* TestAudioDeviceType::addTo (juce::AudioDeviceManager& manager, const juce::String& typeName,
                                                 TestDeviceSettings settings)
{
    auto type = std::make_unique<TestAudioDeviceType> (typeName, std::move (settings));
    auto* raw = type.get();
    // The manager takes ownership; the returned pointer is usable only while the manager keeps the
    // type.
    manager.addAudioDeviceType (std::move (type));
    return raw;
}

void TestAudioDeviceType::setSettings (const TestDeviceSettings& newSettings)
{
    {
        const juce::ScopedLock sl (state->settingsLock);
        state->settings = newSettings;
    }
    // Updated after the lock is released; a running device sees new latencies at once, but rates,
    // buffer size, channel counts and the open error only at its next open().
    state->inputLatency = newSettings.inputLatencySamples;
    state->outputLatency = newSettings.outputLatencySamples;
    state->xruns = newSettings.xrunCount;
    state->openDelay = newSettings.openDelayMilliseconds;
    state->speed = newSettings.speed;
    callDeviceChangeListeners();
}

TestDeviceSettings TestAudioDeviceType::getSettings() const
{
    const juce::ScopedLock sl (state->settingsLock);
    return state->settings;
}

void TestAudioDeviceType::setDeviceNames (const juce::StringArray& names)
{
    {
        const juce::ScopedLock sl (state->settingsLock);
        state->settings.deviceNames = names;
    }
    callDeviceChangeListeners();
}

void TestAudioDeviceType::setLoopback (const TestLoopback& newLoopback)
{
    {
        const juce::ScopedLock sl (state->settingsLock);
        state->loopback = newLoopback;
    }
    // Bumping the version after the copy is what a running device polls each block; it then
    // rebuilds its loop snapshot.
    ++state->loopbackVersion;
}

void TestAudioDeviceType::setReportedLatencies (int inputSamples, int outputSamples)
{
    state->inputLatency = inputSamples;
    state->outputLatency = outputSamples;
}

void TestAudioDeviceType::setXRunCount (int count) { state->xruns = count; }
void TestAudioDeviceType::addXRuns (int count) { state->xruns += count; }
void TestAudioDeviceType::setOpenDelay (int milliseconds) { state->openDelay = milliseconds; }

void TestAudioDeviceType::setChannelsConnected (bool connected) { state->channelsConnected = connected; }
void TestAudioDeviceType::setSpeed (double speed) { state->speed = speed; }

TestAudioDevice* TestAudioDeviceType::getOpenDevice() const
{
    const juce::ScopedLock sl (state->devicesLock);
    // Returns the device constructed last and not yet destroyed, open or not; with none, it
    // returns null and every inject returns false.
    return state->liveDevices.getLast();
}

bool TestAudioDeviceType::injectStop (TestAudioDevice::From from)
{
    auto* device = getOpenDevice();
    return device != nullptr && device->injectStop (from);
}

bool TestAudioDeviceType::injectSettingsChange (int newBufferSize, double newSampleRate, bool restart)
{
    auto* device = getOpenDevice();
    return device != nullptr && device->injectSettingsChange (newBufferSize, newSampleRate, restart);
}

bool TestAudioDeviceType::injectRestart (TestAudioDevice::From from)
{
    auto* device = getOpenDevice();
    return device != nullptr && device->injectRestart (from);
}

bool TestAudioDeviceType::injectError (const juce::String& message, TestAudioDevice::From from)
{
    auto* device = getOpenDevice();
    return device != nullptr && device->injectError (message, from);
}

void TestAudioDeviceType::scanForDevices()
{
    const juce::ScopedLock sl (state->settingsLock);
    // getDeviceNames returns this snapshot when listsNeedScanning is set, so later name changes
    // stay hidden until the next scan.
    state->scannedDeviceNames = state->settings.deviceNames;
}

juce::StringArray TestAudioDeviceType::getDeviceNames (bool) const
{
    const juce::ScopedLock sl (state->settingsLock);
    return state->settings.listsNeedScanning ? state->scannedDeviceNames : state->settings.deviceNames;
}

int TestAudioDeviceType::getDefaultDeviceIndex (bool) const
{
    const juce::ScopedLock sl (state->settingsLock);
    // Clamped into the list: for example, three names and a default of 7 give 2; no names give -1.
    return state->settings.deviceNames.isEmpty() ? -1 : juce::jlimit (0, state->settings.deviceNames.size() - 1, state->settings.defaultDeviceIndex);
}

int TestAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    if (device == nullptr)
        return -1;

    const juce::ScopedLock sl (state->settingsLock);
    // Looked up by name, so a device whose name was removed from the list gets -1.
    return state->settings.deviceNames.indexOf (device->getName());
}

bool TestAudioDeviceType::hasSeparateInputsAndOutputs() const
{
    const juce::ScopedLock sl (state->settingsLock);
    return state->settings.separateInputsAndOutputs;
}

juce::AudioIODevice* TestAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                        const juce::String& inputDeviceName)
{
    // The output name wins; the input name is used only when the output name is empty, and an
    // unknown name gives no device.
    const auto name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;

    {
        const juce::ScopedLock sl (state->settingsLock);
        if (! state->settings.deviceNames.contains (name))
            return nullptr;
    }

    // The caller owns the new device, which registers itself in the shared list and reads the same
    // state this type writes.
    return new TestAudioDevice (name, state);
}
