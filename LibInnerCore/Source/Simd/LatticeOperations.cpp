// Operation pointers, resolvers and entries of the lattice span kernels.
#include "Simd/LatticeKernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/LatticeKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_LATTICE_OPERATIONS)
