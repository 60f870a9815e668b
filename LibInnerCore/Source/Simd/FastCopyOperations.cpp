// Operation pointers, resolvers and entries of the fast copy and fill front-ends.
#include "Simd/FastCopy.h"

#include "Simd/Dispatch.h"
#include "Simd/Kernels/FastCopyKernels.h"

#define YSIMD_COPY (void* pDst, const void* pSrc, uint64_t nBytes), (pDst, pSrc, nBytes)
#define YSIMD_FILL(T) (void* pDst, T uValue, uint64_t nCount), (pDst, uValue, nCount)
#define YSIMD_PLAIN_CHAIN (avx512bw_bmi2, Flags), (avx2, Flags), (base, None)
#define YSIMD_STREAM_CHAIN (avx512vl, Flags), (avx2, Flags), (base, None)

YSIMD_OPERATION(YFastCopy, void, YSIMD_COPY, (avx512bw_bmi2, Flags), (avx, FlagsUnlessPrefer128),
                (base, None))
YSIMD_OPERATION(YFastCopyNarrow, void, YSIMD_COPY, (avx512vl_bmi2, Flags), (avx, FlagsUnlessPrefer128),
                (base, None))
YSIMD_OPERATION(YFastCopyStreaming, void, YSIMD_COPY, (avx512vl, Flags), (avx, FlagsUnlessPrefer128),
                (base, None))
YSIMD_OPERATION(YFastCopyInverted, void, YSIMD_COPY, YSIMD_PLAIN_CHAIN)
YSIMD_OPERATION(YFastFill8, void, YSIMD_FILL(uint8_t), YSIMD_PLAIN_CHAIN)
YSIMD_OPERATION(YFastFill16, void, YSIMD_FILL(uint16_t), YSIMD_PLAIN_CHAIN)
YSIMD_OPERATION(YFastFill32, void, YSIMD_FILL(uint32_t), YSIMD_PLAIN_CHAIN)
YSIMD_OPERATION(YFastFill8Streaming, void, YSIMD_FILL(uint8_t), YSIMD_STREAM_CHAIN)
YSIMD_OPERATION(YFastFill16Streaming, void, YSIMD_FILL(uint16_t), YSIMD_STREAM_CHAIN)
YSIMD_OPERATION(YFastFill32Streaming, void, YSIMD_FILL(uint32_t), YSIMD_STREAM_CHAIN)

YSIMD_GLOBAL_ENTRY(YFastCopy, void, YSIMD_COPY)
YSIMD_GLOBAL_ENTRY(YFastCopyNarrow, void, YSIMD_COPY)
YSIMD_GLOBAL_ENTRY(YFastCopyStreaming, void, YSIMD_COPY)
YSIMD_GLOBAL_ENTRY(YFastCopyInverted, void, YSIMD_COPY)
YSIMD_GLOBAL_ENTRY(YFastFill8, void, YSIMD_FILL(uint8_t))
YSIMD_GLOBAL_ENTRY(YFastFill8Streaming, void, YSIMD_FILL(uint8_t))
YSIMD_GLOBAL_ENTRY(YFastFill16, void, YSIMD_FILL(uint16_t))
YSIMD_GLOBAL_ENTRY(YFastFill16Streaming, void, YSIMD_FILL(uint16_t))
YSIMD_GLOBAL_ENTRY(YFastFill32, void, YSIMD_FILL(uint32_t))
YSIMD_GLOBAL_ENTRY(YFastFill32Streaming, void, YSIMD_FILL(uint32_t))
