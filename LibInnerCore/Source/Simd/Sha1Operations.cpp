// Operation pointers, resolvers and entries of the SHA-1 block kernels.
#include "Simd/Sha1Kernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/Sha1Kernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_SHA1_OPERATIONS)
