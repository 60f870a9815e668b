#pragma once

// Kernels behind YFastLine. Lines start on 64-byte boundaries; counts are 32-bit words, a
// positive multiple of 64 unless noted; the destination comes first. Unless noted the count is
// that of the source (of the destination for the interleavers and the resampler).

#include <cstdint>

namespace YSimd
{

void LineCopy(void* pDst, const void* pSrc, uint64_t nWords);
// Exchanges nWords 32-bit words between a and b (which do not overlap); any count.
void LineSwap(void* pA, void* pB, uint64_t nWords);
void LineFill32(void* pDst, uint32_t nPattern, uint64_t nWords);
void LineNot(void* pDst, const void* pSrc, uint64_t nWords);
// Unsigned 16-bit minimum and maximum per element.
void LineMinU16(void* pDst, const void* pA, const void* pB, uint64_t nWords);
void LineMaxU16(void* pDst, const void* pA, const void* pB, uint64_t nWords);
// The smallest uint16 in the low half, the largest in the high half.
uint32_t LineMinMaxU16(const void* pSrc, uint64_t nWords);
// y = trunc(clamp(x * factor - offset, 0, 65535)); the AVX-512, FMA and FMA4 variants fuse
// the multiply-subtract, so results at an integer boundary may differ by one from the others.
void LineScaleU16(void* pDst, const void* pSrc, const double* pdFactor, const double* pdOffset,
                  uint64_t nWords);
// y = min(65535, 2x + 1).
void LineDoubleAddSatU16(void* pDst, const void* pSrc, uint64_t nWords);
// (a (256 - w) + b w) >> 8 per byte, w in 0..256; (a (65536 - w) + b w) >> 16 per uint16,
// w in 0..65536. The Alt twins never use 512-bit registers.
void LineBlend8(void* pDst, const void* pA, const void* pB, uint32_t nWeight, uint64_t nWords);
void LineBlend16(void* pDst, const void* pA, const void* pB, uint32_t nWeight, uint64_t nWords);
void LineBlend8Alt(void* pDst, const void* pA, const void* pB, uint32_t nWeight, uint64_t nWords);
void LineBlend16Alt(void* pDst, const void* pA, const void* pB, uint32_t nWeight, uint64_t nWords);
// 8-bit samples interpolated at the positions of a YFastLineScaler table; nWords of output.
void LineResample(void* pDst, const void* pSrc, const uint32_t* pnTable, uint64_t nWords);
void LineResampleAlt(void* pDst, const void* pSrc, const uint32_t* pnTable, uint64_t nWords);
// Byte k = uint16 k >> 8.
void LineU16ToU8(void* pDst, const void* pSrc, uint64_t nWords);
// FFh where bit 7 is set, else 0.
void LineSignToMask8(void* pDst, const void* pSrc, uint64_t nWords);
// Bit j of output byte i = bit 7 of source byte 8i + j.
void LineSignToBits(void* pDst, const void* pSrc, uint64_t nWords);
// Pixel k = FF000000h | g * 010101h.
void LineFromGray8(void* pDst, const void* pSrc, uint64_t nWords);
// Planes P0.. at pSrc + i * stride (unaligned beyond the first); pixel bytes from low to high
// P2 P0 P1 0, or P3 P2 P1 P0.
void LineFromPlanar3(void* pDst, const void* pSrc, uint64_t nStride, uint64_t nWords);
void LineFromPlanar4(void* pDst, const void* pSrc, uint64_t nStride, uint64_t nWords);
// 32-bit pixels (bytes b0 low to b3) to b3:4 b2:4 b1:4 b0:4, and to b1:5 b2:5 b0:5 0.
void LinePack4444(void* pDst, const void* pSrc, uint64_t nWords);
void LinePack5551(void* pDst, const void* pSrc, uint64_t nWords);
// Whether no word among the first nWords (any count from 1) has a bit of the mask.
bool bLineNoneHasBits(const void* pWords, uint32_t nMask, uint64_t nWords);

} // namespace YSimd
