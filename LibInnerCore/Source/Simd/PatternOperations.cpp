// Operation pointers, resolvers and entries of the pattern density kernels.
#include "Simd/PatternKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/PatternKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_PATTERN_OPERATIONS)
