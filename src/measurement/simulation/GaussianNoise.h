#pragma once

#include <cstdint>

/** Normally distributed numbers from a seed, the same on every platform and standard library
    (the standard distributions are not specified bit for bit): xoshiro256** seeded through
    splitmix64, and the Box-Muller transform. */
class GaussianNoise
{
public:
    explicit GaussianNoise (std::uint64_t seed) noexcept;

    /** Mean 0, standard deviation 1. */
    double next() noexcept;

    /** Uniform in [0, 1). */
    double nextUniform() noexcept;

private:
    std::uint64_t nextBits() noexcept;

    std::uint64_t state[4] {};
    double spare = 0.0;
    bool hasSpare = false;
};
