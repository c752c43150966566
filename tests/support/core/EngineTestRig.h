#pragma once

#include "LogCapture.h"
#include "TestAudioDeviceType.h"

#include "measurement/SweepTester.h"

/** A device manager with one TestAudioDeviceType, an open device, and the engine registered
    as its audio callback, as the application sets them up; counts the results the engine
    delivers and captures the log. Message thread.

        EngineTestRig::Options options;
        options.sampleRate = 44100.0;
        EngineTestRig rig (options);
        rig.setLoopback (300);
        auto result = rig.measure();
*/
class EngineTestRig : private SweepTester::Listener
{
public:
    struct Options
    {
        juce::String typeName = "ASIO";
        double sampleRate = 48000.0;
        int bufferSize = 256;
        int numInputs = 2;
        int numOutputs = 2;
        int inputLatency = 150;
        int outputLatency = 150;
        double speed = 8.0;
        TestDeviceSettings settings = {}; // names and lists; the fields above override it
    };

    explicit EngineTestRig (Options options);
    EngineTestRig() : EngineTestRig (Options {}) {}
    ~EngineTestRig() override;

    /** Loops the first output back into the given inputs (all when empty). */
    void setLoopback (int delaySamples, float gain = 1.0f, juce::BigInteger targetInputs = {},
                      float noiseLevel = 0.0f, bool invertPolarity = false);

    /** Starts a measurement and waits for its result; returns it. */
    RtlResult measure (bool extended = false);

    /** Pumps the message loop until the number of delivered results reaches the count. */
    bool waitForResults (int count, int timeoutMs = 20000);

    juce::AudioDeviceManager manager;
    TestAudioDeviceType* type = nullptr;
    std::unique_ptr<SweepTester> engine;
    LogCapture log;
    juce::String openError;
    std::atomic<int> resultsDelivered { 0 };

private:
    void measurementFinished (const RtlResult&, std::shared_ptr<const CorrelationTrace>) override { ++resultsDelivered; }
};
