// Operation pointers, resolvers and entries of the chamfer offset kernels.
#include "Simd/OffsetKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/OffsetKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_OFFSET_OPERATIONS)
