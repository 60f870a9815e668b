#pragma once

// Yes-or-no answers about whole grains (16^3 values, x fastest, on 64-byte boundaries) and the
// coarse classes of their eight octants (octant k starts at x = 8 (k mod 2), y = 8 (k/2 mod 2),
// z = 8 (k/4)), for loops that decide from them whether to touch the voxels at all.

#include <cstdint>

namespace YSimd
{

// Some voxel at or above half density (bit 15 set).
bool bAnyAboveHalfGrainU16(const unsigned short* pGrain);
// At some position bit 15 is set in a and clear in b.
bool bAnyAboveHalfOnlyInFirstU16(const unsigned short* pA, const unsigned short* pB);
// At some position bit 15 is set in both.
bool bAnyAboveHalfInBothU16(const unsigned short* pA, const unsigned short* pB);
bool bAnyNonZeroGrainU8(const uint8_t* pGrain);
// Some byte equals the low byte of uValue.
bool bAnyEqualGrainU8(const uint8_t* pGrain, uint64_t uValue);

// Octant class codes.
constexpr uint32_t nOctantEmpty = 1, nOctantBelowHalf = 4, nOctantFull = 16, nOctantMixed = 64;
// Writes the class of octant k to anOut[k]: empty when every value has none of the form's high
// bits (top 8, 5 or 4) set, below half when none has bit 15, full when every value has all the
// high bits, else mixed.
void ClassifyOctantsU16Top8(uint32_t* anOut, const unsigned short* pGrain);
void ClassifyOctantsU16Top5(uint32_t* anOut, const unsigned short* pGrain);
void ClassifyOctantsU16Top4(uint32_t* anOut, const unsigned short* pGrain);
// anOut[k] non-zero exactly when octant k of the uint8 grain holds a value that differs from
// its first voxel.
void OctantDiffMasksU8(uint64_t* anOut, const uint8_t* pGrain);

// Cache hints for the grain processed next (8192 or 4096 bytes); they never fault.
void PrefetchGrainU16(const void* pGrain);
void PrefetchGrainU8(const void* pGrain);

} // namespace YSimd
