// Operation pointers, resolvers and entries of the uniformity tests and the grain analysis.
#include "Simd/GrainAnalysis.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/GrainAnalysisKernels.h"

YSIMD_DEFINE_OPERATIONS(YSIMD_GRAIN_ANALYSIS_OPERATIONS)
