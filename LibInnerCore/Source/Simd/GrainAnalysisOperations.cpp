// Operation pointers, resolvers and entries of the uniformity tests and the grain analysis.
// Their lowest variants use SSE4.1 (the analysis also POPCNT): callers test sse41 or sse42
// first and otherwise use scalar code.
#include "Simd/GrainAnalysis.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/GrainAnalysisKernels.h"

#define YSIMD_UNIFORMITY (const uint16_t* pBlock, const uint16_t* pValue), (pBlock, pValue)
#define YSIMD_ANALYSIS                                                                                       \
    (SGrainStats * poResult, const uint16_t* pGrain, const void* pPrefetch), (poResult, pGrain, pPrefetch)

YSIMD_OPERATION(bAnyNotEqualU16x256, uint64_t, YSIMD_UNIFORMITY, (avx512bw, Flags), (avx2, Flags),
                (avx, Flags), (sse41, None))
YSIMD_OPERATION(bAnyNotEqualU16x16, uint64_t, YSIMD_UNIFORMITY, (avx512vl, Flags), (avx2, FlagsIfFast256),
                (sse41, None))
YSIMD_OPERATION(AnalyzeGrainU16, void, YSIMD_ANALYSIS, (avx512vl, Flags), (avx2, Flags), (avx, Flags),
                (sse42, None))

YSIMD_ENTRY(bAnyNotEqualU16x256, uint64_t, YSIMD_UNIFORMITY)
YSIMD_ENTRY(bAnyNotEqualU16x16, uint64_t, YSIMD_UNIFORMITY)
YSIMD_ENTRY(AnalyzeGrainU16, void, YSIMD_ANALYSIS)
