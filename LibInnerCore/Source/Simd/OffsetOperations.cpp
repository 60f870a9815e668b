// Operation pointers, resolvers and entries of the chamfer offset kernels.
#include "Simd/OffsetKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/OffsetKernels.h"

#include <immintrin.h>

YSIMD_DEFINE_OPERATIONS(YSIMD_OFFSET_OPERATIONS)

void YSimd::StoreFence()
{
    _mm_sfence();
}
