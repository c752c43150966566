#pragma once

#include "cli/CliOptions.h"
#include "measurement/SweepTester.h"

#include <vector>

/** The console program's measurements: opens the chosen device once for every sample rate and
    buffer size of the lists and measures it the given number of times with the engine, on this
    thread's message loop (the engine's timer and change messages need it).

    Everything asked for is checked before the first measurement: an unknown device type or
    device, a sample rate, buffer size or channel the device lacks, throws a CliFailure (exit
    status 2) that names what exists. Message thread.
*/
class LatencySweep : private juce::ChangeListener
{
public:
    /** One sample rate and buffer size with its results, in the order they were measured. */
    struct Setting
    {
        double sampleRateHz = 0.0; // 0 until opened: the device's own choice
        int bufferSizeSamples = 0;
        std::vector<RtlResult> results;
    };

    /** Where the sweep is: which setting of how many, which run of how many. */
    struct Step
    {
        int setting = 0, numSettings = 0;
        int run = 0, numRuns = 0;
        double sampleRateHz = 0.0;
        int bufferSizeSamples = 0;
    };

    LatencySweep (juce::AudioDeviceManager& deviceManager, const CliOptions& options);
    ~LatencySweep() override;

    /** Chooses the device type and devices and checks the options against what the device
        offers; returns the settings to measure, in order. Throws CliFailure. */
    std::vector<Setting> plan();

    /** Measures every setting of the plan. Throws CliFailure when a device cannot be opened as
        asked; the results measured until then are kept in the settings. */
    void measure (std::vector<Setting>& settings);

    /** The chosen type and devices (after plan). */
    juce::String getTypeName() const { return typeName; }
    juce::String getInputDevice() const { return inputDevice; }
    juce::String getOutputDevice() const { return outputDevice; }

    /** Called after each opening of the device, before its first measurement. */
    std::function<void (juce::AudioIODevice& device)> onDeviceOpened;

    /** Called just before each measurement starts and as soon as its result has arrived. */
    std::function<void (const Step& step)> onMeasurementStarting;
    std::function<void (const Step& step, const RtlResult& result)> onMeasurementFinished;

    /** A measurement that brings no result in this time ends the sweep with a failure; the
        engine ends its own measurements long before. */
    int resultTimeoutMs = 60000;

    /** How long a freshly opened device may take to make the chosen channels active. */
    int settleTimeoutMs = 2000;

    /** Pumps this thread's message loop until the condition holds or the time has passed. */
    static bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs);

private:
    juce::AudioIODeviceType& chooseType();
    void chooseDevices (juce::AudioIODeviceType& type);
    void open (const Setting& setting);
    RtlResult measureOnce();
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++resultsArrived; }

    juce::AudioDeviceManager& deviceManager;
    const CliOptions options;
    SweepTester engine { deviceManager };
    juce::String typeName, inputDevice, outputDevice;
    juce::BigInteger inputChannels, outputChannels;
    int resultsArrived = 0;
    bool callbackAdded = false;

    JUCE_DECLARE_NON_COPYABLE (LatencySweep)
};
