// Operation pointers, resolvers and entries of the convolution's row filters and write-back.
#include "Simd/ConvolutionKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/ConvolutionKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_CONVOLUTION_OPERATIONS)
