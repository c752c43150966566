#pragma once

#include <complex>
#include <cstddef>
#include <memory>

/** Real-to-complex transforms of one power-of-two size, from the FFTW library (single
    precision): planned once per size and process, then shared by every thread (executing a
    plan on new arrays is thread-safe; only planning is not, and it happens under a lock).

    The arrays must come from allocate(), so that they have the alignment the plans assume. */
class RealFft
{
public:
    /** The transforms of n real values (a power of two, at least 16). */
    static const RealFft& forSize (int n);

    int getSize() const noexcept { return size; }

    /** n real values -> n / 2 + 1 complex values. The input is left as it was. */
    void forward (float* input, std::complex<float>* output) const noexcept;

    /** n / 2 + 1 complex values -> n real values, scaled by n (FFTW leaves it unnormalised).
        The input is overwritten. */
    void inverse (std::complex<float>* input, float* output) const noexcept;

    struct Deleter
    {
        void operator() (void* p) const noexcept;
    };

    template <typename T>
    using Buffer = std::unique_ptr<T[], Deleter>;

    /** An aligned array of count zeros. */
    static Buffer<float> allocateReal (size_t count);
    static Buffer<std::complex<float>> allocateComplex (size_t count);

    ~RealFft();

private:
    explicit RealFft (int n);

    int size;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
