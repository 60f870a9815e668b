// Operation pointers, resolvers and entries of the triangle normal kernels.
#include "Simd/NormalKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/NormalKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_NORMAL_OPERATIONS)
