#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include "measurement/CorrelationTrace.h"
#include "results/record/RtlResult.h"

#include <atomic>
#include <memory>
#include <vector>

/** The measurement engine: plays the test pattern on every active output, records every
    active input, and turns the recording into an RtlResult.

    Registered as the audio callback of the application's device manager. Results are
    published on the message thread only: each finished or interrupted measurement is handed to
    every listener in one call, with its correlation trace, as it is published; two results in
    quick succession are two calls. Device notifications may arrive on any thread; one that ends
    a measurement takes the device facts at once, while the device still exists, and hands the
    result to the message thread.
*/
class SweepTester : public juce::AudioIODeviceCallback,
                    public juce::Timer,
                    public juce::ChangeListener
{
public:
    /** Told on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A measurement has ended: its result and the best channel's correlation (none for a
            measurement that ended before its analysis). One call per result. */
        virtual void measurementFinished (const RtlResult& result, std::shared_ptr<const CorrelationTrace> trace) = 0;

        /** Something the user should know about the device (the Windows Audio warning). */
        virtual void warningRaised (const juce::String& title, const juce::String& message) { juce::ignoreUnused (title, message); }
    };

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Subscribes to the device manager's change messages; the application registers the
        engine as audio callback later, once a device is open. */
    explicit SweepTester (juce::AudioDeviceManager& deviceManager);

    /** Leaves the device manager's audio callbacks and change listeners first. */
    ~SweepTester() override;

    /** Takes effect at the next startMeasurement(). */
    void setExtendedMode (bool shouldUseExtendedMode);

    /** The one active output (counted among the active ones, from 0) that plays the pattern
        from the next startMeasurement() on, the others silent; -1: every active output. */
    void setPlayedOutput (int activeOutputIndex) noexcept { playedOutputForNext = activeOutputIndex; }
    int getPlayedOutput() const noexcept { return playedOutputForNext.load(); }

    /** The last measurement's capture analysed input by input, each as if it were the only
        one: one result per active input, in channel order, with the device facts. Message thread. */
    std::vector<RtlResult> analyseEachInput();
    bool isExtendedMode() const noexcept;

    /** Starts one measurement (restarts it when one is running). Message thread only.
        The buffers are prepared before the audio lock is taken, so the audio callback never
        waits behind an allocation; under the lock they are only swapped in. */
    void startMeasurement();

    /** True while a measurement is in progress (also while a restarted device is waiting
        for the next timer tick to end it). */
    bool isMeasuring() const noexcept;

    /** The outcome of the most recent measurement, and the best channel's correlation behind
        it (none for a measurement that ended before its analysis). Message thread. */
    const RtlResult& getLatestResult() const noexcept { return latestResult; }
    std::shared_ptr<const CorrelationTrace> getLatestTrace() const noexcept { return latestTrace; }

    /** Writes "RTL Measurement: " followed by the text as one line of the application log. */
    static void writeMeasurementLog (const juce::String& text);

    /** Raised (see Listener::warningRaised) at most once per run, the first time a device whose
        type name contains "Windows" becomes current. */
    static const char* const windowsAudioWarningText;

    /** The device facts of a result: type, name, sample rate, buffer size, reported
        latencies, bit depth, channel counts, the CoreAudio components (only for a device of
        the type "CoreAudio") and the time. Any thread. */
    RtlResult createResult();

    /** Analyses the complete capture of the last measurement. Message thread. With a trace
        given, it receives the best channel's correlation. */
    RtlResult analyseCapture (std::shared_ptr<const CorrelationTrace>* trace = nullptr);

    /** The CoreAudio latency components, in samples, that a platform layer may supply after
        each device change (the store is emptied on every change). Message thread. */
    void setCoreAudioProperty (const juce::Identifier& key, int samples);
    void clearCoreAudioProperties();

    /** The timer's work: ends the measurement when the capture is full or the device was
        restarted, ends it as not valid as soon as the device's buffer size or sample rate
        differs from the one in force when it began (a server whose buffer size was changed
        under it runs on with the new one without a word), and ends it as stopped when the
        device has gone silent: no audio for noAudioMarginMs, or the capture still incomplete
        that long after it should have ended (a driver thread that died, a server that was
        killed). */
    void checkProgress();

    static constexpr double noAudioMarginMs = 2000.0;

    /** The work of a device-manager change: the Windows Audio warning, the CoreAudio store. */
    void handleDeviceManagerChange();

    /** How far the capture of the current or last measurement has come. */
    struct CaptureProgress
    {
        int capturedSamples = 0;
        int captureLengthSamples = 0;
        double sampleRateHz = 0.0;

        /** 0 … 1; 0 before anything was captured or when there is no capture. */
        double fraction() const noexcept;

        /** The time the rest of the capture takes at the device's rate; -1 when unknown. */
        double secondsLeft() const noexcept;
    };

    /** Message thread: reads the position the audio callback publishes, without a lock. */
    CaptureProgress getCaptureProgress() const noexcept;

    /** Where the device's stream is on its own clock: which start of the device (counted by
        every start and restart) and how many samples have passed through the callback since.
        A monitor times its runs by it, so that a drift is measured against the clock that
        recorded it, and a device that runs faster than real time (a simulation) is timed right. */
    struct StreamPosition
    {
        int stream = 0;
        juce::int64 samples = 0;
        double sampleRateHz = 0.0;
    };

    /** Any thread, without a lock. */
    StreamPosition getStreamPosition() const noexcept;

    /** The pattern and capture of the current or last measurement. Message thread. */
    const juce::AudioBuffer<float>& getPatternBuffer() const noexcept;
    const juce::AudioBuffer<float>& getCaptureBuffer() const noexcept;
    int getPatternLength() const noexcept;
    int getPatternOffset() const noexcept;

    /** The only lock the audio callback takes. */
    const juce::CriticalSection& getAudioLock() const noexcept { return audioLock; }

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                           int numInputChannels,
                                           float* const* outputChannelData,
                                           int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& errorMessage) override;

    // juce::Timer
    void timerCallback() override;

    // juce::ChangeListener
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    enum Phase
    {
        idle,      // no measurement
        measuring, // the audio callback records and plays
        aborting   // the device restarted: the next timer tick publishes the result
    };

    /** Everything one measurement plays and records. */
    struct MeasurementBuffers
    {
        juce::AudioBuffer<float> pattern { 1, 1 };
        juce::AudioBuffer<float> capture { 1, 1 };
        int patternLength = 0;
        int patternOffset = 0;
        bool extendedMode = false;
        int playedOutput = -1;
    };

    struct DeviceFacts
    {
        RtlResult result;
        juce::StringArray activeInputNames;
    };

    /** The buffer size and rate a device runs with; 0 where there is no device. */
    struct DeviceSettings
    {
        int bufferSize = 0;
        double sampleRate = 0.0;
    };

    DeviceFacts readDeviceFacts();
    DeviceSettings readDeviceSettings();

    /** Compared with the settings in force when the measurement began; a side not known (no
        device) counts as unchanged. Message thread. */
    bool bufferSizeChangedSinceStart (DeviceSettings now) const noexcept;
    bool sampleRateChangedSinceStart (DeviceSettings now) const noexcept;
    bool changedSinceStart (DeviceSettings now) const noexcept;

    /** Marks in the result what changed since the measurement began, with the settings that were
        in force then; false (and the result untouched) when nothing changed. */
    bool markSettingsChange (RtlResult& result, DeviceSettings now) const;
    bool leaveMeasuring (Phase to) noexcept;
    void endInterruptedMeasurement (RtlResult result);
    bool endIfSilent (int capturePos, int captureLength);
    void publish (RtlResult result, std::shared_ptr<const CorrelationTrace> trace = {});

    juce::AudioDeviceManager& deviceManager;
    juce::ListenerList<Listener> listeners;

    // Message thread only: the last published result.
    RtlResult latestResult;
    std::shared_ptr<const CorrelationTrace> latestTrace;

    // Guards currentDevice and coreAudioProperties. Never taken by the audio callback.
    juce::CriticalSection deviceLock;
    juce::AudioIODevice* currentDevice = nullptr;
    juce::DynamicObject coreAudioProperties;

    // Guards the buffers and the start of a measurement against the audio callback.
    juce::CriticalSection audioLock;
    std::unique_ptr<MeasurementBuffers> buffers;
    std::atomic<int> playPosition { 0 };
    std::atomic<int> capturePosition { 0 };

    std::atomic<int> phase { idle };
    std::atomic<int> streamNumber { 0 };
    std::atomic<juce::int64> streamSamples { 0 };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> numInputs { 0 };
    std::atomic<int> numOutputs { 0 };
    std::atomic<bool> extendedMode { false };
    std::atomic<int> playedOutputForNext { -1 };
    std::atomic<bool> destroying { false };

    // Message thread only.
    double measurementStartMs = 0.0;
    double expectedDurationMs = 0.0;
    double lastProgressMs = 0.0;
    DeviceSettings settingsAtStart;
    int lastSeenCapturePosition = 0;
    int xrunBaseline = -2;
    bool xrunOccurred = false;
    bool windowsAudioWarningShown = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SweepTester)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepTester)
};
