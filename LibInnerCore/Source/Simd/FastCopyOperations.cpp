// Operation pointers, resolvers and entries of the fast copy and fill front-ends.
#include "Simd/FastCopy.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/FastCopyKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_FAST_COPY_OPERATIONS)
