/*
 * Wraps the FFTW library's single-precision real transforms. forSize() keeps one forward and
 * inverse plan pair per size in a process-wide map, and creates pairs under a lock that the
 * destructor also takes, because FFTW planning and plan destruction must not run concurrently.
 * forward() and inverse() only execute existing plans on the caller's arrays. Arrays come
 * zero-filled from fftwf_malloc through allocateReal() and allocateComplex(), and Deleter returns
 * them with fftwf_free.
 */
#include "measurement/RealFft.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace
{
// A function-local static, so the mutex is constructed on first use whatever order other statics
// start in.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

void RealFft::Deleter::operator() (void* p) const noexcept { fftwf_free (p); }

RealFft::Buffer<float> RealFft::allocateReal (size_t count)
{
    // A count of 0 still allocates one element, so a null pointer can only mean the allocation
    // failed.
    auto* p = static_cast<float*> (fftwf_malloc (sizeof (float) * std::max<size_t> (count, 1)));
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset (p, 0, sizeof (float) * std::max<size_t> (count, 1));
    return Buffer<float> (p);
}

RealFft::Buffer<std::complex<float>> RealFft::allocateComplex (size_t count)
{
    auto* p = static_cast<std::complex<float>*> (fftwf_malloc (sizeof (std::complex<float>) * std::max<size_t> (count, 1)));
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset ((void*) p, 0, sizeof (std::complex<float>) * std::max<size_t> (count, 1));
    return Buffer<std::complex<float>> (p);
}

// Reached only through forSize(), which holds the planner lock.
RealFft::RealFft (int n) : size (n)
{
    // Planned on scratch arrays of the same alignment as every array the plans will see.
    auto in = allocateReal ((size_t) n);
    auto out = allocateComplex ((size_t) n / 2 + 1);
    auto real = reinterpret_cast<float*> (in.get());
    auto complex = reinterpret_cast<fftwf_complex*> (out.get());

    // FFTW_ESTIMATE plans without running trial transforms. The scratch arrays are freed when the
    // constructor returns, because the plans only ever run through the new-array execute calls
    // below.
    forwardPlan = fftwf_plan_dft_r2c_1d (n, real, complex, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d (n, complex, real, FFTW_ESTIMATE);

    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::runtime_error ("FFTW could not plan a transform");
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> guard (plannerLock());
    fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
}

const RealFft& RealFft::forSize (int n)
{
    const std::lock_guard<std::mutex> guard (plannerLock());
    static std::map<int, std::unique_ptr<RealFft>> plans;

    // operator[] inserts an empty entry for an unseen size, which is then filled. Entries are
    // never removed, so the returned reference stays valid for the rest of the process.
    auto& found = plans[n];
    if (found == nullptr)
        found.reset (new RealFft (n));

    return *found;
}

void RealFft::forward (float* input, std::complex<float>* output) const noexcept
{
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), input, reinterpret_cast<fftwf_complex*> (output));
}

void RealFft::inverse (std::complex<float>* input, float* output) const noexcept
{
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (input), output);
}
