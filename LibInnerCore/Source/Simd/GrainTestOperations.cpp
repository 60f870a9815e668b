// Operation pointers, resolvers and entries of the grain tests and octant classification.
#include "Simd/GrainTests.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/GrainTestKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_GRAIN_TEST_OPERATIONS)

bool YSimd::bAnyAboveHalfGrainU16(const unsigned short* pGrain)
{
    // The comparison with zero lets a kernel report a hit with whatever non-zero value it has at
    // hand, while callers still get a plain bool. The entries below do the same.
    return YSIMD_POINTER(bAnyAboveHalfGrainU16)(pGrain) != 0;
}

bool YSimd::bAnyAboveHalfOnlyInFirstU16(const unsigned short* pA, const unsigned short* pB)
{
    return YSIMD_POINTER(bAnyAboveHalfOnlyInFirstU16)(pA, pB) != 0;
}

bool YSimd::bAnyAboveHalfInBothU16(const unsigned short* pA, const unsigned short* pB)
{
    return YSIMD_POINTER(bAnyAboveHalfInBothU16)(pA, pB) != 0;
}

bool YSimd::bAnyNonZeroGrainU8(const uint8_t* pGrain)
{
    return YSIMD_POINTER(bAnyNonZeroGrainU8)(pGrain) != 0;
}

bool YSimd::bAnyEqualGrainU8(const uint8_t* pGrain, uint64_t uValue)
{
    // uValue is handed on as a 64-bit value, although the grain holds bytes.
    return YSIMD_POINTER(bAnyEqualGrainU8)(pGrain, uValue) != 0;
}
