#pragma once

#include "TestAudioDevice.h"

/** A stand-in audio device type for tests, for the driver types this machine doesn't have
    ("ASIO", "Windows Audio", "DirectSound", "CoreAudio", ...).

    Its devices run their own audio thread like a driver, feed the inputs from a configurable
    loop-back (delay, gain, polarity, noise, which inputs receive it), report the latencies,
    xrun count and bit depth they are given, can take a while to open, and can deliver stop,
    restart (about-to-start) and error notifications from a driver thread.

    Usage:

        juce::AudioDeviceManager manager;
        TestDeviceSettings settings;
        settings.deviceNames = { "Koord Flex 8" };
        settings.inputLatencySamples = 150;
        settings.outputLatencySamples = 150;
        settings.speed = 4.0;                                   // four times real time
        auto* asio = TestAudioDeviceType::addTo (manager, "ASIO", settings);

        // Once a type has been added the manager no longer adds ALSA and JACK itself.
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = setup.inputDeviceName = "Koord Flex 8";
        setup.sampleRate = 48000.0;
        setup.bufferSize = 256;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        manager.setCurrentAudioDeviceType ("ASIO", true);
        manager.setAudioDeviceSetup (setup, true);

        TestLoopback loop;
        loop.enabled = true;
        loop.delaySamples = 300;                                // what the measurement must find
        asio->setLoopback (loop);

        asio->setXRunCount (3);                                 // any thread, any time
        asio->getOpenDevice()->injectStop();                    // delivered on the driver thread

    The manager owns the type; keep the returned pointer only while the manager lives.
*/
class TestAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit TestAudioDeviceType (const juce::String& name, TestDeviceSettings settings = {});
    ~TestAudioDeviceType() override;

    /** Creates a type, adds it to the manager and returns it. */
    static TestAudioDeviceType* addTo (juce::AudioDeviceManager& manager, const juce::String& typeName,
                                       TestDeviceSettings settings = {});

    /** Settings for devices opened from now on (the latencies, xrun count, open delay and
        speed also apply at once to an open device). Announces the device list as changed. */
    void setSettings (const TestDeviceSettings& newSettings);
    TestDeviceSettings getSettings() const;

    /** Changes the device list and tells the type's listeners (the device manager). */
    void setDeviceNames (const juce::StringArray& names);

    // Live values, any thread.
    void setLoopback (const TestLoopback& newLoopback);
    void setReportedLatencies (int inputSamples, int outputSamples);
    void setXRunCount (int count);
    void addXRuns (int count);
    void setOpenDelay (int milliseconds);

    /** Unconnected, every device of the type reports no active channels (the names stay), as a
        JACK device does until the server has connected its ports. */
    void setChannelsConnected (bool connected);
    void setSpeed (double speed);

    /** The most recently created device that still exists, or nullptr. Message thread. */
    TestAudioDevice* getOpenDevice() const;

    /** Injection into getOpenDevice(); false when there is none or it has no callback. */
    bool injectStop (TestAudioDevice::From from = TestAudioDevice::From::driverThread);
    bool injectRestart (TestAudioDevice::From from = TestAudioDevice::From::driverThread);
    bool injectError (const juce::String& message, TestAudioDevice::From from = TestAudioDevice::From::driverThread);
    bool injectSettingsChange (int newBufferSize, double newSampleRate, bool restart);

    // juce::AudioIODeviceType
    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    std::shared_ptr<TestDeviceState> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestAudioDeviceType)
};
