/*
 * Sets up a device manager with one test device type and the engine registered as its audio
 * callback. The option values are written over the given settings, and the first named device is
 * opened for both input and output. measure starts a measurement and pumps messages until the
 * listener's result count grows.
 */
#include "EngineTestRig.h"

EngineTestRig::EngineTestRig (Options options)
{
    auto settings = options.settings;
    settings.inputLatencySamples = options.inputLatency;
    settings.outputLatencySamples = options.outputLatency;
    settings.speed = options.speed;
    // The requested rate and buffer size are added if they are absent, so the device offers them
    // and the setup can choose them.
    if (! settings.sampleRates.contains (options.sampleRate))
        settings.sampleRates.add (options.sampleRate);
    if (! settings.bufferSizes.contains (options.bufferSize))
        settings.bufferSizes.add (options.bufferSize);

    type = TestAudioDeviceType::addTo (manager, options.typeName, settings);
    engine = std::make_unique<SweepTester> (manager);
    engine->addListener (this);

    manager.setCurrentAudioDeviceType (options.typeName, true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = setup.inputDeviceName = settings.deviceNames[0];
    setup.sampleRate = options.sampleRate;
    setup.bufferSize = options.bufferSize;
    setup.inputChannels.setRange (0, options.numInputs, true);
    setup.outputChannels.setRange (0, options.numOutputs, true);
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    // A failure to open is kept as text rather than stopping construction, so tests can check it.
    openError = manager.setAudioDeviceSetup (setup, true);

    manager.addAudioCallback (engine.get());
    pumpMessages (1); // the manager's own change messages
}

EngineTestRig::~EngineTestRig()
{
    if (engine != nullptr)
        engine->removeListener (this);
    engine.reset();
    manager.closeAudioDevice();
}

void EngineTestRig::setLoopback (int delaySamples, float gain, juce::BigInteger targetInputs, float noiseLevel,
                                 bool invertPolarity)
{
    TestLoopback loop;
    loop.enabled = true;
    loop.delaySamples = delaySamples;
    loop.gain = gain;
    loop.targetInputs = targetInputs;
    loop.noiseLevel = noiseLevel;
    loop.invertPolarity = invertPolarity;
    type->setLoopback (loop);
}

RtlResult EngineTestRig::measure (bool extended)
{
    // The count is read before starting, so an earlier result is not mistaken for this one. The
    // wait's outcome is not checked, so after a timeout the engine's latest result is returned as
    // it stands.
    const auto before = resultsDelivered.load();
    engine->setExtendedMode (extended);
    engine->startMeasurement();
    waitForResults (before + 1);
    return engine->getLatestResult();
}

bool EngineTestRig::waitForResults (int count, int timeoutMs)
{
    return pumpMessagesUntil ([&] { return resultsDelivered.load() >= count; }, timeoutMs);
}
