#pragma once

// Aligned buffers and value mixes for the kernel tests.

#include "support/RandomBytes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace SimdTest
{

using TestSupport::aRandomBytes;
using TestSupport::FillRandomBytes;

struct SFree
{
    void operator()(void* p) const { std::free(p); }
};

// nBytes on a 64-byte boundary, filled with a byte pattern so that writes outside show.
template <class T> std::unique_ptr<T[], SFree> paAligned(size_t nCount)
{
    size_t nBytes = (nCount * sizeof(T) + 63) / 64 * 64;
    void* p = std::aligned_alloc(64, nBytes);
    std::memset(p, 0xA5, nBytes);
    return std::unique_ptr<T[], SFree>(static_cast<T*>(p));
}

// Random 16-bit values, about half of them taken from the edges (0, 1, 7FFFh, 8000h, 8001h,
// FFFEh, FFFFh) where the unsigned and signed orders part.
inline unsigned short usEdgeValue(std::mt19937& oRandom)
{
    static const unsigned short s_aus[] = {0, 1, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF, 0x00FF, 0x0100};
    uint32_t u = oRandom();
    if (u & 1)
        return static_cast<unsigned short>(u >> 16);
    return s_aus[(u >> 1) % std::size(s_aus)];
}

inline void FillEdge(unsigned short* p, size_t n, std::mt19937& oRandom)
{
    for (size_t i = 0; i < n; ++i)
        p[i] = usEdgeValue(oRandom);
}

} // namespace SimdTest
