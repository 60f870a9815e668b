#pragma once

// Half-resolution grains and the filling of empty texture voxels. Grains hold 16^3 values, x
// fastest, on 64-byte boundaries; an octant pointer points to the first voxel of an 8^3
// sub-block of a grain (voxel (i, j, k) at i + 16 j + 256 k).

#include <cstdint>

namespace YSimd
{

// The 2 x 2 x 2 reduction of a grain into an octant of another: pairs averaged along z, then y,
// then x, each average (a + b + 1) / 2. Only the octant's 512 voxels are written.
void DownsampleGrainU16(unsigned short* pDstOctant, const unsigned short* pSrcGrain);
void DownsampleBlockU8(uint8_t* pDstOctant, const uint8_t* pSrcGrain);
// The low 16 (8) bits of uValue into the 512 voxels of the octant.
void FillOctantU16(unsigned short* pDstOctant, uint64_t uValue);
void FillOctantU8(uint8_t* pDstOctant, uint64_t uValue);

// Each voxel of the grain G (read from the yz-slab) is copied; a zero voxel takes instead the
// mean of its six face neighbours over the n of them that are not zero (S / n rounded to
// nearest, ties to even; 0 when n is 0). The x-slab holds G's rows with the neighbour grains in
// -x and +x beside them (row stride 48, slice stride 768 bytes); the yz-slab holds G's slices
// with the rows of the neighbours in -y and +y before and after (row stride 16, slice stride
// 768 bytes) and the neighbours in -z and +z as 16 slices before and after. Both pointers point
// to G's voxel (0, 0, 0). The Min2 form takes the mean only where n is at least 2.
void DilateMeanGrainU8(uint8_t* pDst, const uint8_t* pXSlab, const uint8_t* pYZSlab);
void DilateMeanGrainU8Min2(uint8_t* pDst, const uint8_t* pXSlab, const uint8_t* pYZSlab);

} // namespace YSimd
