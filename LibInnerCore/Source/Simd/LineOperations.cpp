// Operation pointers, resolvers and entries of the line kernels.
#include "Simd/LineKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/LineKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_LINE_OPERATIONS)

bool YSimd::bLineNoneHasBits(const void* pWords, uint32_t nMask, uint64_t nWords)
{
    return YSIMD_POINTER(bLineNoneHasBits)(pWords, nMask, nWords) != 0;
}
