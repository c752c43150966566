#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include "measurement/simulation/SimulatedLoop.h"

#include <atomic>
#include <memory>
#include <vector>

/** What a TestAudioDeviceType offers and how its devices behave. Everything has a sensible
    default, so a test sets only what it is about. */
struct TestDeviceSettings
{
    juce::StringArray deviceNames { "Test Interface" };
    juce::StringArray inputChannelNames { "Input 1", "Input 2" };
    juce::StringArray outputChannelNames { "Output 1", "Output 2" };
    juce::Array<double> sampleRates { 44100.0, 48000.0, 96000.0 };
    juce::Array<int> bufferSizes { 32, 64, 128, 256, 512, 1024 };
    int defaultBufferSize = 256;
    int defaultDeviceIndex = 0;
    bool listsNeedScanning = false; // like a server-based type: getDeviceNames() shows the last scan
    bool separateInputsAndOutputs = false;
    int bitDepth = 24;

    int inputLatencySamples = 0;  // what getInputLatencyInSamples() reports
    int outputLatencySamples = 0; // what getOutputLatencyInSamples() reports
    int xrunCount = 0;            // what getXRunCount() reports (-1: not supported)

    int openDelayMilliseconds = 0; // open() blocks this long, like a slow driver
    juce::String openError;        // when not empty, open() fails with this text

    /** Pace of the driver thread: 1.0 is real time, 4.0 four times as fast. 0 runs the
        blocks back to back without sleeping (keeps a core busy: use sparingly). */
    double speed = 1.0;
};

/** The loop-back cable (or speaker and microphone) between outputs and inputs. */
struct TestLoopback
{
    bool enabled = false;
    int delaySamples = 0; // round trip as the application sees it (at least one block)
    float gain = 1.0f;
    bool invertPolarity = false;
    float noiseLevel = 0.0f;            // peak of uniform white noise added to every active input
    int sourceOutput = 0;               // device output channel index that feeds the loop
    juce::BigInteger targetInputs;      // device input channel indices that receive it; none set = all
    juce::Array<int> extraDelayOfInput; // per device input channel index: samples added to delaySamples
    juce::BigInteger invertedInputs;    // device input channel indices that receive it inverted

    /** Instead of the whole-sample delay, gain and polarity above: the simulated loop (a
        fraction of a sample, drift, noise …), whose delaySamples is the round trip as the
        application sees it (at least one block plus the loop's minimum delay). It starts anew,
        at its own sample 0, each time the loop-back is set. simulationLength: how many samples
        it may run (drift needs a bound). */
    bool simulated = false;
    SimulatedLoop::Settings simulation;
    juce::int64 simulationLength = 0;
};

/** State shared by a TestAudioDeviceType and the devices it creates; the live values can be
    changed from any thread while a device runs. */
struct TestDeviceState
{
    explicit TestDeviceState (const juce::String& typeNameToUse, TestDeviceSettings s)
        : typeName (typeNameToUse), settings (std::move (s)), inputLatency (settings.inputLatencySamples), outputLatency (settings.outputLatencySamples), xruns (settings.xrunCount), openDelay (settings.openDelayMilliseconds), speed (settings.speed)
    {
    }

    const juce::String typeName;
    juce::CriticalSection settingsLock; // guards settings and loopback
    TestDeviceSettings settings;
    TestLoopback loopback;
    std::atomic<int> loopbackVersion { 0 };

    std::atomic<int> inputLatency, outputLatency, xruns, openDelay;
    std::atomic<double> speed;
    std::atomic<bool> channelsConnected { true };

    juce::StringArray scannedDeviceNames; // guarded by settingsLock

    juce::CriticalSection devicesLock;
    juce::Array<class TestAudioDevice*> liveDevices;
};

/** One device of a TestAudioDeviceType: driven by its own thread like a real driver, it
    feeds the inputs from the loop-back, calls the callback once per block, and can deliver
    stop, restart and error notifications from that thread (or from another one). */
class TestAudioDevice : public juce::AudioIODevice,
                        private juce::Thread
{
public:
    TestAudioDevice (const juce::String& deviceName, std::shared_ptr<TestDeviceState> state);
    ~TestAudioDevice() override;

    /** Which thread delivers an injected notification. */
    enum class From
    {
        driverThread, // the device's audio thread, between two blocks
        otherThread   // a short-lived thread of its own, concurrently with the blocks
    };

    /** Notifications as a driver sends them. Each waits until it was delivered and returns
        false when the device has no callback (not started) or the delivery timed out.
        After injectStop the device processes no blocks until injectRestart. */
    bool injectStop (From from = From::driverThread);
    bool injectRestart (From from = From::driverThread);
    bool injectError (const juce::String& message, From from = From::driverThread);

    /** Between two blocks on the driver thread, the device changes its buffer size and/or rate
        (0 keeps one), as a server does when they are changed under it. Without a restart the
        next blocks simply have the new size, as the framework's JACK type passes them on;
        with one, the callback is told again that the device is about to start. */
    bool injectSettingsChange (int newBufferSize, double newSampleRate, bool restart);

    /** The driver thread stops calling the callback without telling anyone, the way a driver
        thread that left its loop on a read failure does; resumeCallbacks() carries on. */
    void stopCallbacksSilently() noexcept { suspended = true; }
    void resumeCallbacks() noexcept { suspended = false; }

    /** Number of blocks passed to the callback since the device was opened. */
    juce::int64 getNumBlocksProcessed() const noexcept { return blocksProcessed.load(); }
    bool isSuspended() const noexcept { return suspended.load(); }

    // juce::AudioIODevice
    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;

private:
    enum class EventType
    {
        stop,
        restart,
        error,
        settingsChange
    };

    struct Event
    {
        EventType type;
        juce::String message;
        int bufferSize = 0;
        double sampleRate = 0.0;
        bool restart = false;
        std::shared_ptr<juce::WaitableEvent> done;
        std::shared_ptr<std::atomic<bool>> delivered;
    };

    struct LoopSnapshot
    {
        bool enabled = false;
        int delay = 0;
        float gain = 1.0f;
        float noise = 0.0f;
        int sourceIndex = -1;     // index among the active outputs, -1: not active
        std::vector<bool> target; // per active input
        std::vector<int> extra;   // per active input
        std::vector<float> sign;  // per active input
    };

    void run() override;
    bool inject (Event event, From from);
    void applySettingsChange (const Event& event);
    void deliver (const Event& event);
    void deliverPendingEvents();
    void processBlock();
    void refreshLoopSnapshot();
    void pace();

    std::shared_ptr<TestDeviceState> state;

    juce::BigInteger activeInputs, activeOutputs;
    std::atomic<double> currentSampleRate { 0.0 };
    std::atomic<int> currentBufferSize { 0 };
    std::atomic<bool> opened { false }, playing { false }, suspended { false };
    juce::String lastError;

    juce::CriticalSection callbackLock; // held while a block or a notification runs
    juce::AudioIODeviceCallback* callback = nullptr;

    juce::CriticalSection eventLock;
    std::vector<Event> pendingEvents;

    juce::AudioBuffer<float> inputBuffer, outputBuffer;
    std::vector<float> ring; // the looped output, indexed by absolute sample time
    juce::int64 sampleTime = 0;
    int seenLoopbackVersion = -1;
    LoopSnapshot loop;
    std::unique_ptr<SimulatedLoop> simulatedLoop;
    std::vector<float> simulatedReturn, silentBlock; // the last block's return, shown one block later
    juce::Random noise { 1234 };

    std::atomic<juce::int64> blocksProcessed { 0 };
    double nextBlockTimeMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestAudioDevice)
};
