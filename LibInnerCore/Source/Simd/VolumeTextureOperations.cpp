// Operation pointers, resolvers and entries of the downsampling, octant fills and dilation.
#include "Simd/VolumeTextureKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/VolumeTextureKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_VOLUME_TEXTURE_OPERATIONS)
