// The audio callback during a measurement allocates nothing and takes no lock but the
// engine's audioLock. Allocations and mutex locks are counted on the audio thread while it
// runs the engine's callback, through interposed malloc and pthread_mutex_lock (this test
// program's own definitions take precedence over the C library's). Sanitizers interpose
// these functions themselves, so their builds skip the test.
#include "EngineTestRig.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define QUORVANE_CALLBACK_PROBES 0
#else
#define QUORVANE_CALLBACK_PROBES 1
#endif

#if QUORVANE_CALLBACK_PROBES
namespace probe
{
// Per thread, so only allocations made on the thread running the engine callback are counted,
// while other threads keep allocating freely.
thread_local bool armed = false;
std::atomic<int> allocations { 0 };

// Allocations and releases made while the watching thread holds the expected mutex.
thread_local bool watching = false;
// Counts nesting of the expected mutex on the watching thread; above zero means an allocation or
// release happens while that lock is held.
thread_local int expectedMutexDepth = 0;
std::atomic<int> heapCallsUnderLock { 0 };
std::atomic<int> heapCallsWatched { 0 };

// Runs inside every interposed allocator and free, so it touches only thread-locals and atomics
// and never allocates itself.
void noteHeapCall() noexcept
{
    if (armed)
        ++allocations;
    if (watching)
    {
        ++heapCallsWatched;
        if (expectedMutexDepth > 0)
            ++heapCallsUnderLock;
    }
}
// Counts every lock or trylock taken while armed; otherMutex keeps the last mutex other than
// expectedMutex, so null after a run means only the expected one was taken.
std::atomic<int> locks { 0 };
std::atomic<void*> otherMutex { nullptr };
void* expectedMutex = nullptr;

void recordLock (void* mutex) noexcept
{
    ++locks;
    if (mutex != expectedMutex)
        otherMutex = mutex;
}

using MutexFunction = int (*) (pthread_mutex_t*);

// RTLD_NEXT finds the next definition after this program's own, the C library's.
MutexFunction realMutexFunction (const char* name) noexcept
{
    return reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
}
} // namespace probe

extern "C"
{
// The C library's internal entry points let the overrides reach the real allocator without calling
// back into themselves.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
    probe::noteHeapCall();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    probe::noteHeapCall();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    probe::noteHeapCall();
    return __libc_realloc (p, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    probe::noteHeapCall();
    // aligned_alloc is routed through the same memalign entry point.
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    probe::noteHeapCall();
    *result = __libc_memalign (alignment, size);
    // Failure is reported as ENOMEM, the error code posix_memalign returns.
    return *result != nullptr ? 0 : ENOMEM;
}

void free (void* p)
{
    // Freeing null touches no heap memory and is not counted.
    if (p != nullptr)
        probe::noteHeapCall();
    __libc_free (p);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // Looked up once, on the first call, and kept in a function-local static.
    static const auto real = probe::realMutexFunction ("pthread_mutex_lock");
    if (probe::armed)
        probe::recordLock (mutex);
    // Only the expected mutex's nesting is tracked, and only while watching.
    if (probe::watching && mutex == probe::expectedMutex)
        ++probe::expectedMutexDepth;
    return real (mutex);
}

int pthread_mutex_unlock (pthread_mutex_t* mutex)
{
    static const auto real = probe::realMutexFunction ("pthread_mutex_unlock");
    if (probe::watching && mutex == probe::expectedMutex)
        --probe::expectedMutexDepth;
    return real (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    static const auto real = probe::realMutexFunction ("pthread_mutex_trylock");
    // A trylock counts as a lock taken but leaves the nesting depth alone.
    if (probe::armed)
        probe::recordLock (mutex);
    return real (mutex);
}
}

namespace
{
/** Stands between the device manager and the engine and arms the probes only while the
    engine's own audio callback runs. */
class ProbedCallback : public juce::AudioIODeviceCallback
{
public:
    explicit ProbedCallback (SweepTester& e) : engine (e) {}

    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        // Read before the engine runs, so the block in which a measurement finishes still counts
        // as one made while measuring.
        const bool measuring = engine.isMeasuring();
        // Armed only around the engine's own callback, so the device manager's work on the same
        // thread is not counted.
        probe::armed = true;
        engine.audioDeviceIOCallbackWithContext (ins, numIns, outs, numOuts, numSamples, context);
        probe::armed = false;
        ++calls;
        if (measuring)
            ++callsWhileMeasuring;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { engine.audioDeviceAboutToStart (device); }
    void audioDeviceStopped() override { engine.audioDeviceStopped(); }
    void audioDeviceError (const juce::String& message) override { engine.audioDeviceError (message); }

    SweepTester& engine;
    std::atomic<int> calls { 0 }, callsWhileMeasuring { 0 };
};
} // namespace

TEST (AudioCallback, TheProbesSeeAllocationsAndLocks)
{
    juce::CriticalSection lock;
    // With no expected mutex, any lock taken here is recorded as another mutex.
    probe::expectedMutex = nullptr;
    const auto allocationsBefore = probe::allocations.load();
    const auto locksBefore = probe::locks.load();

    probe::armed = true;
    // The vector object and its 100-int buffer are separate allocations, hence at least 2.
    auto* p = new std::vector<int> (100);
    lock.enter();
    lock.exit();
    probe::armed = false;
    // Deleted after disarming, so its releases are not counted.
    delete p;

    EXPECT_GE (probe::allocations.load() - allocationsBefore, 2);
    // Entering the section takes exactly one mutex lock.
    EXPECT_EQ (probe::locks.load() - locksBefore, 1);
    // The lock above set otherMutex, so it is cleared for the tests that follow.
    probe::otherMutex = nullptr;
}

TEST (AudioCallback, AllocatesNothingAndTakesNoLockButAudioLock)
{
    for (const bool extended : { false, true })
    {
        EngineTestRig::Options options;
        options.bufferSize = 64;
        // Both the normal and the extended sweep are run.
        options.speed = extended ? 40.0 : 4.0;
        EngineTestRig rig (options);
        rig.setLoopback (300);

        ProbedCallback probed (*rig.engine);
        // The probe takes the engine's place as the device callback and forwards every call to it.
        rig.manager.removeAudioCallback (rig.engine.get());
        rig.manager.addAudioCallback (&probed);

        // Every lock taken during the measurement is compared against this address.
        probe::expectedMutex = const_cast<juce::CriticalSection*> (&rig.engine->getAudioLock());
        probe::otherMutex = nullptr;
        const auto allocationsBefore = probe::allocations.load();
        const auto locksBefore = probe::locks.load();
        const auto callsBefore = probed.calls.load();

        const auto result = rig.measure (extended);
        // Removing the callback first stops further calls, so the block count and the lock count
        // are read from the same set of blocks.
        rig.manager.removeAudioCallback (&probed); // no more calls from here on
        const auto blocks = probed.calls.load() - callsBefore;

        EXPECT_TRUE (result.validMeasurement);
        EXPECT_EQ (result.latencySamples, 300);
        EXPECT_GT (probed.callsWhileMeasuring.load(), 100);
        EXPECT_EQ (probe::allocations.load() - allocationsBefore, 0);
        EXPECT_EQ (probe::otherMutex.load(), nullptr);
        // One lock per block means the callback takes audioLock exactly once per block and nothing
        // else.
        EXPECT_EQ (probe::locks.load() - locksBefore, blocks); // audioLock, once per block
    }
}
TEST (AudioCallback, StartingAMeasurementNeitherAllocatesNorReleasesUnderAudioLock)
{
    EngineTestRig rig;
    rig.setLoopback (300);
    probe::expectedMutex = const_cast<juce::CriticalSection*> (&rig.engine->getAudioLock());

    const auto start = [] (SweepTester& engine, bool extended) {
        engine.setExtendedMode (extended);
        // Counters are reset for each start so the check applies to that start alone.
        probe::heapCallsUnderLock = 0;
        probe::heapCallsWatched = 0;
        probe::watching = true;
        engine.startMeasurement();
        probe::watching = false;
        // Zero means every lock of audioLock taken during the start was released again.
        EXPECT_EQ (probe::expectedMutexDepth, 0);
        EXPECT_EQ (probe::heapCallsUnderLock.load(), 0) << (extended ? "extended" : "normal");
        return probe::heapCallsWatched.load();
    };

    // Idle, new size: the buffers grow outside the lock.
    EXPECT_GT (start (*rig.engine, true), 0);
    // Restarted while running: fresh buffers are built beside the old ones, which are
    // released after the lock.
    pumpMessages (20);
    // The measurement is still running, so this start replaces the buffers of a live run.
    EXPECT_GT (start (*rig.engine, false), 0);
    pumpMessages (20);
    EXPECT_GT (start (*rig.engine, true), 0);

    // Only the last start, in extended mode, runs to a result.
    ASSERT_TRUE (rig.waitForResults (1));
    EXPECT_TRUE (rig.engine->getLatestResult().validMeasurement);
    EXPECT_TRUE (rig.engine->getLatestResult().extendedMode);
    probe::expectedMutex = nullptr;
}
#else
TEST (AudioCallback, AllocatesNothingAndTakesNoLockButAudioLock)
{
    GTEST_SKIP() << "the sanitizer runtime interposes malloc and pthread_mutex_lock itself";
}
#endif
