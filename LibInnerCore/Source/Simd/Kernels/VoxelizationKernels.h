#pragma once

// The voxelization kernels, one list entry per operation (Simd/Levels.h);
// Kernels/VoxelizationKernels.cpp is compiled once per level, without contraction of
// multiply-add pairs, so that every variant gives the bits of the scalar rule.

#include "Simd/Levels.h"

namespace YSimd
{
struct STriangleDistanceParams;
struct SMeshDensityParams;
struct SMeshDensityRows;
} // namespace YSimd

// clang-format off
#define YSIMD_VOXELIZATION_OPERATIONS(X) \
    X(Entry, TriangleDistanceBlock, void, \
        (uint32_t nCount, STriangleDistanceParams* poParams, float* pfRow), (nCount, poParams, pfRow), \
        (avx512vl, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, MeshDensityRow, void, \
        (uint32_t nCount, const SMeshDensityParams* poParams, const SMeshDensityRows* poRows), \
        (nCount, poParams, poRows), \
        (avx512vl, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, NeighbourSum27U16, uint64_t, \
        (unsigned short * pDst, const unsigned short* pSrc, int64_t nRowStride, int64_t nSliceStride, uint64_t nCount), \
        (pDst, pSrc, nRowStride, nSliceStride, nCount), \
        (avx512vl, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None)) \
    X(Single, FloodFillScanU16, void, \
        (int32_t * piStack, uint32_t nRowStride, uint32_t nSliceStride, uint64_t nLimit, int32_t* piTop), \
        (piStack, nRowStride, nSliceStride, nLimit, piTop), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_VOXELIZATION_OPERATIONS)
