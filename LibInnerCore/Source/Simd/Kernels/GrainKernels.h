#pragma once

// The grain kernels of every level (Kernels/GrainKernels.cpp compiled per level).

#include "Simd/Levels.h"

#define YSIMD_GRAIN_KERNELS                                                                                  \
    void ConvertGrainU16ToU8(uint8_t* pDst, const uint16_t* pSrc);                                           \
    void CopyGrainU16(uint16_t* pDst, const uint16_t* pSrc);                                                 \
    void CopyGrainU8(uint8_t* pDst, const uint8_t* pSrc);                                                    \
    void FillGrainU16(uint16_t* pDst, uint32_t uValue);                                                      \
    void FillGrainU8(uint8_t* pDst, uint32_t uValue);                                                        \
    void SwapGrainU16(uint16_t* pA, uint16_t* pB);                                                           \
    void UnionGrainU16(uint16_t* pDst, const uint16_t* pSrc);                                                \
    void SubtractGrainU16(uint16_t* pDst, const uint16_t* pSrc);                                             \
    void IntersectGrainU16(uint16_t* pDst, const uint16_t* pSrc);                                            \
    void AbsDiffGrainU16(uint16_t* pDst, const uint16_t* pSrc);                                              \
    void SubSatGrainU16(uint16_t* pDst, const uint16_t* pSrc);                                               \
    void UnionGrainU16Const(uint16_t* pDst, uint32_t uValue);                                                \
    void IntersectGrainU16Const(uint16_t* pDst, uint32_t uValue);                                            \
    void AbsDiffGrainU16Const(uint16_t* pDst, uint32_t uValue);                                              \
    void SubSatGrainU16Const(uint16_t* pDst, uint32_t uValue);

YSIMD_DECLARE_VARIANTS(YSIMD_GRAIN_KERNELS)
