#pragma once

// The engine's own memory copy and fill front-ends, dispatched like the vector kernels. No
// alignment is needed; copies must not overlap. Counts are bytes for the copies and
// YFastFill8, elements for the 16- and 32-bit fills, which write their value little-endian and
// in phase from the destination's first byte whatever its address. The streaming forms write
// the bulk with non-temporal stores and end without a store fence: issue one before another
// thread reads the memory.

#include <cstdint>

void YFastCopy(void* pDst, const void* pSrc, uint64_t nBytes);
// As YFastCopy, never with registers wider than 256 bits.
void YFastCopyNarrow(void* pDst, const void* pSrc, uint64_t nBytes);
void YFastCopyStreaming(void* pDst, const void* pSrc, uint64_t nBytes);
// dst[i] = ~src[i]
void YFastCopyInverted(void* pDst, const void* pSrc, uint64_t nBytes);
void YFastFill8(void* pDst, uint8_t uValue, uint64_t nBytes);
void YFastFill8Streaming(void* pDst, uint8_t uValue, uint64_t nBytes);
void YFastFill16(void* pDst, unsigned short usValue, uint64_t nCount);
void YFastFill16Streaming(void* pDst, unsigned short usValue, uint64_t nCount);
void YFastFill32(void* pDst, uint32_t uValue, uint64_t nCount);
void YFastFill32Streaming(void* pDst, uint32_t uValue, uint64_t nCount);
