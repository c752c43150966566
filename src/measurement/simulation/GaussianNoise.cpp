/*
 * Produces reproducible random numbers. splitMix expands one seed into the four state words,
 * nextBits advances that state, and nextUniform scales its bits into [0, 1). next turns two
 * uniforms into two normal values and hands out the second on the following call.
 */
#include "measurement/simulation/GaussianNoise.h"

#include <cmath>

namespace
{
std::uint64_t splitMix (std::uint64_t& x) noexcept
{
    auto z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::uint64_t rotateLeft (std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }
} // namespace

GaussianNoise::GaussianNoise (std::uint64_t seed) noexcept
{
    // Each call advances seed, so the four words are drawn one after another from it.
    for (auto& s : state)
        s = splitMix (seed);
}

std::uint64_t GaussianNoise::nextBits() noexcept
{
    const auto result = rotateLeft (state[1] * 5, 7) * 9;
    const auto t = state[1] << 17;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = rotateLeft (state[3], 45);
    return result;
}

double GaussianNoise::nextUniform() noexcept
{
    // The shift keeps 53 bits, as many as a double's mantissa holds, so each value is exact and
    // stays below 1.
    return (double) (nextBits() >> 11) * (1.0 / 9007199254740992.0);
}

double GaussianNoise::next() noexcept
{
    if (hasSpare)
    {
        hasSpare = false;
        return spare;
    }

    double u = 0.0;
    // u must be above 0, because log(0) is not finite and nextUniform can return exactly 0.
    while (u <= 0.0)
        u = nextUniform();

    const auto v = nextUniform();
    const auto radius = std::sqrt (-2.0 * std::log (u));
    const auto angle = 2.0 * 3.141592653589793238462643383279502884 * v;
    // The sine half of the pair is kept for the next call, so two calls cost one transform.
    spare = radius * std::sin (angle);
    hasSpare = true;
    return radius * std::cos (angle);
}
