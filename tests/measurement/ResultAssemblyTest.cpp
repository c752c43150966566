// The device facts of a result, the CoreAudio components and the Windows Audio warning.
#include "EngineTestRig.h"

#include <gtest/gtest.h>

namespace
{
// The eight CoreAudio property keys, in the same order as coreAudioFieldsOf reads the result's
// fields, so index k names the same component in both lists.
const char* const coreAudioKeys[] = { "inputDeviceLatency", "inputSafetyOffset", "inputBufferFrameSize",
                                      "inputStreamLatency", "outputDeviceLatency", "outputSafetyOffset",
                                      "outputBufferFrameSize", "outputStreamLatency" };

// Gathers the eight CoreAudio fields into one vector so a test can compare them all at once
// against an expected list.
std::vector<int> coreAudioFieldsOf (const RtlResult& r)
{
    return { r.coreAudioDeviceInputLatency, r.coreAudioInputSafetyOffset, r.coreAudioInputBufferFrameSize,
             r.coreAudioInputStreamLatency, r.coreAudioDeviceOutputLatency, r.coreAudioOutputSafetyOffset,
             r.coreAudioOutputBufferFrameSize, r.coreAudioOutputStreamLatency };
}

void storeCoreAudioComponents (SweepTester& engine)
{
    // Stores 10 + k under the k-th key, so each component gets a distinct value from
    // inputDeviceLatency 10 to outputStreamLatency 17, and a field read from the wrong key would
    // show in the comparison.
    for (int k = 0; k < 8; ++k)
        engine.setCoreAudioProperty (coreAudioKeys[k], 10 + k);
}

// Default options with only the device type name replaced, for tests that vary nothing else.
EngineTestRig::Options typed (const juce::String& typeName)
{
    EngineTestRig::Options options;
    options.typeName = typeName;
    return options;
}
} // namespace

TEST (ResultAssembly, ResultsCarryTheDeviceFactsAtTheMomentTheyAreMade)
{
    EngineTestRig::Options options;
    options.inputLatency = 256;
    options.outputLatency = 288;
    options.settings.bitDepth = 32;
    options.sampleRate = 96000.0;
    options.bufferSize = 128;
    options.numInputs = 1;
    EngineTestRig rig (options);

    // The two clock readings bracket the call, so the timestamp the result carries must fall
    // between them.
    const auto before = juce::Time::getCurrentTime();
    const auto r = rig.engine->createResult();
    const auto after = juce::Time::getCurrentTime();

    EXPECT_EQ (r.deviceTypeName, "ASIO");
    EXPECT_EQ (r.deviceName, "Test Interface");
    EXPECT_EQ (r.sampleRateHz, 96000.0);
    EXPECT_EQ (r.bufferSizeSamples, 128);
    EXPECT_EQ (r.deviceInputLatencySamples, 256);
    EXPECT_EQ (r.deviceOutputLatencySamples, 288);
    // The reported round trip is the sum of the two device latencies: 256 + 288 = 544.
    EXPECT_EQ (r.reportedRoundTripSamples(), 544);
    EXPECT_EQ (r.bitDepth, 32);
    EXPECT_EQ (r.numInputs, 1);
    // Only the input count was set here; the two outputs come from the rig's own default.
    EXPECT_EQ (r.numOutputs, 2);
    EXPECT_GE (r.dateTime, before);
    EXPECT_LE (r.dateTime, after);
    // A result made outside a measurement carries the unmeasured markers: latency -1, active input
    // "N/A", no notes and all CoreAudio fields 0.
    EXPECT_EQ (r.measurementType, 0);
    EXPECT_EQ (r.latencySamples, -1);
    EXPECT_EQ (r.activeInput, "N/A");
    EXPECT_TRUE (r.notes.isEmpty());
    EXPECT_EQ (coreAudioFieldsOf (r), std::vector<int> (8, 0));

    // Queried when the result is made, not when the device started.
    rig.type->setReportedLatencies (1, 2);
    // Latencies changed after the device opened show in the next result: 1 + 2 = 3.
    EXPECT_EQ (rig.engine->createResult().reportedRoundTripSamples(), 3);
}

TEST (ResultAssembly, TheCoreAudioComponentsAreFilledOnlyForTheCoreAudioType)
{
    // "coreaudio" and "CoreAudio2" check that the type name must match exactly, case included;
    // only "CoreAudio" gets the stored 10 to 17.
    for (const juce::String typeName : { "CoreAudio", "ASIO", "coreaudio", "CoreAudio2" })
    {
        EngineTestRig rig (typed (typeName));
        ASSERT_TRUE (rig.openError.isEmpty());
        storeCoreAudioComponents (*rig.engine);

        const auto expected = typeName == "CoreAudio" ? std::vector<int> { 10, 11, 12, 13, 14, 15, 16, 17 }
                                                      : std::vector<int> (8, 0);
        EXPECT_EQ (coreAudioFieldsOf (rig.engine->createResult()), expected) << typeName;

        // A full measurement over a 300-sample loop must carry the same fields as a bare result,
        // so the rule holds on the measuring path too.
        rig.setLoopback (300);
        const auto measured = rig.measure();
        EXPECT_TRUE (measured.validMeasurement);
        EXPECT_EQ (coreAudioFieldsOf (measured), expected) << typeName;
    }
}

TEST (ResultAssembly, OnlyTheStoredCoreAudioComponentsAreFilledAndEveryDeviceChangeEmptiesTheStore)
{
    EngineTestRig rig (typed ("CoreAudio"));
    rig.engine->setCoreAudioProperty ("inputSafetyOffset", 7);
    rig.engine->setCoreAudioProperty ("outputStreamLatency", 9);
    // Only the two stored keys appear, at positions 1 and 7 of the key order; components never
    // stored stay 0.
    EXPECT_EQ (coreAudioFieldsOf (rig.engine->createResult()), (std::vector<int> { 0, 7, 0, 0, 0, 0, 0, 9 }));

    // The change message stands for a device change; pumping messages lets the engine receive it,
    // after which every field reads 0 again.
    rig.manager.sendChangeMessage();
    pumpMessages (20);
    EXPECT_EQ (coreAudioFieldsOf (rig.engine->createResult()), std::vector<int> (8, 0));
}

TEST (ResultAssembly, TheWindowsAudioWarningIsShownOncePerRunAndNeverForDirectSound)
{
    juce::AudioDeviceManager manager;
    const juce::String types[] = { "DirectSound", "Windows Audio", "Windows Audio (Exclusive Mode)", "ASIO" };
    for (auto& t : types)
    {
        TestDeviceSettings settings;
        settings.deviceNames = { t + " device" };
        // Speed 4.0 runs the test driver four times faster than real time.
        settings.speed = 4.0;
        TestAudioDeviceType::addTo (manager, t, settings);
    }

    struct Warning
    {
        juce::String title, message;
    };
    std::vector<Warning> shown;

    // A listener that records each warning raised and ignores finished measurements.
    struct Warnings : SweepTester::Listener
    {
        explicit Warnings (std::vector<Warning>& s) : shownTo (s) {}
        void measurementFinished (const RtlResult&, std::shared_ptr<const CorrelationTrace>) override {}
        void warningRaised (const juce::String& title, const juce::String& message) override { shownTo.push_back ({ title, message }); }
        std::vector<Warning>& shownTo;
    } warnings { shown };

    auto engine = std::make_unique<SweepTester> (manager);
    engine->addListener (&warnings);

    const auto select = [&] (const juce::String& type) {
        // Closing first spares the 1.5 s pause the manager takes when it switches an open device.
        manager.closeAudioDevice();
        manager.setCurrentAudioDeviceType (type, true);
        EXPECT_NE (manager.getCurrentAudioDevice(), nullptr) << type;
        // Pumping lets the engine see the switch and raise any warning before the next check.
        pumpMessages (30);
    };

    select ("DirectSound");
    EXPECT_TRUE (shown.empty());

    select ("Windows Audio");
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Quorvane");
    EXPECT_EQ (shown[0].message,
               "You are unlikely to get consistent latency measurements with Windows Audio (especially if you use "
               "built-in speakers & microphones).\n\nWe recommend using an ASIO driver instead.");

    // Within the same engine, none of these three switches adds a warning, not even Windows Audio
    // again.
    select ("ASIO");
    select ("Windows Audio (Exclusive Mode)");
    select ("Windows Audio");
    EXPECT_EQ (shown.size(), 1u);

    // A new run: a new engine shows it again, once.
    engine = std::make_unique<SweepTester> (manager);
    // Listeners are added per engine, so the new one needs the recorder again; its three switches
    // must add exactly one warning.
    engine->addListener (&warnings);
    select ("DirectSound");
    select ("Windows Audio (Exclusive Mode)");
    select ("Windows Audio");
    EXPECT_EQ (shown.size(), 2u);

    // The engine goes first, then the device is closed, before the manager is destroyed at the end
    // of the scope.
    engine.reset();
    manager.closeAudioDevice();
}
