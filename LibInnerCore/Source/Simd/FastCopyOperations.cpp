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

void YFastCopy(void* pDst, const void* pSrc, uint64_t nBytes)
{
    YSIMD_POINTER(YFastCopy)(pDst, pSrc, nBytes);
}

void YFastCopyNarrow(void* pDst, const void* pSrc, uint64_t nBytes)
{
    YSIMD_POINTER(YFastCopyNarrow)(pDst, pSrc, nBytes);
}

void YFastCopyStreaming(void* pDst, const void* pSrc, uint64_t nBytes)
{
    YSIMD_POINTER(YFastCopyStreaming)(pDst, pSrc, nBytes);
}

void YFastCopyInverted(void* pDst, const void* pSrc, uint64_t nBytes)
{
    YSIMD_POINTER(YFastCopyInverted)(pDst, pSrc, nBytes);
}

void YFastFill8(void* pDst, uint8_t uValue, uint64_t nBytes)
{
    YSIMD_POINTER(YFastFill8)(pDst, uValue, nBytes);
}

void YFastFill8Streaming(void* pDst, uint8_t uValue, uint64_t nBytes)
{
    YSIMD_POINTER(YFastFill8Streaming)(pDst, uValue, nBytes);
}

void YFastFill16(void* pDst, uint16_t usValue, uint64_t nCount)
{
    YSIMD_POINTER(YFastFill16)(pDst, usValue, nCount);
}

void YFastFill16Streaming(void* pDst, uint16_t usValue, uint64_t nCount)
{
    YSIMD_POINTER(YFastFill16Streaming)(pDst, usValue, nCount);
}

void YFastFill32(void* pDst, uint32_t uValue, uint64_t nCount)
{
    YSIMD_POINTER(YFastFill32)(pDst, uValue, nCount);
}

void YFastFill32Streaming(void* pDst, uint32_t uValue, uint64_t nCount)
{
    YSIMD_POINTER(YFastFill32Streaming)(pDst, uValue, nCount);
}
