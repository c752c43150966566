/*
 * Runs one round-trip latency measurement on the open audio device. startMeasurement() on the
 * message thread prepares the pattern and capture buffers and swaps them in under audioLock. The
 * audio callback then plays the pattern and records the inputs sample for sample, and a timer
 * polls checkProgress() until the capture is full, the audio stalls or the device settings change.
 * The atomic phase leaves measuring only by compare-exchange, so only the caller that wins that
 * exchange ends the measurement and publishes its result. Device details are read under deviceLock
 * because driver callbacks replace currentDevice.
 */
#include "measurement/SweepTester.h"

#include "measurement/CaptureAnalyser.h"
#include "measurement/MeasurementLog.h"
#include "measurement/TestPattern.h"
#include "measurement/UnreportedLatency.h"
#include "results/product/ProductIdentity.h"

#include <cmath>

// Raised at most once per instance, by handleDeviceManagerChange().
const char* const SweepTester::windowsAudioWarningText =
    "You are unlikely to get consistent latency measurements with Windows Audio (especially if you use built-in "
    "speakers & microphones).\n\nWe recommend using an ASIO driver instead.";

namespace
{
// The timer checks progress twenty times a second.
constexpr int pollPeriodMs = 50;

// The CoreAudio latency components, in the order the result fields are filled.
struct CoreAudioField
{
    const char* key;
    int RtlResult::*field;
};

// readDeviceFacts() copies each property stored by setCoreAudioProperty() into its result field by
// key. A missing key leaves that field as it was.
const CoreAudioField coreAudioFields[] = {
    { "inputDeviceLatency", &RtlResult::coreAudioDeviceInputLatency },
    { "inputSafetyOffset", &RtlResult::coreAudioInputSafetyOffset },
    { "inputBufferFrameSize", &RtlResult::coreAudioInputBufferFrameSize },
    { "inputStreamLatency", &RtlResult::coreAudioInputStreamLatency },
    { "outputDeviceLatency", &RtlResult::coreAudioDeviceOutputLatency },
    { "outputSafetyOffset", &RtlResult::coreAudioOutputSafetyOffset },
    { "outputBufferFrameSize", &RtlResult::coreAudioOutputBufferFrameSize },
    { "outputStreamLatency", &RtlResult::coreAudioOutputStreamLatency },
};
} // namespace

SweepTester::SweepTester (juce::AudioDeviceManager& dm)
    : deviceManager (dm), buffers (std::make_unique<MeasurementBuffers>())
{
    // Creates the shared weak pointer now, so that driver threads only ever copy it.
    juce::WeakReference<SweepTester> self (this);
    // Device manager changes raise the Windows warning and drop stale CoreAudio properties.
    deviceManager.addChangeListener (this);
}

SweepTester::~SweepTester()
{
    // Once removed, no notification can be running in here: the manager calls them under
    // the same lock that the removal takes. Notifications sent during the removal itself
    // only forget the device.
    destroying = true;
    // destroying is set first, so that device callbacks arriving during teardown skip both the
    // measurement path and the logging.
    deviceManager.removeAudioCallback (this);
    deviceManager.removeChangeListener (this);
    stopTimer();
    // Any publish still queued by endInterruptedMeasurement() now finds a null reference and does
    // nothing.
    masterReference.clear();
}

void SweepTester::setExtendedMode (bool shouldUseExtendedMode) { extendedMode = shouldUseExtendedMode; }
bool SweepTester::isExtendedMode() const noexcept { return extendedMode.load(); }
// aborting also counts as measuring, until the timer has published the restart result.
bool SweepTester::isMeasuring() const noexcept { return phase.load() != idle; }

void SweepTester::writeMeasurementLog (const juce::String& text) { MeasurementLog::write (text); }

// For example, 24000 of 48000 samples gives 0.5. With no capture buffer the fraction is 0.
double SweepTester::CaptureProgress::fraction() const noexcept
{
    if (captureLengthSamples <= 0)
        return 0.0;

    return juce::jlimit (0.0, 1.0, (double) capturedSamples / (double) captureLengthSamples);
}

// -1 means unknown. For example, 48000 samples left at 48000 Hz gives 1.0 s.
double SweepTester::CaptureProgress::secondsLeft() const noexcept
{
    if (sampleRateHz <= 0.0 || captureLengthSamples <= 0)
        return -1.0;

    return juce::jmax (0, captureLengthSamples - capturedSamples) / sampleRateHz;
}

SweepTester::CaptureProgress SweepTester::getCaptureProgress() const noexcept
{
    // Only the message thread swaps the buffers, so their length is stable here; the position
    // is the one the audio callback last published.
    CaptureProgress progress;
    progress.captureLengthSamples = buffers->capture.getNumSamples();
    // The position is clamped to the length just read.
    progress.capturedSamples = juce::jmin (capturePosition.load (std::memory_order_acquire), progress.captureLengthSamples);
    progress.sampleRateHz = sampleRate.load();
    return progress;
}

const juce::AudioBuffer<float>& SweepTester::getPatternBuffer() const noexcept { return buffers->pattern; }
const juce::AudioBuffer<float>& SweepTester::getCaptureBuffer() const noexcept { return buffers->capture; }
int SweepTester::getPatternLength() const noexcept { return buffers->patternLength; }
int SweepTester::getPatternOffset() const noexcept { return buffers->patternOffset; }

//==============================================================================
void SweepTester::startMeasurement()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // What the device runs with now: a rate changed without a restart counts from here on.
    settingsAtStart = readDeviceSettings();
    // With no device the rate reads 0, and the last known rate is kept.
    if (settingsAtStart.sampleRate > 0.0)
        sampleRate = settingsAtStart.sampleRate;

    const auto extended = extendedMode.load();
    const auto length = TestPattern::lengthFor (sampleRate.load(), extended);
    // The capture keeps at least one channel even when no input is active.
    const auto channels = std::max (1, numInputs.load());

    // Prepare outside the audio lock. Between measurements the audio callback leaves the
    // buffers alone, so they can be reused; during one, fresh buffers are built beside them.
    std::unique_ptr<MeasurementBuffers> prepared;
    if (phase.load() == idle)
    {
        // A block that began while the last measurement was still running may not have
        // finished yet; once the lock has been taken and released, none is left.
        {
            const juce::ScopedLock sl (audioLock);
        }
        prepared = std::move (buffers);
    }
    else
    {
        // The audio callback may still be using the current buffers, so new ones are built here
        // and the old ones are freed after the swap.
        prepared = std::make_unique<MeasurementBuffers>();
    }

    // Buffers are reallocated only when the channel count or length differs from the last run's.
    if (prepared->capture.getNumChannels() != channels || prepared->capture.getNumSamples() != length)
        prepared->capture.setSize (channels, length);

    prepared->capture.clear();
    prepared->patternOffset = TestPattern::generate (prepared->pattern, length);
    prepared->patternLength = length;
    prepared->extendedMode = extended;
    prepared->playedOutput = playedOutputForNext.load();

    // -2 means no device was open at the start, so the xrun count cannot be compared later, and
    // checkProgress() then records an xrun.
    int baseline = -2;
    {
        const juce::ScopedLock sl (deviceLock);
        if (currentDevice != nullptr)
            baseline = currentDevice->getXRunCount();
    }

    {
        // Buffers, positions, baseline and phase all change under audioLock, so no audio block can
        // see new buffers with old positions.
        const juce::ScopedLock sl (audioLock);
        std::swap (buffers, prepared);
        playPosition = 0;
        capturePosition = 0;
        xrunBaseline = baseline;
        xrunOccurred = false;
        phase = measuring;
    }

    prepared.reset(); // the buffers of an interrupted run, released outside the lock

    // These clocks feed the stall check in endIfSilent().
    measurementStartMs = lastProgressMs = juce::Time::getMillisecondCounterHiRes();
    lastSeenCapturePosition = 0;
    const auto rate = sampleRate.load();
    // For example, 96000 samples at 48000 Hz gives 2000 ms. With an unknown rate it is 0, so the
    // run counts as overdue from its start.
    expectedDurationMs = rate > 0.0 ? length * 1000.0 / rate : 0.0;
    startTimer (pollPeriodMs);
}

void SweepTester::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                    int numInputChannels,
                                                    float* const* outputChannelData,
                                                    int numOutputChannels,
                                                    int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    // The lock covers the whole block. startMeasurement() and audioDeviceAboutToStart() take it to
    // swap buffers and reset positions.
    const juce::ScopedLock sl (audioLock);
    // Every block is counted, measuring or not, for getStreamPosition().
    streamSamples.fetch_add (numSamples, std::memory_order_relaxed);

    // When idle or aborting, every output is silent.
    if (phase.load() != measuring)
    {
        for (int k = 0; k < numOutputChannels; ++k)
            if (outputChannelData[k] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[k], numSamples);
        return;
    }

    auto& b = *buffers;
    const auto capturePos = capturePosition.load (std::memory_order_relaxed);
    const auto playPos = playPosition.load (std::memory_order_relaxed);

    // Capture index i and pattern index i belong to the same sample period.
    const auto captureLength = b.capture.getNumSamples();
    // For example, with a capture of 1000 samples, position 960 and a block of 64, 40 samples are
    // copied and the rest of the block is dropped.
    const auto toCapture = juce::jlimit (0, numSamples, captureLength - capturePos);

    if (toCapture > 0)
    {
        auto* const* capture = b.capture.getArrayOfWritePointers();
        // Only channels present both on the device and in the buffer are recorded.
        const auto channels = std::min (numInputChannels, b.capture.getNumChannels());

        for (int k = 0; k < channels; ++k)
            if (inputChannelData[k] != nullptr)
                juce::FloatVectorOperations::copy (capture[k] + capturePos, inputChannelData[k], toCapture);
    }

    const auto patternLength = b.pattern.getNumSamples();
    const auto toPlay = juce::jlimit (0, numSamples, patternLength - playPos);
    const auto* pattern = b.pattern.getReadPointer (0);

    for (int k = 0; k < numOutputChannels; ++k)
    {
        if (auto* out = outputChannelData[k])
        {
            // A non-negative playedOutput plays the pattern on that one channel and silences the
            // others. A negative one plays it on every channel.
            if (b.playedOutput >= 0 && k != b.playedOutput)
                juce::FloatVectorOperations::clear (out, numSamples);
            else if (toPlay > 0)
                juce::FloatVectorOperations::copy (out, pattern + playPos, toPlay);
            // Once the pattern ends, the rest of the block on a playing channel is zeroed: if it
            // ends 10 samples into a 64-sample block, 54 zeros follow.
            if (toPlay < numSamples && (b.playedOutput < 0 || k == b.playedOutput))
                juce::FloatVectorOperations::clear (out + toPlay, numSamples - toPlay);
        }
    }

    // Both positions stop at their buffer's end; beyond it nothing more is recorded or played.
    playPosition.store (std::min (playPos + numSamples, std::max (playPos, patternLength)), std::memory_order_relaxed);
    // The release store pairs with the acquire loads in getCaptureProgress() and checkProgress(),
    // so a reader that sees the new position also sees the samples written before it.
    capturePosition.store (std::min (capturePos + numSamples, std::max (capturePos, captureLength)), std::memory_order_release);
}

//==============================================================================
void SweepTester::timerCallback() { checkProgress(); }

void SweepTester::checkProgress()
{
    switch (phase.load())
    {
        case measuring:
        {
            // Settings are checked before completeness, so a buffer size or rate change makes the
            // result invalid even when the capture is already full.
            if (const auto now = readDeviceSettings(); changedSinceStart (now))
            {
                // A failed exchange means a device callback or the stall check has already ended
                // this measurement.
                if (! leaveMeasuring (idle))
                    return;

                stopTimer();
                auto result = createResult();
                markSettingsChange (result, now);
                writeMeasurementLog ("RTL: " + ResultVerdict::settingsChangeText (result));
                publish (std::move (result));
                return;
            }

            const auto capturePos = capturePosition.load (std::memory_order_acquire);
            const auto captureLength = buffers->capture.getNumSamples();

            // While the capture is not yet full, the only question is whether the audio has
            // stalled.
            if (capturePos < captureLength)
            {
                endIfSilent (capturePos, captureLength);
                return;
            }

            if (! leaveMeasuring (idle))
                return; // a device notification ended it meanwhile

            stopTimer();
            // An unknown baseline counts as an xrun. Otherwise the counts are compared, and if the
            // device has gone meanwhile the flag stays false.
            xrunOccurred = (xrunBaseline == -2);
            {
                const juce::ScopedLock sl (deviceLock);
                if (currentDevice != nullptr && xrunBaseline != -2)
                    xrunOccurred = currentDevice->getXRunCount() != xrunBaseline;
            }

            std::shared_ptr<const CorrelationTrace> trace;
            // The phase is already idle here, so the audio callback no longer touches the buffers
            // being analysed.
            auto result = analyseCapture (&trace);

            // A valid result's unreported latency, with corrections for the server in use.
            const auto setup = deviceManager.getAudioDeviceSetup();
            for (auto& line : UnreportedLatency (result, AudioServer::forDeviceType (result.deviceTypeName), setup.inputDeviceName, setup.outputDeviceName).lines())
                writeMeasurementLog (line);

            publish (std::move (result), std::move (trace));
            break;
        }

        case aborting:
        {
            // Set by audioDeviceAboutToStart(). The exchange to idle makes sure only one tick
            // publishes the restart result.
            auto expected = (int) aborting;
            if (! phase.compare_exchange_strong (expected, idle))
                return;

            stopTimer();
            auto result = createResult();
            result.deviceRestarted = true;
            // If the restart also changed the settings, the result is additionally marked invalid,
            // and the change is logged.
            if (markSettingsChange (result, readDeviceSettings()))
                writeMeasurementLog ("RTL: " + ResultVerdict::settingsChangeText (result));
            publish (result);
            break;
        }

        // Nothing to do, so the timer stops.
        case idle:
        default:
            stopTimer();
            break;
    }
}

// Returns true only when it ended the measurement. A stall is either no new samples for
// noAudioMarginMs, or running past the expected end by that margin.
bool SweepTester::endIfSilent (int capturePos, int captureLength)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (capturePos != lastSeenCapturePosition)
    {
        lastSeenCapturePosition = capturePos;
        lastProgressMs = now;
    }

    const auto silentForMs = now - lastProgressMs;
    // Negative until the expected end has passed.
    const auto overdueMs = now - measurementStartMs - expectedDurationMs;

    if (silentForMs < noAudioMarginMs && overdueMs < noAudioMarginMs)
        return false;

    if (! leaveMeasuring (idle))
        return false;

    stopTimer();
    writeMeasurementLog ("RTL: No audio arrived from the device for " + juce::String (silentForMs / 1000.0, 1)
                         + " s during test (captured " + juce::String (capturePos) + " of "
                         + juce::String (captureLength) + " samples, "
                         + juce::String (juce::jmax (0.0, overdueMs) / 1000.0, 1)
                         + " s after it should have ended): treated as a stopped device");

    auto result = createResult();
    result.deviceStopped = true;
    publish (std::move (result));
    return true;
}

// Succeeds only from measuring: once idle or aborting, the exchange fails and the caller must not
// publish.
bool SweepTester::leaveMeasuring (Phase to) noexcept
{
    auto expected = (int) measuring;
    return phase.compare_exchange_strong (expected, (int) to);
}

void SweepTester::publish (RtlResult result, std::shared_ptr<const CorrelationTrace> trace)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (phase.load() == idle)
        stopTimer();

    latestResult = std::move (result);
    latestTrace = std::move (trace);

    // An invalid result is logged as invalid only, even if it also has suspect reasons.
    if (const auto failure = ResultVerdict::explain (latestResult); failure.isNotEmpty())
        writeMeasurementLog ("Result not valid: " + failure);
    else if (latestResult.suspectReasons.any())
        writeMeasurementLog ("Result suspect: " + ResultVerdict::suspicionTexts (latestResult).joinIntoString ("; "));

    // Copies: a listener may start the next measurement, which publishes again later.
    const auto published = latestResult;
    const auto publishedTrace = latestTrace;
    listeners.call ([&] (Listener& l) { l.measurementFinished (published, publishedTrace); });
}

// Device callbacks arrive on driver threads, but publish() must run on the message thread, so the
// result is posted there. If the tester is destroyed first, the result is dropped.
void SweepTester::endInterruptedMeasurement (RtlResult result)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        publish (std::move (result));
        return;
    }

    juce::WeakReference<SweepTester> self (this);
    juce::MessageManager::callAsync ([self, r = std::move (result)]() mutable {
        if (auto* engine = self.get())
            engine->publish (std::move (r));
    });
}

//==============================================================================
void SweepTester::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (destroying.load() || device == nullptr)
        return;

    // A start during a measurement only moves it to aborting: the timer then publishes the restart
    // result.
    if (leaveMeasuring (aborting))
        writeMeasurementLog ("RTL: Audio Device about to start or restart during test");
    else
        MeasurementLog::writeUnprefixed ("RTL: Audio Device about to start or restart");

    {
        const juce::ScopedLock sl (deviceLock);
        currentDevice = device;
    }

    // These are cached in atomics for readers on the message thread.
    sampleRate = device->getCurrentSampleRate();
    numInputs = device->getActiveInputChannels().countNumberOfSetBits();
    numOutputs = device->getActiveOutputChannels().countNumberOfSetBits();

    // A new stream starts with zeroed positions and sample count, and a new stream number.
    const juce::ScopedLock sl (audioLock);
    playPosition = 0;
    capturePosition = 0;
    streamSamples = 0;
    ++streamNumber;
}

SweepTester::StreamPosition SweepTester::getStreamPosition() const noexcept
{
    StreamPosition p;
    // The number first: a restart between the two reads shows as a new stream with few samples.
    p.stream = streamNumber.load();
    p.samples = streamSamples.load();
    p.sampleRateHz = sampleRate.load();
    return p;
}

void SweepTester::audioDeviceStopped()
{
    // A stop during a measurement ends it at once, with deviceStopped set.
    if (! destroying.load() && leaveMeasuring (idle))
    {
        writeMeasurementLog ("RTL: Audio Device stopped during test");
        auto result = createResult(); // the device still exists now; later it may not
        result.deviceStopped = true;
        endInterruptedMeasurement (std::move (result));
    }
    else if (! destroying.load())
    {
        MeasurementLog::writeUnprefixed ("RTL: Audio Device stopped");
    }

    // currentDevice is cleared last, after the result has read the device.
    const juce::ScopedLock sl (deviceLock);
    currentDevice = nullptr;
}

void SweepTester::audioDeviceError (const juce::String& errorMessage)
{
    if (destroying.load())
        return;

    // An error during a measurement ends it with deviceError set. Otherwise the error is only
    // logged.
    if (leaveMeasuring (idle))
    {
        writeMeasurementLog ("RTL: Audio Device error while running test: " + errorMessage);
        auto result = createResult();
        result.deviceError = true;
        endInterruptedMeasurement (std::move (result));
    }
    else
    {
        MeasurementLog::writeUnprefixed ("RTL: Audio Device error: " + errorMessage);
    }
}

//==============================================================================
void SweepTester::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &deviceManager)
        handleDeviceManagerChange();
}

void SweepTester::handleDeviceManagerChange()
{
    // The warning is raised only once, for the first device whose type name contains "Windows".
    if (! windowsAudioWarningShown)
    {
        if (auto* device = deviceManager.getCurrentAudioDevice())
        {
            if (device->getTypeName().contains ("Windows"))
            {
                windowsAudioWarningShown = true;

                listeners.call ([] (Listener& l) { l.warningRaised (ProductIdentity::getName(), windowsAudioWarningText); });
            }
        }
    }

    // Any device manager change drops the stored CoreAudio properties, so values from an earlier
    // device are not reported.
    clearCoreAudioProperties();
}

void SweepTester::setCoreAudioProperty (const juce::Identifier& key, int samples)
{
    const juce::ScopedLock sl (deviceLock);
    coreAudioProperties.setProperty (key, samples);
}

void SweepTester::clearCoreAudioProperties()
{
    const juce::ScopedLock sl (deviceLock);
    coreAudioProperties.clear();
}

//==============================================================================
SweepTester::DeviceFacts SweepTester::readDeviceFacts()
{
    DeviceFacts facts;
    auto& result = facts.result;

    {
        const juce::ScopedLock sl (deviceLock);

        // Without a device, only the rate, time and channel counts below are filled.
        if (auto* device = currentDevice)
        {
            result.deviceTypeName = device->getTypeName();
            result.deviceName = device->getName();
            result.bufferSizeSamples = device->getCurrentBufferSizeSamples();
            result.deviceInputLatencySamples = device->getInputLatencyInSamples();
            result.deviceOutputLatencySamples = device->getOutputLatencyInSamples();

            // The CoreAudio fields are filled only for that device type.
            if (result.deviceTypeName == "CoreAudio")
                for (auto& f : coreAudioFields)
                    if (coreAudioProperties.hasProperty (f.key))
                        result.*(f.field) = (int) coreAudioProperties.getProperty (f.key);

            result.bitDepth = device->getCurrentBitDepth();

            const auto names = device->getInputChannelNames();
            const auto active = device->getActiveInputChannels();
            // Active input bits are taken in ascending order, each named by its bit number.
            for (int bit = 0; bit <= active.getHighestBit(); ++bit)
                if (active[bit])
                    facts.activeInputNames.add (names[bit]);
        }
    }

    result.sampleRateHz = sampleRate.load();
    result.dateTime = juce::Time (juce::Time::currentTimeMillis());
    result.numInputs = numInputs.load();
    result.numOutputs = numOutputs.load();
    return facts;
}

SweepTester::DeviceSettings SweepTester::readDeviceSettings()
{
    const juce::ScopedLock sl (deviceLock);

    // With no device, a default DeviceSettings is returned.
    if (currentDevice == nullptr)
        return {};

    return { currentDevice->getCurrentBufferSizeSamples(), currentDevice->getCurrentSampleRate() };
}

bool SweepTester::bufferSizeChangedSinceStart (DeviceSettings now) const noexcept
{
    // Both sizes must be positive, so a value unknown on either side never counts as a change.
    return settingsAtStart.bufferSize > 0 && now.bufferSize > 0 && now.bufferSize != settingsAtStart.bufferSize;
}

bool SweepTester::sampleRateChangedSinceStart (DeviceSettings now) const noexcept
{
    // Drivers round their nominal rate differently from one call to the next; half a hertz
    // apart is another rate.
    return settingsAtStart.sampleRate > 0.0 && now.sampleRate > 0.0 && std::abs (now.sampleRate - settingsAtStart.sampleRate) >= 0.5;
}

bool SweepTester::changedSinceStart (DeviceSettings now) const noexcept
{
    return bufferSizeChangedSinceStart (now) || sampleRateChangedSinceStart (now);
}

// Returns whether it marked the result. For example, a start at 256 samples and 48000 Hz, now 512
// samples: bufferSizeSamples is 256, bufferSizeChangedToSamples is 512, sampleRateChangedToHz is
// 0, and the result is invalid.
bool SweepTester::markSettingsChange (RtlResult& result, DeviceSettings now) const
{
    const auto& before = settingsAtStart;
    const auto sizeChanged = bufferSizeChangedSinceStart (now);
    const auto rateChanged = sampleRateChangedSinceStart (now);

    if (! sizeChanged && ! rateChanged)
        return false;

    // The result belongs to the settings the measurement began with.
    result.bufferSizeSamples = before.bufferSize;
    result.sampleRateHz = before.sampleRate;
    result.bufferSizeChangedToSamples = sizeChanged ? now.bufferSize : 0;
    result.sampleRateChangedToHz = rateChanged ? now.sampleRate : 0.0;
    result.validMeasurement = false;
    return true;
}

RtlResult SweepTester::createResult()
{
    return readDeviceFacts().result;
}

// Analyses each capture channel as a capture of its own, against the same pattern. Each result has
// numInputs set to 1 and that channel's input name.
std::vector<RtlResult> SweepTester::analyseEachInput()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto facts = readDeviceFacts();
    std::vector<RtlResult> results;
    const auto& capture = buffers->capture;
    juce::AudioBuffer<float> one (1, capture.getNumSamples());

    for (int ch = 0; ch < capture.getNumChannels(); ++ch)
    {
        one.copyFrom (0, 0, capture, ch, 0, capture.getNumSamples());
        const CaptureAnalyser analyser (one, buffers->pattern, buffers->patternOffset);
        auto facts1 = facts.result;
        facts1.numInputs = 1;
        results.push_back (analyser.analyse (facts1, { facts.activeInputNames[ch] }, xrunOccurred, buffers->extendedMode));
    }

    return results;
}

RtlResult SweepTester::analyseCapture (std::shared_ptr<const CorrelationTrace>* trace)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto facts = readDeviceFacts();
    const CaptureAnalyser analyser (buffers->capture, buffers->pattern, buffers->patternOffset);

    // A null trace pointer skips building the correlation trace.
    if (trace == nullptr)
        return analyser.analyse (facts.result, facts.activeInputNames, xrunOccurred, buffers->extendedMode);

    auto built = std::make_shared<CorrelationTrace>();
    auto result = analyser.analyse (facts.result, facts.activeInputNames, xrunOccurred, buffers->extendedMode, built.get());
    *trace = std::move (built);
    return result;
}
