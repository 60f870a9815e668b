#pragma once

// Uniformity tests and the one-pass grain analysis that keep the density field's constant
// bricks and grains and the per-grain boxes up to date.

#include <cstddef>
#include <cstdint>

// What YSimd::AnalyzeGrainU16 finds in a grain. Coordinates carry 0 to 15 in the low 16 bits of
// their slot (read only those). Empty boxes read minimum 15 and maximum 0 on every axis; decide
// emptiness from uSum and usInsideCount. The caller provides the whole record, working storage
// included, on a 32-byte boundary.
struct alignas(32) SGrainStats
{
    uint32_t aNonZeroMin[3];
    uint32_t aNonZeroMax[3];
    uint32_t aInsideMin[3];
    uint32_t aInsideMax[3];
    uint32_t uSum;          // sum of all 4096 values
    uint16_t usInsideCount; // voxels at or above 8000h
    uint8_t bNonUniform;    // 1 when some voxel differs from the one at (0, 0, 0)
    uint8_t aReserved[9];
    uint8_t aWork[288]; // the operation's accumulators
};
static_assert(offsetof(SGrainStats, uSum) == 48 && offsetof(SGrainStats, aWork) == 64);
static_assert(sizeof(SGrainStats) == 352);

namespace YSimd
{

// Non-zero when any of the 256 (or 16) values of pBlock differs from *pValue; no alignment
// needed. The non-zero value means nothing beyond that.
uint64_t bAnyNotEqualU16x256(const unsigned short* pBlock, const unsigned short* pValue);
uint64_t bAnyNotEqualU16x16(const unsigned short* pBlock, const unsigned short* pValue);

// The same for 256 or 16 bytes and for 256 or 16 32-bit values.
uint64_t bAnyNotEqualU8x256(const uint8_t* pBlock, const uint8_t* pValue);
uint64_t bAnyNotEqualU8x16(const uint8_t* pBlock, const uint8_t* pValue);
uint64_t bAnyNotEqualU32x256(const uint32_t* pBlock, const uint32_t* pValue);
uint64_t bAnyNotEqualU32x16(const uint32_t* pBlock, const uint32_t* pValue);

// Fills poResult for the 64-byte aligned grain; pPrefetch (the grain analysed next, or null) is
// only hinted into the cache, never read.
void AnalyzeGrainU16(SGrainStats* poResult, const unsigned short* pGrain, const void* pPrefetch);

} // namespace YSimd
