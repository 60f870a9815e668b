// Grain tests and octant classification, compiled once per level. Each test reduces the grain
// block by block and leaves at the first block that decides.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/GrainTestKernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{
// Bytes per block: what the level's registers take in a few steps.
constexpr size_t nBlockBytes = nMaxBytes >= 64 ? 512 : (nMaxBytes >= 32 ? 256 : 128);
// Counts blocks of a 16-bit grain: 16, 32 or 64 by level. The 8-bit tests cover half the bytes and
// derive their own count.
constexpr size_t nBlocks = 8192 / nBlockBytes;
constexpr size_t nBlockValues = nBlockBytes / 2;

// Bitwise and and or of the 512 values of octant k.
inline void OctantAndOr(const unsigned short* pGrain, uint32_t k, uint32_t& uAnd, uint32_t& uOr)
{
    // Bits 0, 1 and 2 of k pick the upper half in x, y and z. A row is 16 values and a plane 256,
    // so half an axis is 8, 128 or 2048 values; k = 5 starts at 8 + 2048 = 2056.
    const unsigned short* p = pGrain + 8 * (k & 1) + 128 * ((k >> 1) & 1) + 2048 * (k >> 2);
    // All ones and zero are the neutral starts for and and or.
    unsigned short a = 0xFFFF, o = 0;
    for (uint32_t z = 0; z < 8; ++z)
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
            {
                const unsigned short v = p[256 * z + 16 * y + x];
                a &= v;
                o |= v;
            }
    uAnd = a;
    uOr = o;
}

// Gives each octant the code of the first test that holds. 1: no value has a bit of uHigh set; 4:
// no value reaches 8000h; 16: every value has all bits of uHigh set; 64: anything else. With
// FF00h, an octant holding FF00h and 7FFFh has or FFFFh and and 7F00h, hence 64.
inline void Classify(uint32_t* anOut, const unsigned short* pGrain, uint32_t uHigh)
{
    for (uint32_t k = 0; k < 8; ++k)
    {
        uint32_t uAnd = 0, uOr = 0;
        OctantAndOr(pGrain, k, uAnd, uOr);
        // Must come before the 8000h test, which such an octant would pass as well.
        if ((uOr & uHigh) == 0)
            anOut[k] = 1;
        else if ((uOr & 0x8000) == 0)
            anOut[k] = 4;
        else if ((uAnd & uHigh) == uHigh)
            anOut[k] = 16;
        else
            anOut[k] = 64;
    }
}
} // namespace

// Bit 15 of a block's or is set exactly when some value is 8000h or more, so 8000h itself counts.
// The result includes the deciding block: with 16 blocks, a hit in the first returns 16 and in the
// last 1. It varies with the level's block size, so only zero or nonzero is comparable between
// levels.
uint64_t bAnyAboveHalfGrainU16(const unsigned short* pGrain)
{
    for (size_t b = 0; b < nBlocks; ++b)
    {
        unsigned short o = 0;
        for (size_t i = 0; i < nBlockValues; ++i)
            o |= pGrain[b * nBlockValues + i];
        if (o & 0x8000)
            return nBlocks - b;
    }
    return 0;
}

// Looks for an index where pA has bit 15 set and pB has it clear. The lower bits of the or are
// leftovers and are masked off.
uint64_t bAnyAboveHalfOnlyInFirstU16(const unsigned short* pA, const unsigned short* pB)
{
    for (size_t b = 0; b < nBlocks; ++b)
    {
        unsigned short o = 0;
        for (size_t i = 0; i < nBlockValues; ++i)
            o |= static_cast<unsigned short>(pA[b * nBlockValues + i] & ~pB[b * nBlockValues + i]);
        if (o & 0x8000)
            return nBlocks - b;
    }
    return 0;
}

uint64_t bAnyAboveHalfInBothU16(const unsigned short* pA, const unsigned short* pB)
{
    for (size_t b = 0; b < nBlocks; ++b)
    {
        unsigned short o = 0;
        // The and is taken per index before the or; reducing each grain separately would also
        // report high values at different positions.
        for (size_t i = 0; i < nBlockValues; ++i)
            o |= static_cast<unsigned short>(pA[b * nBlockValues + i] & pB[b * nBlockValues + i]);
        if (o & 0x8000)
            return nBlocks - b;
    }
    return 0;
}

uint64_t bAnyNonZeroGrainU8(const uint8_t* pGrain)
{
    constexpr size_t nBlocks8 = 4096 / nBlockBytes;
    for (size_t b = 0; b < nBlocks8; ++b)
    {
        uint8_t o = 0;
        for (size_t i = 0; i < nBlockBytes; ++i)
            o |= pGrain[b * nBlockBytes + i];
        if (o)
            return nBlocks8 - b;
    }
    return 0;
}

uint64_t bAnyEqualGrainU8(const uint8_t* pGrain, uint64_t uValue)
{
    // Only the low byte is compared: 105h searches for 5.
    const uint8_t v = uint8_t(uValue);
    constexpr size_t nBlocks8 = 4096 / nBlockBytes;
    for (size_t b = 0; b < nBlocks8; ++b)
    {
        // A flag joined by or, not a count: 256 matches in one block would wrap a uint8_t sum to
        // 0.
        uint8_t nEqual = 0;
        for (size_t i = 0; i < nBlockBytes; ++i)
            nEqual |= pGrain[b * nBlockBytes + i] == v ? 1 : 0;
        if (nEqual)
            return nBlocks8 - b;
    }
    return 0;
}

// Code 1 means all values are below 256, code 16 all are at least FF00h.
void ClassifyOctantsU16Top8(uint32_t* anOut, const unsigned short* pGrain)
{
    Classify(anOut, pGrain, 0xFF00);
}

// The limits here are below 2048 and at least F800h.
void ClassifyOctantsU16Top5(uint32_t* anOut, const unsigned short* pGrain)
{
    Classify(anOut, pGrain, 0xF800);
}

// The limits here are below 4096 and at least F000h.
void ClassifyOctantsU16Top4(uint32_t* anOut, const unsigned short* pGrain)
{
    Classify(anOut, pGrain, 0xF000);
}

void OctantDiffMasksU8(uint64_t* anOut, const uint8_t* pGrain)
{
    // Per octant: a bit per x column that holds a value differing from the octant's first.
    for (uint32_t k = 0; k < 8; ++k)
    {
        const uint8_t* p = pGrain + 8 * (k & 1) + 128 * ((k >> 1) & 1) + 2048 * (k >> 2);
        const uint8_t tFirst = p[0];
        uint8_t aDiff[8] = {};
        for (uint32_t z = 0; z < 8; ++z)
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 8; ++x)
                    aDiff[x] |= p[256 * z + 16 * y + x] ^ tFirst;
        // Octants with odd k use bits 8 to 15, so bits are grain columns and the masks of two x
        // neighbours can be joined by or. For k = 1, a difference only at x = 2 sets bit 10, 400h.
        // Zero means the octant is uniform.
        uint64_t u = 0;
        for (uint32_t x = 0; x < 8; ++x)
            u |= uint64_t(aDiff[x] != 0 ? 1 : 0) << (x + 8 * (k & 1));
        anOut[k] = u;
    }
}

// Requests 128 cache lines of 64 bytes for reading, to be kept in all cache levels.
void PrefetchGrainU16(const void* pGrain)
{
    const uintptr_t u = reinterpret_cast<uintptr_t>(pGrain);
    for (uintptr_t b = 0; b < 8192; b += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(u + b), 0, 3);
}

// Half the bytes of the 16-bit grain, so 64 lines.
void PrefetchGrainU8(const void* pGrain)
{
    const uintptr_t u = reinterpret_cast<uintptr_t>(pGrain);
    for (uintptr_t b = 0; b < 4096; b += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(u + b), 0, 3);
}

} // namespace YSimd::YSIMD_LEVEL_NS
