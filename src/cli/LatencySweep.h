#pragma once

#include "cli/CliOptions.h"
#include "measurement/MeasurementSession.h"

#include <vector>

/** The console program's measurements: opens the chosen device once for every sample rate and
    buffer size of the lists and measures it the given number of times, as one series of the
    measurement session, on this thread's message loop (the engine's timer and the session need
    it). A device fault ends that setting's series at once, as it ends a series on the main page;
    the setting says why.

    Everything asked for is checked before the first measurement: an unknown device type or
    device, a sample rate, buffer size or channel the device lacks, throws a CliFailure (exit
    status 2) that names what exists. Message thread.
*/
class LatencySweep : private MeasurementSession::Listener
{
public:
    /** One sample rate and buffer size with its results, in the order they were measured. */
    struct Setting
    {
        double sampleRateHz = 0.0; // 0 until opened: the device's own choice
        int bufferSizeSamples = 0;
        std::vector<RtlResult> results;
        int runsAsked = 0;

        /** Why the series of this setting ended before runsAsked (a device fault); empty when it
            did not. */
        juce::String endedEarlyBecause;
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

    /** With --monitor, the monitor's figures (after measure). */
    const MonitorAnalysis& getMonitor() const noexcept { return session.getMonitor(); }

    /** With --matrix, the grid (after measure). */
    const LatencyMatrix& getMatrix() const noexcept { return session.getMatrix(); }
    MonitorSettings monitorSettings() const;

    /** The chosen type and devices (after plan). */
    juce::String getTypeName() const { return typeName; }
    juce::String getInputDevice() const { return inputDevice; }
    juce::String getOutputDevice() const { return outputDevice; }

    /** Called after each opening of the device, before its first measurement. */
    std::function<void (juce::AudioIODevice& device)> onDeviceOpened;

    /** Called as each measurement starts and as soon as its result has arrived. */
    std::function<void (const Step& step)> onMeasurementStarting;
    std::function<void (const Step& step, const RtlResult& result)> onMeasurementFinished;

    /** A measurement that brings no result in this time ends the sweep with a failure; the
        engine ends its own measurements long before (a silent device after a few seconds). */
    int resultTimeoutMs = 60000;

    /** How long a freshly opened device may take to make the chosen channels active (PipeWire's
        JACK layer on a busy machine can take seconds to report a new device's connections; the
        wait ends as soon as they are there), and how often it is opened before the run goes on
        with what it has. */
    int settleTimeoutMs = 4000;
    int openAttempts = 3;

    /** Pumps this thread's message loop until the condition holds or the time has passed. */
    static bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs);

private:
    juce::AudioIODeviceType& chooseType();
    void chooseDevices (juce::AudioIODeviceType& type);
    void open (const Setting& setting);
    juce::AudioIODevice* openOnce (const juce::XmlElement& state, const Setting& setting, const juce::String& what);
    void measureSetting (Setting& setting, Step& step);

    // MeasurementSession::Listener
    void runStarted (int number, int of) override;
    void resultArrived (const RtlResult& result, std::shared_ptr<const CorrelationTrace> trace) override;
    void seriesEnded (const SeriesSummary& summary) override;

    juce::AudioDeviceManager& deviceManager;
    const CliOptions options;
    SweepTester engine { deviceManager };
    MeasurementSession session { engine, deviceManager };
    juce::String typeName, inputDevice, outputDevice;
    juce::BigInteger inputChannels, outputChannels;
    bool callbackAdded = false;

    // The setting being measured, while its series runs.
    Setting* currentSetting = nullptr;
    Step* currentStep = nullptr;
    bool seriesRunning = false;
    double lastActivityMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (LatencySweep)
};
