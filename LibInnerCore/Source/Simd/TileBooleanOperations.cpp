// Operation pointers, resolvers and entries of the tile booleans and threshold tests.
#include "Simd/TileBooleanKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/TileBooleanKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_TILE_BOOLEAN_OPERATIONS)
