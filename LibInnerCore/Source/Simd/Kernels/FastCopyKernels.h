#pragma once

// The fast copy and fill kernels of every level.

#include "Simd/Levels.h"

#define YSIMD_FAST_COPY_KERNELS                                                                              \
    void YFastCopy(void* pDst, const void* pSrc, uint64_t nBytes);                                           \
    void YFastCopyNarrow(void* pDst, const void* pSrc, uint64_t nBytes);                                     \
    void YFastCopyStreaming(void* pDst, const void* pSrc, uint64_t nBytes);                                  \
    void YFastCopyInverted(void* pDst, const void* pSrc, uint64_t nBytes);                                   \
    void YFastFill8(void* pDst, uint8_t uValue, uint64_t nBytes);                                            \
    void YFastFill8Streaming(void* pDst, uint8_t uValue, uint64_t nBytes);                                   \
    void YFastFill16(void* pDst, uint16_t usValue, uint64_t nCount);                                         \
    void YFastFill16Streaming(void* pDst, uint16_t usValue, uint64_t nCount);                                \
    void YFastFill32(void* pDst, uint32_t uValue, uint64_t nCount);                                          \
    void YFastFill32Streaming(void* pDst, uint32_t uValue, uint64_t nCount);

YSIMD_DECLARE_VARIANTS(YSIMD_FAST_COPY_KERNELS)
