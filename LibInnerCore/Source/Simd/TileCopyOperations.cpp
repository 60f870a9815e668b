// Operation pointers, resolvers and entries of the tile copy-out kernels.
#include "Simd/TileCopyKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/TileCopyKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_TILE_COPY_OPERATIONS)
