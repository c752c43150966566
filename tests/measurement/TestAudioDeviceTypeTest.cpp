// The stand-in driver that every engine test relies on: check that it behaves like one.
#include "TestAudioDeviceType.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace
{
/** Plays an impulse on its first block and records the first input channels. */
class ImpulseRecorder : public juce::AudioIODeviceCallback
{
public:
    // Two recorded channels, cleared so untouched samples read 0 and firstNonZero finds only what
    // arrived.
    explicit ImpulseRecorder (int length) : recording (2, length) { recording.clear(); }

    // position counts samples across all blocks since the callback was added, so it is the running
    // sample index of the whole run.
    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int j = 0; j < numSamples; ++j, ++position)
        {
            // Only the first two inputs are kept, and only while position lies within the
            // recording; later samples are dropped but position keeps counting.
            for (int k = 0; k < juce::jmin (numIns, 2); ++k)
                if (position < recording.getNumSamples())
                    recording.setSample (k, position, ins[k][j]);

            // Every output carries 0.5 at sample 0 of the whole run and silence after it: a single
            // impulse.
            for (int k = 0; k < numOuts; ++k)
                outs[k][j] = position == 0 ? 0.5f : 0.0f;
        }
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override { ++stops; }
    void audioDeviceError (const juce::String& message) override
    {
        lastError = message;
        ++errors;
    }

    // Scans the channel from the start and returns the first index holding a nonzero sample, or -1
    // if the channel stayed silent.
    int firstNonZero (int channel) const
    {
        for (int i = 0; i < recording.getNumSamples(); ++i)
            if (recording.getSample (channel, i) != 0.0f)
                return i;
        return -1;
    }

    juce::AudioBuffer<float> recording;
    // Atomic because the driver thread writes them while the test thread reads them.
    std::atomic<int> position { 0 }, starts { 0 }, stops { 0 }, errors { 0 };
    juce::String lastError;
};

struct OpenManager
{
    // Adds the test type to the manager, selects it and opens its first device at 48 kHz with
    // 64-sample blocks and two inputs and outputs; error stays empty on success.
    explicit OpenManager (TestDeviceSettings settings, const juce::String& typeName = "ASIO")
    {
        type = TestAudioDeviceType::addTo (manager, typeName, std::move (settings));
        manager.setCurrentAudioDeviceType (typeName, true);
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = setup.inputDeviceName = type->getDeviceNames()[0];
        setup.sampleRate = 48000.0;
        setup.bufferSize = 64;
        setup.inputChannels.setRange (0, 2, true);
        setup.outputChannels.setRange (0, 2, true);
        // Without this the manager would pick its default channels instead of the two ranges set
        // above.
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        error = manager.setAudioDeviceSetup (setup, true);
    }

    juce::AudioDeviceManager manager;
    TestAudioDeviceType* type = nullptr;
    juce::String error;
};
} // namespace

TEST (TestAudioDeviceType, ReportsWhatItIsGivenAndLoopsOutputsBackWithTheDelay)
{
    TestDeviceSettings settings;
    settings.deviceNames = { "Box A", "Box B" };
    settings.inputLatencySamples = 150;
    settings.outputLatencySamples = 170;
    settings.xrunCount = 4;
    settings.speed = 8.0;
    OpenManager m (settings);
    ASSERT_TRUE (m.error.isEmpty()) << m.error;

    auto* device = m.manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "ASIO");
    EXPECT_EQ (device->getName(), "Box A");
    EXPECT_EQ (device->getInputLatencyInSamples(), 150);
    EXPECT_EQ (device->getOutputLatencyInSamples(), 170);
    EXPECT_EQ (device->getXRunCount(), 4);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 64);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);

    TestLoopback loop;
    loop.enabled = true;
    loop.delaySamples = 100;
    loop.gain = 0.5f;
    loop.invertPolarity = true;
    // Only the second input receives the loop, so the first must stay silent.
    loop.targetInputs.setBit (1);
    m.type->setLoopback (loop);

    ImpulseRecorder recorder (2000);
    m.manager.addAudioCallback (&recorder);
    // More than 2000 samples must pass so the 2000-sample recording is full before it is read.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.position.load() > 2000; }));
    m.manager.removeAudioCallback (&recorder);

    EXPECT_EQ (recorder.firstNonZero (0), -1);
    EXPECT_EQ (recorder.firstNonZero (1), 100);
    // The 0.5 impulse arrives 100 samples later, scaled by gain 0.5 and inverted: 0.5 × 0.5 × -1 =
    // -0.25.
    EXPECT_EQ (recorder.recording.getSample (1, 100), -0.25f);
    EXPECT_EQ (recorder.starts.load(), 1);
    // Adding the callback starts it once and removing it stops it once.
    EXPECT_EQ (recorder.stops.load(), 1);
}

TEST (TestAudioDeviceType, DeliversNotificationsFromADriverThread)
{
    TestDeviceSettings settings;
    settings.speed = 8.0;
    OpenManager m (settings);
    ASSERT_TRUE (m.error.isEmpty()) << m.error;

    ImpulseRecorder recorder (10);
    m.manager.addAudioCallback (&recorder);
    ASSERT_EQ (recorder.starts.load(), 1);

    // Each fault is injected once from the driver's own thread and once from another thread, and
    // both must reach the callback.
    for (auto from : { TestAudioDevice::From::driverThread, TestAudioDevice::From::otherThread })
    {
        EXPECT_TRUE (m.type->injectError ("overload", from));
        EXPECT_EQ (recorder.lastError, "overload");

        EXPECT_TRUE (m.type->injectStop (from));
        EXPECT_TRUE (m.type->getOpenDevice()->isSuspended());
        // While suspended, no block may be processed across 30 message pumps.
        const auto blocks = m.type->getOpenDevice()->getNumBlocksProcessed();
        pumpMessages (30);
        EXPECT_EQ (m.type->getOpenDevice()->getNumBlocksProcessed(), blocks);

        EXPECT_TRUE (m.type->injectRestart (from));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return m.type->getOpenDevice()->getNumBlocksProcessed() > blocks; }));
    }

    // Two passes give two errors and two stops; the starts are the first one plus one per restart:
    // 1 + 2 = 3.
    EXPECT_EQ (recorder.errors.load(), 2);
    EXPECT_EQ (recorder.stops.load(), 2);
    EXPECT_EQ (recorder.starts.load(), 3);
    m.manager.removeAudioCallback (&recorder);
}

TEST (TestAudioDeviceType, OpeningTakesTheConfiguredTimeOrFails)
{
    TestDeviceSettings settings;
    settings.openDelayMilliseconds = 300;
    const auto before = juce::Time::getMillisecondCounter();
    OpenManager slow (settings);
    EXPECT_TRUE (slow.error.isEmpty());
    // The millisecond counter is unsigned, hence 300u.
    EXPECT_GE (juce::Time::getMillisecondCounter() - before, 300u);

    settings.openDelayMilliseconds = 0;
    settings.openError = "Device is busy";
    // openError makes opening fail with that message and leaves the manager with no current
    // device.
    OpenManager failing (settings);
    EXPECT_EQ (failing.error, "Device is busy");
    EXPECT_EQ (failing.manager.getCurrentAudioDevice(), nullptr);
}
