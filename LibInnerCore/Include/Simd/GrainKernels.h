#pragma once

// Whole-grain operations on 16 x 16 x 16 voxels: 4096 uint16 densities (8192 bytes) or 4096
// uint8 values (4096 bytes), each grain on a 64-byte boundary. The first argument is written;
// a second grain is only read, and may be the first. 16-bit constants use their low 16 bits.

#include <cstdint>

namespace YSimd
{

void ConvertGrainU16ToU8(uint8_t* pDst, const unsigned short* pSrc); // dst = src >> 8
void CopyGrainU16(unsigned short* pDst, const unsigned short* pSrc);
void CopyGrainU8(uint8_t* pDst, const uint8_t* pSrc);
void FillGrainU16(unsigned short* pDst, uint32_t uValue);
void FillGrainU8(uint8_t* pDst, uint32_t uValue);
void SwapGrainU16(unsigned short* pA, unsigned short* pB);
void UnionGrainU16(unsigned short* pDst, const unsigned short* pSrc);     // max(dst, src)
void SubtractGrainU16(unsigned short* pDst, const unsigned short* pSrc);  // min(dst, 65535 - src)
void IntersectGrainU16(unsigned short* pDst, const unsigned short* pSrc); // min(dst, src)
void AbsDiffGrainU16(unsigned short* pDst, const unsigned short* pSrc);   // max - min
void SubSatGrainU16(unsigned short* pDst, const unsigned short* pSrc);    // max(dst, src) - src
void UnionGrainU16Const(unsigned short* pDst, uint32_t uValue);
void IntersectGrainU16Const(unsigned short* pDst, uint32_t uValue);
void AbsDiffGrainU16Const(unsigned short* pDst, uint32_t uValue);
void SubSatGrainU16Const(unsigned short* pDst, uint32_t uValue);

} // namespace YSimd
