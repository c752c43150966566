/*
 * Splits the impulse response into block-long partitions and transforms them once, at
 * construction. It then collects input sample by sample. At each full block, processBlock
 * transforms the last two blocks, multiplies the stored input spectra with the matching
 * partitions, and keeps the second half of the inverse as the next block's output. process hands
 * that output out during the following block, which is where the lag of one block comes from.
 */
#include "measurement/simulation/PartitionedConvolver.h"

#include <algorithm>

// A real transform of 2 x block gives block + 1 bins, and the stride rounds that up to a multiple
// of 16 elements: 257 becomes 272 for a block of 256.
PartitionedConvolver::PartitionedConvolver (const std::vector<float>& impulseResponse, int block)
    : blockSize (block), numBins (block + 1), binStride ((block + 1 + 15) & ~15), fft (RealFft::forSize (2 * block))
{
    // There is at least one partition, so an empty response still convolves (to silence). 48000
    // taps in blocks of 256 make 188 partitions.
    numPartitions = std::max (1, (int) ((impulseResponse.size() + (size_t) blockSize - 1) / (size_t) blockSize));
    partitions = RealFft::allocateComplex ((size_t) numPartitions * (size_t) binStride);
    inputSpectra = RealFft::allocateComplex ((size_t) numPartitions * (size_t) binStride);
    // Every slot starts out silent, so no partition meets input from before the first blocks
    // arrive.
    inputSpectrumIsZero.assign ((size_t) numPartitions, 1);
    frame = RealFft::allocateReal ((size_t) 2 * (size_t) blockSize);
    accumulator = RealFft::allocateComplex ((size_t) numBins);
    result = RealFft::allocateReal ((size_t) 2 * (size_t) blockSize);
    pendingOutput.assign ((size_t) blockSize, 0.0f);

    // Each partition of the response, zero-padded to two blocks; the 1 / n of the inverse
    // transform is folded in here.
    auto padded = RealFft::allocateReal ((size_t) 2 * (size_t) blockSize);
    const auto scale = 1.0f / (float) (2 * blockSize);

    for (int p = 0; p < numPartitions; ++p)
    {
        std::fill (padded.get(), padded.get() + 2 * blockSize, 0.0f);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto k = (size_t) p * (size_t) blockSize + (size_t) i;
            // Taps past the end of the response pad the last partition with zeros.
            padded[(size_t) i] = k < impulseResponse.size() ? impulseResponse[k] * scale : 0.0f;
        }
        fft.forward (padded.get(), partitions.get() + (size_t) p * (size_t) binStride);
    }
}

void PartitionedConvolver::process (const float* in, float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // New input fills the newer half of the frame while the previous block's output at the
        // same position goes out. Before the first full block, that output is zeros.
        frame[(size_t) (blockSize + position)] = in[i];
        out[i] = pendingOutput[(size_t) position];

        if (++position == blockSize)
        {
            processBlock();
            position = 0;
        }
    }
}

void PartitionedConvolver::processBlock() noexcept
{
    // The newest input frame (last two blocks) into the ring of spectra.
    newestSpectrum = (newestSpectrum + numPartitions - 1) % numPartitions;
    auto* spectrum = inputSpectra.get() + (size_t) newestSpectrum * (size_t) binStride;

    // A frame that is entirely zero skips the forward transform and is marked, so the loop below
    // skips it as well.
    const auto silent = std::all_of (frame.get(), frame.get() + 2 * blockSize, [] (float x) { return x == 0.0f; });
    inputSpectrumIsZero[(size_t) newestSpectrum] = silent ? 1 : 0;

    if (silent)
        std::fill (spectrum, spectrum + numBins, std::complex<float>());
    else
        fft.forward (frame.get(), spectrum);

    // Partition p meets the input frame of p blocks ago.
    std::fill (accumulator.get(), accumulator.get() + numBins, std::complex<float>());
    bool any = false;

    for (int p = 0; p < numPartitions; ++p)
    {
        // newestSpectrum steps backwards through the ring, so slot newest + p holds the frame from
        // p blocks ago, which is the one partition p needs.
        const auto slot = (newestSpectrum + p) % numPartitions;
        if (inputSpectrumIsZero[(size_t) slot])
            continue;

        any = true;
        const auto* x = inputSpectra.get() + (size_t) slot * (size_t) binStride;
        const auto* h = partitions.get() + (size_t) p * (size_t) binStride;
        for (int k = 0; k < numBins; ++k)
            accumulator[(size_t) k] += x[k] * h[k];
    }

    if (any)
    {
        fft.inverse (accumulator.get(), result.get());
        // Overlap-save: only the second half of the inverse is free of circular wrap-around, so
        // the first half is dropped.
        std::copy (result.get() + blockSize, result.get() + 2 * blockSize, pendingOutput.begin());
    }
    else
    {
        // When no non-silent frame is in reach, the output block is silence and no inverse
        // transform is run.
        std::fill (pendingOutput.begin(), pendingOutput.end(), 0.0f);
    }

    // Slide: the current block becomes the older half of the next frame.
    std::copy (frame.get() + blockSize, frame.get() + 2 * blockSize, frame.get());
}
