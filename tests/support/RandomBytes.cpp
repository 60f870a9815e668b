/*
 * Draws from a generator seeded anew on each call, so a shorter request gives a prefix of a longer
 * one with the same seed; the vector variant sizes its buffer first and fills it through the other
 * function.
 */
#include "support/RandomBytes.h"

#include <random>

namespace TestSupport
{

void FillRandomBytes(void* p, size_t nBytes, uint32_t nSeed)
{
    std::mt19937 oRandom(nSeed);
    uint8_t* pb = static_cast<uint8_t*>(p);
    for (size_t i = 0; i < nBytes; ++i)
        pb[i] = uint8_t(oRandom());
}

std::vector<uint8_t> aRandomBytes(size_t nBytes, uint32_t nSeed)
{
    std::vector<uint8_t> a(nBytes);
    FillRandomBytes(a.data(), nBytes, nSeed);
    return a;
}

} // namespace TestSupport
