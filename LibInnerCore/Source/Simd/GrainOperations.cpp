// Operation pointers, resolvers and entries of the grain kernels.
#include "Simd/GrainKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/GrainKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_GRAIN_OPERATIONS)
