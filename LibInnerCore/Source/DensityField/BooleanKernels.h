#pragma once

// The vector kernels of each boolean code, in one table: whole grain against grain, whole
// grain against one value, and a 16 x 16 tile against a window of a slice.

#include "DensityField/BooleanOp.h"

#include "Simd/GrainKernels.h"
#include "Simd/TileBooleanKernels.h"

#include <cstdint>

namespace Kv
{

struct SBooleanKernels
{
    void (*pfnGrain)(TDensity* pDst, const TDensity* pSrc);
    // Applied with 65535 - b instead of b when bComplementValue (difference).
    void (*pfnValue)(TDensity* pDst, uint32_t uValue);
    bool bComplementValue;
    void (*pfnTile)(TDensity* pTile, const TDensity* pSrc, uint64_t nStride);
    // A value a that the code never changes, whatever b is (max(a, b) = a for union at
    // 65535; min(a, ...) = 0 at 0); -1 when there is none.
    int iAbsorbing;
    // The result is b itself when a is this value (union at 0, intersection at 65535),
    // so a constant grain can take a copy of the other grain; -1 when there is none.
    int iIdentity;

    void ApplyValue(TDensity* pDst, TDensity b) const
    {
        pfnValue(pDst, bComplementValue ? 65535u - b : b);
    }
};

// The kernels of a code; nullptr for codes outside 0-4, which combine nothing.
inline const SBooleanKernels* poBooleanKernels(EBooleanOp eOp)
{
    static const SBooleanKernels s_aKernels[] = {
        {&YSimd::UnionGrainU16, &YSimd::UnionGrainU16Const, false, &YSimd::UnionTileU16, 65535, 0},
        {&YSimd::SubtractGrainU16, &YSimd::IntersectGrainU16Const, true, &YSimd::SubtractTileU16, 0, -1},
        {&YSimd::IntersectGrainU16, &YSimd::IntersectGrainU16Const, false, &YSimd::IntersectTileU16, 0,
         65535},
        {&YSimd::AbsDiffGrainU16, &YSimd::AbsDiffGrainU16Const, false, &YSimd::AbsDiffTileU16, -1, -1},
        {&YSimd::SubSatGrainU16, &YSimd::SubSatGrainU16Const, false, &YSimd::SubSatTileU16, 0, -1},
    };
    return unsigned(eOp) < 5 ? &s_aKernels[unsigned(eOp)] : nullptr;
}

// True when no value of the other operand can change a constant a under the code.
inline bool bAbsorbs(TDensity a, EBooleanOp eOp)
{
    const SBooleanKernels* po = poBooleanKernels(eOp);
    return po && po->iAbsorbing == int(a);
}

} // namespace Kv
