#pragma once

// Kernels of the chamfer offset: the row initialisation of an extended-density slice from the
// two slices before it, the two in-slice passes and the stores back into 16-bit densities.
//
// Extended densities are int32 in chamfer units (one voxel step along an axis is 18918, so a
// voxel diagonal spans half the density range): a partial voxel holds its density, and the
// propagation continues the ramp beyond 0 (dilation) or 65535 (erosion). Dilation marks an
// unset value with -2^30 and takes maxima of neighbour - weight; erosion marks it with +2^30
// and takes minima of neighbour + weight. A value is valid strictly inside the sentinel.
//
// Slices are rows of W int32 values (rows contiguous, 64-byte aligned). The caller fills them
// with the sentinel and writes only voxels at least two rows and columns inside a working
// rectangle, so every neighbour read stays inside the slice.

#include <cstddef>
#include <cstdint>

namespace YSimd
{

constexpr int32_t iOffsetStep = 18918;
constexpr int32_t iDilateUnset = -(1 << 30);
constexpr int32_t iErodeUnset = 1 << 30;

// One term of a chamfer mask: the neighbour at (dx, dy) in the slice dz steps back along
// the sweep (0: the same slice) and its weight.
struct SChamferTerm
{
    int8_t dx, dy, dz;
    int32_t iWeight;
};

// The in-slice mask of the first (descending) pass; the second pass reads the same terms
// negated. The first term is the in-row neighbour, already updated in the pass.
constexpr SChamferTerm aInSliceMask[8] = {
    {1, 0, 0, 18918},  {0, 1, 0, 18918}, {-1, 1, 0, 26755}, {1, 1, 0, 26755},
    {-2, 1, 0, 42303}, {2, 1, 0, 42303}, {-1, 2, 0, 42303}, {1, 2, 0, 42303},
};

// The 41 terms taken from the previous slice (dz 1) and the slice before it (dz 2).
constexpr SChamferTerm aCrossSliceMask[41] = {
    {0, 0, 1, 18918},   {-1, 0, 1, 26755},  {1, 0, 1, 26755},   {0, -1, 1, 26755},  {0, 1, 1, 26755},
    {-1, -1, 1, 42303}, {1, -1, 1, 42303},  {-1, 1, 1, 42303},  {1, 1, 1, 42303},   {-2, 0, 1, 42303},
    {2, 0, 1, 42303},   {0, -2, 1, 42303},  {0, 2, 1, 42303},   {-2, -1, 1, 46341}, {2, -1, 1, 46341},
    {-2, 1, 1, 46341},  {2, 1, 1, 46341},   {-1, -2, 1, 46341}, {1, -2, 1, 46341},  {-1, 2, 1, 46341},
    {1, 2, 1, 46341},   {-2, -2, 1, 56756}, {2, -2, 1, 56756},  {-2, 2, 1, 56756},  {2, 2, 1, 56756},
    {-1, 0, 2, 42303},  {1, 0, 2, 42303},   {0, -1, 2, 42303},  {0, 1, 2, 42303},   {-1, -1, 2, 46341},
    {1, -1, 2, 46341},  {-1, 1, 2, 46341},  {1, 1, 2, 46341},   {-2, -1, 2, 56756}, {2, -1, 2, 56756},
    {-2, 1, 2, 56756},  {2, 1, 2, 56756},   {-1, -2, 2, 56756}, {1, -2, 2, 56756},  {-1, 2, 2, 56756},
    {1, 2, 2, 56756},
};

// Row initialisation of count voxels (at least 1) from pDst on; pPrev1 and pPrev2 point to the
// same voxel of the previous slice and of the one before, pDensity to its input density;
// nRowBytes is the slices' row length in bytes. Dilation: density 0 takes the maximum of
// neighbour - weight over aCrossSliceMask, 65535 takes -2^30, any other density itself.
// Erosion: 65535 takes the minimum of neighbour + weight, 0 takes +2^30, others themselves.
// Nothing beyond count voxels is written; pDst overlaps none of the inputs. Any processor.
void DilateRowI32(int32_t* pDst, const int32_t* pPrev1, const int32_t* pPrev2, const uint16_t* pDensity,
                  size_t nRowBytes, uint32_t nCount);
void ErodeRowI32(int32_t* pDst, const int32_t* pPrev1, const int32_t* pPrev2, const uint16_t* pDensity,
                 size_t nRowBytes, uint32_t nCount);

// In-slice passes over count voxels when count is at least 8; they return the voxels left for
// the caller's scalar code in the same direction: none then, all count below 8. Each eligible
// voxel (density 0 in
// dilation, 65535 in erosion) combines its own value with the in-row neighbour just updated
// and the terms of aInSliceMask in the rows at iRowOffset and 2 iRowOffset bytes, and stores
// the result when it is valid. Pass A runs backwards from the voxel before pValues (the
// pointers point just past the run) and reads the in-row neighbour after each voxel; pass B
// runs forwards from pValues and reads the one before (the caller passes the negative row
// length, and the mask's terms negated follow).
uint32_t OffsetMaxPassA(int32_t* pValues, const uint16_t* pDensity, ptrdiff_t iRowOffset, uint32_t nCount);
uint32_t OffsetMaxPassB(int32_t* pValues, const uint16_t* pDensity, ptrdiff_t iRowOffset, uint32_t nCount);
uint32_t OffsetMinPassA(int32_t* pValues, const uint16_t* pDensity, ptrdiff_t iRowOffset, uint32_t nCount);
uint32_t OffsetMinPassB(int32_t* pValues, const uint16_t* pDensity, ptrdiff_t iRowOffset, uint32_t nCount);

// Stores of count voxels (a positive multiple of 32; pointers 32-byte aligned), v =
// clamp(value + iOffset, 0, 65535) for valid values:
//   ClampA (dilation), ClampB (erosion): dst = v where valid, else src;
//   MaxA: dst = max(dst, v) where valid (> -2^30); MinA: dst = min(dst, v) where valid
//   (< 2^30); other voxels keep dst.
void OffsetStoreClampA(uint16_t* pDst, const int32_t* pValues, int32_t iOffset, uint32_t nCount,
                       const uint16_t* pSrc);
void OffsetStoreClampB(uint16_t* pDst, const int32_t* pValues, int32_t iOffset, uint32_t nCount,
                       const uint16_t* pSrc);
void OffsetStoreMaxA(uint16_t* pDst, const int32_t* pValues, int32_t iOffset, uint32_t nCount);
void OffsetStoreMinA(uint16_t* pDst, const int32_t* pValues, int32_t iOffset, uint32_t nCount);

// The gradient repair's choice over a row of count voxels (0 or more), for both of its sweeps.
// pRow is the row, read one voxel beyond either end; pYLow / pZLow the rows before it in y and
// z, pYHigh / pZHigh those after it. A sweep in the direction iDir (+1 forward, -1 backward)
// has passed the rows on the low side (forward) or the high side (backward) and has yet to reach
// the others. For a sweep, a voxel of density h takes as its candidates the voxel before it in
// the sweep's direction, then the one of the row it has passed in y, then in z, and picks m, the
// first of largest |h - m|. It is left as it is when m == h, when m lies on the other side of h
// than the surface (m > h for h >= 0x8000, m < h below), or when the voxel after it or those of
// the rows it has yet to reach differ from h by more than |h - m| (forward) or by as much
// (backward). Else its code is the candidate's number 0, 1, 2 when m lies on h's side of
// 0x8000, and nRepairAcross when not, and pStep gets its step in doubles: (h - m) * 18918 / g,
// or (h - 32767) * 18918 / g across, g = sqrt(sum over the three candidates c of (h - c)^2).
// The new density is the step plus the candidate's repaired density (32767 across), rounded.
// At most one sweep changes a voxel (the forward one needs |h - m| as large as every distance
// on the high side, the backward one larger than every one on the low side): pCode gets that
// sweep's code, with nRepairBackward added for the backward one, where that sweep may change
// voxels (bForward, bBackward), else nRepairKeep. A voxel left as it is leaves pStep as it finds
// it or writes anything there. True when a code is not nRepairKeep. Any processor.
constexpr uint8_t nRepairAcross = 3;
constexpr uint8_t nRepairKeep = 4;
constexpr uint8_t nRepairBackward = 8;
bool RepairCandidates(uint8_t* pCode, double* pStep, const uint16_t* pRow, const uint16_t* pYLow,
                      const uint16_t* pZLow, const uint16_t* pYHigh, const uint16_t* pZHigh, bool bForward,
                      bool bBackward, uint32_t nCount);

// The seeding's bit masks of count voxels (0 or more): bit k of pBits[i] tells about voxel
// 64 i + k; the (count + 63) / 64 words are written whole, bits beyond count 0. PartialBits:
// the density lies strictly between 0 and 65535. LiveBitsMax: the value lies above iLimit;
// LiveBitsMin: below it. Any processor.
void OffsetPartialBits(uint64_t* pBits, const uint16_t* pDensity, uint32_t nCount);
void OffsetLiveBitsMax(uint64_t* pBits, const int32_t* pValues, int32_t iLimit, uint32_t nCount);
void OffsetLiveBitsMin(uint64_t* pBits, const int32_t* pValues, int32_t iLimit, uint32_t nCount);

} // namespace YSimd
