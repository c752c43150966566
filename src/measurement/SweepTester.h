#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include "results/RtlResult.h"

#include <functional>

/** The measurement engine: plays the test pattern on every active output, records every
    active input, and turns the recording into an RtlResult.

    Registered as the audio callback of the application's device manager. Results are
    published on the message thread only: latestResult is assigned there and a change
    message follows.
*/
class SweepTester : public juce::AudioIODeviceCallback,
                    public juce::Timer,
                    public juce::ChangeBroadcaster,
                    public juce::ChangeListener
{
public:
    /** Subscribes to the device manager's change messages; the application registers the
        engine as audio callback later, once a device is open. */
    explicit SweepTester (juce::AudioDeviceManager& deviceManager);
    ~SweepTester() override;

    /** Takes effect at the next startMeasurement(). */
    void setExtendedMode (bool shouldUseExtendedMode);
    bool isExtendedMode() const noexcept;

    /** Starts one measurement (restarts it when one is running). Message thread only. */
    void startMeasurement();

    /** True while a measurement is in progress. */
    bool isMeasuring() const noexcept;

    /** The outcome of the most recent measurement. Read it on the message thread, when the
        engine's change message arrives. */
    RtlResult latestResult;

    /** Writes "RTL Measurement: " followed by the text as one line of the application log. */
    static void writeMeasurementLog (const juce::String& text);

    /** Shown at most once per run, the first time a device whose type name contains
        "Windows" becomes current. Called on the message thread; the application shows it
        in an alert, tests record it. */
    std::function<void (const juce::String& title, const juce::String& message)> showWarning;

    static const char* const windowsAudioWarningText;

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
    juce::AudioDeviceManager& deviceManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepTester)
};
