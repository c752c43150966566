#pragma once

#include "measurement/RealFft.h"

#include <vector>

/** Convolution with a long impulse response, block by block (uniformly partitioned overlap-save
    in the frequency domain), so that a reverberant tail of a second costs the same whether it
    runs over a whole recording or in a real-time callback. Its output lags its input by exactly
    one block. Blocks of silence cost next to nothing. Nothing allocates after construction. */
class PartitionedConvolver
{
public:
    /** blockSize: a power of two, at least 16. */
    PartitionedConvolver (const std::vector<float>& impulseResponse, int blockSize);

    int getLatency() const noexcept { return blockSize; }

    /** out[i] = (input * impulse response) at the time of in[i] minus the latency. */
    void process (const float* in, float* out, int numSamples) noexcept;

private:
    void processBlock() noexcept;

    const int blockSize;
    const int numBins;
    const int binStride; // spectra start at a multiple of 64 bytes, as the transforms assume
    int numPartitions = 0;
    const RealFft& fft;

    RealFft::Buffer<std::complex<float>> partitions;   // numPartitions spectra of the response
    RealFft::Buffer<std::complex<float>> inputSpectra; // the last numPartitions input frames
    std::vector<char> inputSpectrumIsZero;
    int newestSpectrum = 0;

    RealFft::Buffer<float> frame; // the last two blocks of input
    RealFft::Buffer<std::complex<float>> accumulator;
    RealFft::Buffer<float> result;
    std::vector<float> pendingOutput; // the last block's output, handed out during the next
    int position = 0;
};
