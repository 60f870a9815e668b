// Operation pointers, resolvers and entries of the SHA-1 block kernels.
#include "Simd/Sha1Kernels.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/Sha1Kernels.h"

#define YSIMD_SHA1_LANES                                                                                     \
    (uint8_t * pStates, const uint8_t* const* ppData, uint64_t nBlocks, void* pWork),                        \
        (pStates, ppData, nBlocks, pWork)

// The SHA extensions beat any vector width for one message. Every base variant needs more
// than SSE2 (see the header).
YSIMD_OPERATION(Sha1Blocks, void,
                (uint8_t * pState, const uint8_t* pData, uint64_t nBlocks, void* pWork, uint64_t nStride),
                (pState, pData, nBlocks, pWork, nStride), (sha, Flags), (avx512vl, Flags), (avx2_bmi2, Flags),
                (avx, Flags), (sse41, Flags), (ssse3, None))
YSIMD_OPERATION(Sha1MultiBufferA, void, YSIMD_SHA1_LANES, (avx512vbmi, Flags), (avx512bw, None))
YSIMD_OPERATION(Sha1MultiBufferB, void, YSIMD_SHA1_LANES, (avx512vbmi, Flags), (avx512vl, Flags),
                (avx2, None))
YSIMD_OPERATION(Sha1MultiBufferC, void, YSIMD_SHA1_LANES, (avx512vbmi, Flags), (avx512vl, Flags),
                (avx2, Flags), (avx, Flags), (sse41, Flags), (ssse3, None))

YSIMD_ENTRY(Sha1Blocks, void,
            (uint8_t * pState, const uint8_t* pData, uint64_t nBlocks, void* pWork, uint64_t nStride),
            (pState, pData, nBlocks, pWork, nStride))
YSIMD_ENTRY(Sha1MultiBufferA, void, YSIMD_SHA1_LANES)
YSIMD_ENTRY(Sha1MultiBufferB, void, YSIMD_SHA1_LANES)
YSIMD_ENTRY(Sha1MultiBufferC, void, YSIMD_SHA1_LANES)
