#pragma once

// The lattice span kernels, one list entry per operation (Simd/Levels.h);
// Kernels/LatticeKernels.cpp is compiled once per level, without contraction of multiply-add
// pairs, so that every variant gives the bits of the scalar formulas.

#include "Simd/Levels.h"

namespace YSimd
{
struct SBeamSpanParams;
struct SSphereSpanParams;
struct SDistanceToDensityParams;
} // namespace YSimd

// clang-format off
#define YSIMD_LATTICE_OPERATIONS(X) \
    X(Entry, BeamDistanceSpan, void, (float* pfRow, const SBeamSpanParams* poParams, void* pWork), \
        (pfRow, poParams, pWork), \
        (avx512f, Flags), (fma4, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, SphereDistanceSpan, void, (float* pfRow, const SSphereSpanParams* poParams), \
        (pfRow, poParams), \
        (avx512f, Flags), (fma4, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None)) \
    X(Entry, DistanceToDensityRow, void, \
        (unsigned short* pDst, const float* pfSrc, const SDistanceToDensityParams* poParams, uint32_t nCount), \
        (pDst, pfSrc, poParams, nCount), \
        (avx512f, Flags), (fma4, Flags), (avx2, Flags), (avx, Flags), (sse41, Flags), (base, None))
// clang-format on

YSIMD_DECLARE_KERNELS(YSIMD_LATTICE_OPERATIONS)
