#pragma once

// Kernels of the mesh voxelization: the squared distance from a run of voxel centres to a
// triangle, the conversion of a row of squared distances into densities, the 26-neighbour
// vote of the dense fuzzy fill and the scan step of its flood fill.
//
// Coordinates are voxel coordinates: voxel (i, j, k) has its centre at (i + 0.5, j + 0.5,
// k + 0.5); rows run along X.

#include <cstddef>
#include <cstdint>

namespace YSimd
{

// Bytes of the triangle case table: 16384 case codes (1 to 9), indexed by the 14 condition
// bits of a voxel, followed by three zero bytes.
constexpr size_t nTriangleCaseTableBytes = 16384 + 3;

// Fills the case table (the first matching rule of the region classification of a point
// against a triangle). Writing it twice writes the same bytes.
void BuildTriangleCaseTable(uint8_t* pTable);

// Parameter block of TriangleDistanceBlock, one per thread. The caller zero-fills it once,
// stores pCaseTable, and before each call writes afPoint (x of the first voxel centre of
// the run, y and z of the row's centres) and the triangle's corners. The work area is the
// kernel's.
struct alignas(64) STriangleDistanceParams
{
    alignas(16) float afPoint[4];
    alignas(16) float afV0[4];
    alignas(16) float afV1[4];
    alignas(16) float afV2[4];
    alignas(16) float afWork[24];
    const uint8_t* pCaseTable;
    uint8_t aWork2[56];
};
static_assert(sizeof(STriangleDistanceParams) % 64 == 0);

// For every voxel k of the run (centre afPoint + (k, 0, 0)), pRow[k] = min(pRow[k], squared
// distance from the centre to the triangle). The run is count rounded up to a multiple of 4:
// the entries past count receive the same minimum for the voxels at their positions. A
// distance that is not a number (a degenerate triangle) leaves the entry unchanged.
void TriangleDistanceBlock(uint32_t nCount, STriangleDistanceParams* poParams, float* pfRow);

// Constants of MeshDensityRow, in order.
struct SMeshDensityParams
{
    uint32_t uFill;     // both 16-bit halves: the density of inside voxels beyond the band
    float fScale;       // 65535
    float fBias;        // 0.5 + offset x U
    float fBandSquared; // square of the band width
    float fWeight;      // 1 / 65535
};

// Rows of MeshDensityRow, each padded to a multiple of 32 voxels: squared distances and
// sign factors (+U inside, -U outside) 64-byte aligned, densities and winding counts
// 32-byte aligned, 32 accumulators 64-byte aligned.
struct SMeshDensityRows
{
    const float* pfSquared;
    const float* pfScale;
    unsigned short* pDensity;
    const int16_t* pWinding;
    float* pfAccumulators;
};

// For each voxel i of count rounded up to a multiple of 32 (at least 32):
//   squared distance < band squared: density = trunc(65535 x clamp(sqrt(d2) x scale + bias,
//   0, 1) + 0.5); otherwise scale > 0: density = fill; otherwise the density stays;
//   then where the winding count exceeds 1, accumulator i mod 32 grows by density x weight.
void MeshDensityRow(uint32_t nCount, const SMeshDensityParams* poParams, const SMeshDensityRows* poRows);

// Neighbour vote over a flat run of a dense volume (strides in bytes). Position k is the
// element at rowStride/2 + sliceStride/2 + 1 + k; the 26 neighbours of its 3 x 3 x 3 block
// vote: with m = their sum / 26 (rounded down) and v the position's value, dst receives
// 65535 - v when v and m lie on different sides of 8000h, else v. Only src is read, only
// dst written. Processes the positions 0 .. count - r - 1 and returns r, count modulo the
// level's block (62, 14 or 6); the caller does the rest with the same rule.
uint64_t NeighbourSum27U16(unsigned short* pDst, const unsigned short* pSrc, int64_t nRowStride,
                           int64_t nSliceStride, uint64_t nCount);

// One scan of the dense flood fill over 16-bit values (strides in elements). The stack holds
// int32 entries: each the byte distance from the voxel of the entry below to its own voxel;
// the 8 bytes after the top entry hold the top voxel's address. Pops and expands voxels
// along the 14-neighbourhood (6 faces, 8 corners): a neighbour whose value, read as signed,
// is at least the complement of the expanded voxel is marked (complemented) and pushed.
// Stops when the stack is empty (*piTop = -1) or the top index exceeds nLimit (then
// nLimit + 1 to nLimit + 13); stores the top voxel's address after the top entry. Voxel
// reads and writes are relaxed atomic, so floods may share a volume.
void FloodFillScanU16(int32_t* piStack, uint32_t nRowStride, uint32_t nSliceStride, uint64_t nLimit,
                      int32_t* piTop);

} // namespace YSimd
