/*
 * Simulates an audio driver for tests. open() copies the shared settings and starts a private
 * thread. That thread's loop delivers queued notifications, and then, while a callback is attached
 * and not suspended, runs one block and sleeps to keep the configured pace. Each block fills the
 * inputs from a ring of past output samples (or from a SimulatedLoop's previous return), calls the
 * callback under callbackLock, and then records the source output into the ring. Notifications are
 * queued under eventLock for the driver thread or delivered on a joined helper thread, and the
 * waiter is always signalled.
 */
#include "TestAudioDevice.h"

#include <thread>

namespace
{
juce::BigInteger clipToChannelCount (const juce::BigInteger& requested, int numChannels)
{
    juce::BigInteger clipped (requested);
    // Clears bits from numChannels up to the highest requested bit. For example, bits 0 to 3 with
    // 2 channels: the highest bit is 3 and the count is 3 + 1 - 2 = 2, so bits 2 and 3 go. A
    // request already in range gives a count of 0 or less, clamped to 0.
    clipped.setRange (numChannels, juce::jmax (0, clipped.getHighestBit() + 1 - numChannels), false);
    return clipped;
}

int nextPowerOfTwoAtLeast (int n)
{
    int size = 1;
    // Doubles from 1; for example, 769 gives 1024, and an n of 1 or less gives 1.
    while (size < n)
        size <<= 1;
    return size;
}
} // namespace

TestAudioDevice::TestAudioDevice (const juce::String& deviceName, std::shared_ptr<TestDeviceState> s)
    : juce::AudioIODevice (deviceName, s->typeName),
      juce::Thread ("Test audio device"),
      state (std::move (s))
{
    // The shared list is how the device type finds the newest device for injections; the
    // destructor removes the device only after close() has stopped the thread.
    const juce::ScopedLock sl (state->devicesLock);
    state->liveDevices.add (this);
}

TestAudioDevice::~TestAudioDevice()
{
    close();
    const juce::ScopedLock sl (state->devicesLock);
    state->liveDevices.removeFirstMatchingValue (this);
}

juce::StringArray TestAudioDevice::getOutputChannelNames()
{
    const juce::ScopedLock sl (state->settingsLock);
    return state->settings.outputChannelNames;
}

juce::StringArray TestAudioDevice::getInputChannelNames()
{
    const juce::ScopedLock sl (state->settingsLock);
    return state->settings.inputChannelNames;
}

juce::Array<double> TestAudioDevice::getAvailableSampleRates()
{
    const juce::ScopedLock sl (state->settingsLock);
    return state->settings.sampleRates;
}

juce::Array<int> TestAudioDevice::getAvailableBufferSizes()
{
    const juce::ScopedLock sl (state->settingsLock);
    return state->settings.bufferSizes;
}

int TestAudioDevice::getDefaultBufferSize()
{
    const juce::ScopedLock sl (state->settingsLock);
    return state->settings.defaultBufferSize;
}

juce::String TestAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                    double sampleRate, int bufferSizeSamples)
{
    // Stops any running thread and detaches the callback first, so the fields below are never
    // changed under a live block.
    close();

    // The delay runs before the settings are copied, so settings changed during it are what this
    // open uses.
    if (const auto delay = state->openDelay.load(); delay > 0)
        juce::Thread::sleep (delay);

    TestDeviceSettings settings;
    {
        const juce::ScopedLock sl (state->settingsLock);
        settings = state->settings;
    }

    if (settings.openError.isNotEmpty())
    {
        lastError = settings.openError;
        return lastError;
    }

    lastError = {};
    activeInputs = clipToChannelCount (inputChannels, settings.inputChannelNames.size());
    activeOutputs = clipToChannelCount (outputChannels, settings.outputChannelNames.size());
    // A zero or negative request falls back to the first listed rate or the default buffer size.
    currentSampleRate = sampleRate > 0.0 ? sampleRate : settings.sampleRates[0];
    currentBufferSize = bufferSizeSamples > 0 ? bufferSizeSamples : settings.defaultBufferSize;

    // Buffers keep at least one channel even when none is active; the callback still gets the real
    // count, which may be 0.
    inputBuffer.setSize (juce::jmax (1, activeInputs.countNumberOfSetBits()), currentBufferSize);
    outputBuffer.setSize (juce::jmax (1, activeOutputs.countNumberOfSetBits()), currentBufferSize);
    inputBuffer.clear();
    outputBuffer.clear();
    // A fresh ring of 65536 zeros, so nothing played before this open is heard;
    // refreshLoopSnapshot grows it when needed.
    ring.assign ((size_t) nextPowerOfTwoAtLeast (1 << 16), 0.0f);
    sampleTime = 0;
    // -1 forces the first block to rebuild the loop snapshot for the new channels and block size.
    seenLoopbackVersion = -1;
    blocksProcessed = 0;
    suspended = false;

    opened = true;
    startThread (juce::Thread::Priority::highest);
    return {};
}

void TestAudioDevice::close()
{
    stop();

    // exchange lets only the first close after an open tear the thread down; later calls, such as
    // the destructor's, only run stop().
    if (opened.exchange (false))
    {
        signalThreadShouldExit();
        // Wakes the thread from a wait in run() or pace(), so it sees the exit request without
        // finishing its sleep.
        notify();
        stopThread (5000);

        // Whoever still waits for a notification learns that it was not delivered.
        const juce::ScopedLock sl (eventLock);
        // delivered stays false for these, so each waiting inject returns false at once instead of
        // after its timeout.
        for (auto& e : pendingEvents)
            e.done->signal();
        pendingEvents.clear();
    }
}

bool TestAudioDevice::isOpen() { return opened.load(); }

void TestAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened.load() || newCallback == nullptr)
        return;

    // Like the framework's drivers: the callback learns about the device before the first block.
    newCallback->audioDeviceAboutToStart (this);

    const juce::ScopedLock sl (callbackLock);
    callback = newCallback;
    suspended = false;
    playing = true;
}

void TestAudioDevice::stop()
{
    juce::AudioIODeviceCallback* previous = nullptr;
    {
        // Once this lock is held, no block is inside the old callback, and none can reach it after
        // the swap.
        const juce::ScopedLock sl (callbackLock);
        previous = callback;
        callback = nullptr;
        playing = false;
    }

    // audioDeviceStopped runs with callbackLock released.
    if (previous != nullptr)
        previous->audioDeviceStopped();
}

bool TestAudioDevice::isPlaying() { return playing.load(); }
juce::String TestAudioDevice::getLastError() { return lastError; }
int TestAudioDevice::getCurrentBufferSizeSamples() { return currentBufferSize; }
double TestAudioDevice::getCurrentSampleRate() { return currentSampleRate; }

int TestAudioDevice::getCurrentBitDepth()
{
    const juce::ScopedLock sl (state->settingsLock);
    return state->settings.bitDepth;
}

// Unconnected, a device reports no active channel, as a JACK device does until its ports are connected.
juce::BigInteger TestAudioDevice::getActiveOutputChannels() const { return state->channelsConnected.load() ? activeOutputs : juce::BigInteger(); }
juce::BigInteger TestAudioDevice::getActiveInputChannels() const { return state->channelsConnected.load() ? activeInputs : juce::BigInteger(); }
int TestAudioDevice::getOutputLatencyInSamples() { return state->outputLatency.load(); }
int TestAudioDevice::getInputLatencyInSamples() { return state->inputLatency.load(); }
int TestAudioDevice::getXRunCount() const noexcept { return state->xruns.load(); }

//==============================================================================
bool TestAudioDevice::injectStop (From from) { return inject ({ EventType::stop }, from); }
bool TestAudioDevice::injectRestart (From from) { return inject ({ EventType::restart }, from); }
bool TestAudioDevice::injectError (const juce::String& message, From from) { return inject ({ EventType::error, message }, from); }

bool TestAudioDevice::injectSettingsChange (int newBufferSize, double newSampleRate, bool restart)
{
    // Only between two blocks: the buffers change size.
    return inject ({ EventType::settingsChange, {}, newBufferSize, newSampleRate, restart }, From::driverThread);
}

bool TestAudioDevice::inject (Event event, From from)
{
    // The flags are shared, so the queued copy and this call see the same event, and close() or
    // deliver() can still signal it after this call has timed out.
    event.done = std::make_shared<juce::WaitableEvent>();
    event.delivered = std::make_shared<std::atomic<bool>> (false);

    if (from == From::otherThread)
    {
        // The helper is joined at once, which keeps the reference to event valid; delivery here
        // depends only on a callback being attached, not on opened.
        std::thread driver ([this, &event] { deliver (event); });
        driver.join();
        return event.delivered->load();
    }

    // A closed device has no thread to drain the queue, so the event would only wait out the
    // timeout.
    if (! opened.load())
        return false;

    {
        const juce::ScopedLock sl (eventLock);
        pendingEvents.push_back (event);
    }
    notify();

    // Returns false on the 5-second timeout, and also when the event was signalled undelivered (no
    // callback, or dropped by close()).
    return event.done->wait (5000) && event.delivered->load();
}

void TestAudioDevice::deliver (const Event& event)
{
    {
        // Holding the callback lock keeps stop() from detaching the callback meanwhile, and
        // takes the locks in the same order as a block does.
        const juce::ScopedLock sl (callbackLock);

        // With no callback attached nothing happens and delivered stays false, but done is still
        // signalled below.
        if (callback != nullptr)
        {
            switch (event.type)
            {
                case EventType::stop:
                    // Set before the notice, so no block follows it; run() then idles until a
                    // restart clears it.
                    suspended = true;
                    callback->audioDeviceStopped();
                    break;
                case EventType::restart:
                    callback->audioDeviceAboutToStart (this);
                    // Cleared only after audioDeviceAboutToStart returns, so blocks resume on a
                    // prepared callback.
                    suspended = false;
                    break;
                case EventType::error:
                    callback->audioDeviceError (event.message);
                    break;
                case EventType::settingsChange:
                    // Resizes before the optional restart notice, so the callback prepares with
                    // the new size and rate.
                    applySettingsChange (event);
                    if (event.restart)
                        callback->audioDeviceAboutToStart (this);
                    break;
            }

            event.delivered->store (true);
        }
    }

    event.done->signal();
}

void TestAudioDevice::applySettingsChange (const Event& event)
{
    if (event.sampleRate > 0.0)
        currentSampleRate = event.sampleRate;

    if (event.bufferSize > 0)
    {
        currentBufferSize = event.bufferSize;
        inputBuffer.setSize (inputBuffer.getNumChannels(), event.bufferSize);
        outputBuffer.setSize (outputBuffer.getNumChannels(), event.bufferSize);
        seenLoopbackVersion = -1; // the loop's delay and ring depend on the block size
    }
}

void TestAudioDevice::deliverPendingEvents()
{
    std::vector<Event> events;
    {
        const juce::ScopedLock sl (eventLock);
        // Swapping the queue out lets deliver() run without eventLock, so a callback can still
        // inject; such an event waits for the next pass.
        events.swap (pendingEvents);
    }

    for (auto& e : events)
        deliver (e);
}

//==============================================================================
void TestAudioDevice::run()
{
    nextBlockTimeMs = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        deliverPendingEvents();

        if (playing.load() && ! suspended.load())
        {
            processBlock();
            pace();
        }
        else
        {
            // Idles in 2 ms steps and resets the clock each time, so resuming starts at once
            // rather than bursting to catch up.
            wait (2);
            nextBlockTimeMs = juce::Time::getMillisecondCounterHiRes();
        }
    }
}

void TestAudioDevice::pace()
{
    const auto speed = state->speed.load();

    // Blocks run back to back; keeping the clock current means a later change of speed starts from
    // now.
    if (speed <= 0.0)
    {
        nextBlockTimeMs = juce::Time::getMillisecondCounterHiRes();
        return;
    }

    // One block at the scaled rate; for example, 256 samples at 48000 Hz adds about 5.33 ms at
    // speed 1 and about 1.33 ms at speed 4.
    nextBlockTimeMs += 1000.0 * currentBufferSize / (currentSampleRate * speed);
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // Sleeps only when at least 1 ms ahead, since wait takes whole milliseconds; a smaller lead
    // runs the next block at once but stays in the schedule.
    if (nextBlockTimeMs - now >= 1.0)
        wait ((int) (nextBlockTimeMs - now));
    else if (now - nextBlockTimeMs > 100.0)
        nextBlockTimeMs = now; // fell far behind (a loaded machine): don't try to catch up
}

void TestAudioDevice::refreshLoopSnapshot()
{
    const auto version = state->loopbackVersion.load();
    // Called at every block, but rebuilds only after setLoopback bumped the version, or after
    // open() or a buffer-size change reset it to -1.
    if (version == seenLoopbackVersion)
        return;

    TestLoopback settings;
    {
        const juce::ScopedLock sl (state->settingsLock);
        settings = state->loopback;
    }
    seenLoopbackVersion = version;

    loop.enabled = settings.enabled;

    // The simulated loop's return of a block is heard in the next one: one block less of its own.
    simulatedLoop.reset();
    // Rebuilding recreates the simulated loop, which is why it restarts at its own sample 0.
    if (settings.enabled && settings.simulated)
    {
        auto simulation = settings.simulation;
        // For example, a round trip of 600 with blocks of 256 leaves 344 for the simulated loop
        // itself.
        simulation.delaySamples -= currentBufferSize;
        jassert (simulation.problem (settings.simulationLength).isEmpty());
        simulatedLoop = std::make_unique<SimulatedLoop> (simulation, settings.simulationLength);
        simulatedReturn.assign ((size_t) currentBufferSize, 0.0f);
        silentBlock.assign ((size_t) currentBufferSize, 0.0f);
    }

    loop.gain = settings.gain * (settings.invertPolarity ? -1.0f : 1.0f);
    loop.noise = settings.noiseLevel;
    // A returned sample can't arrive before the block that played it has ended.
    loop.delay = juce::jmax (settings.delaySamples, currentBufferSize.load());

    loop.sourceIndex = -1;
    // The index counts the active outputs below the source, because outputBuffer holds only active
    // channels; for example, outputs 0 and 2 active with source 2 gives index 1. An inactive
    // source leaves -1, and the loop is silent.
    if (activeOutputs[settings.sourceOutput])
    {
        int index = 0;
        for (int ch = 0; ch < settings.sourceOutput; ++ch)
            index += activeOutputs[ch] ? 1 : 0;
        loop.sourceIndex = index;
    }

    loop.target.clear();
    loop.extra.clear();
    loop.sign.clear();
    int mostExtra = 0;
    // Adds one entry per active input in ascending order, matching inputBuffer's channels. An
    // empty targetInputs means all inputs receive the loop, and a missing or negative extra delay
    // counts as 0.
    for (int ch = 0; ch <= activeInputs.getHighestBit(); ++ch)
        if (activeInputs[ch])
        {
            loop.target.push_back (settings.targetInputs.isZero() || settings.targetInputs[ch]);
            loop.extra.push_back (juce::jmax (0, settings.extraDelayOfInput[ch]));
            loop.sign.push_back (settings.invertedInputs[ch] ? -1.0f : 1.0f);
            mostExtra = juce::jmax (mostExtra, loop.extra.back());
        }

    // The ring must reach back over the longest read plus the block being written; for example, a
    // delay of 512, no extra delay and blocks of 256 need 769 samples, so 1024.
    const auto needed = nextPowerOfTwoAtLeast (loop.delay + mostExtra + currentBufferSize + 1);
    if ((int) ring.size() < needed)
    {
        std::vector<float> bigger ((size_t) needed, 0.0f);
        const auto oldMask = (juce::int64) ring.size() - 1;
        const auto newMask = (juce::int64) needed - 1;
        // Moves the last old-size samples to their places under the new mask, so output already
        // played stays readable.
        for (auto t = juce::jmax ((juce::int64) 0, sampleTime - (juce::int64) ring.size()); t < sampleTime; ++t)
            bigger[(size_t) (t & newMask)] = ring[(size_t) (t & oldMask)];
        ring.swap (bigger);
    }
}

void TestAudioDevice::processBlock()
{
    refreshLoopSnapshot();

    const int numIns = activeInputs.countNumberOfSetBits();
    const int numOuts = activeOutputs.countNumberOfSetBits();
    const int n = currentBufferSize;
    const auto mask = (juce::int64) ring.size() - 1;

    for (int k = 0; k < numIns; ++k)
    {
        auto* in = inputBuffer.getWritePointer (k);
        const bool receivesLoop = loop.enabled && loop.sourceIndex >= 0 && loop.target[(size_t) k];

        for (int j = 0; j < n; ++j)
        {
            // Since delay is at least one block, t is always before sampleTime and reads earlier
            // blocks; a t below 0 reads as silence.
            const auto t = sampleTime + j - loop.delay - (receivesLoop ? loop.extra[(size_t) k] : 0);
            // A simulated loop supplies simulatedReturn, computed from the previous block's
            // output, instead of the ring.
            float value = simulatedLoop != nullptr ? (receivesLoop ? simulatedReturn[(size_t) j] : 0.0f)
                        : (receivesLoop && t >= 0) ? loop.sign[(size_t) k] * loop.gain * ring[(size_t) (t & mask)]
                                                   : 0.0f;

            // Noise goes on every active input, whether it receives the loop or not.
            if (loop.noise > 0.0f)
                value += loop.noise * (2.0f * noise.nextFloat() - 1.0f);

            in[j] = value;
        }
    }

    outputBuffer.clear();

    {
        const juce::ScopedLock sl (callbackLock);

        // The block ends here: nothing enters the ring, and neither sampleTime nor the block count
        // advances.
        if (callback == nullptr || suspended.load())
            return;

        callback->audioDeviceIOCallbackWithContext (inputBuffer.getArrayOfReadPointers(), numIns,
                                                    outputBuffer.getArrayOfWritePointers(), numOuts,
                                                    n, {});
    }

    const auto* source = loop.sourceIndex >= 0 ? outputBuffer.getReadPointer (loop.sourceIndex) : nullptr;

    if (simulatedLoop != nullptr)
        simulatedLoop->process (source != nullptr ? source : silentBlock.data(), simulatedReturn.data(), n);

    for (int j = 0; j < n; ++j)
        ring[(size_t) ((sampleTime + j) & mask)] = source != nullptr ? source[j] : 0.0f;

    sampleTime += n;
    ++blocksProcessed;
}
