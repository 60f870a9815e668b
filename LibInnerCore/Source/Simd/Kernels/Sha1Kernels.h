#pragma once

// The SHA-1 block kernels of every level (Kernels/Sha1Kernels.cpp compiled per level).

#include "Simd/Levels.h"

#define YSIMD_SHA1_KERNELS                                                                                   \
    void Sha1Blocks(uint8_t* pState, const uint8_t* pData, uint64_t nBlocks, void* pWork, uint64_t nStride); \
    void Sha1MultiBufferA(uint8_t* pStates, const uint8_t* const* ppData, uint64_t nBlocks, void* pWork);    \
    void Sha1MultiBufferB(uint8_t* pStates, const uint8_t* const* ppData, uint64_t nBlocks, void* pWork);    \
    void Sha1MultiBufferC(uint8_t* pStates, const uint8_t* const* ppData, uint64_t nBlocks, void* pWork);

YSIMD_DECLARE_VARIANTS(YSIMD_SHA1_KERNELS)
