#pragma once

// SHA-1 compression of whole 64-byte blocks; padding and message length are the caller's
// (YSHA1). A state is 20 bytes in digest order: five 32-bit words, most significant byte
// first, so a finished state is the digest.
//
// The work area is scratch of 320 bytes per lane, on a 64-byte boundary; its contents mean
// nothing before or after a call. Multi-lane states sit in 32-byte slots (the state in the
// first 20 bytes; the kernels may overwrite the other 12), the slot array on a 64-byte
// boundary; lane i reads block b at ppData[i] + 64 b.
//
// Every operation runs on every processor; which of them pays is the lane plan's answer.

#include <cstdint>

namespace YSimd
{

// nBlocks blocks, each nStride bytes after the one before: 64 walks a message, 0 repeats
// one block.
void Sha1Blocks(uint8_t* pState, const uint8_t* pData, uint64_t nBlocks, void* pWork, uint64_t nStride);
// nBlocks blocks in each of 16, 8 or 4 lanes.
void Sha1MultiBufferA(uint8_t* pStates, const uint8_t* const* ppData, uint64_t nBlocks, void* pWork);
void Sha1MultiBufferB(uint8_t* pStates, const uint8_t* const* ppData, uint64_t nBlocks, void* pWork);
void Sha1MultiBufferC(uint8_t* pStates, const uint8_t* const* ppData, uint64_t nBlocks, void* pWork);

// How to hash many equally long messages on this processor (its active flags, read at each
// call): in groups of nLanes (16 with AVX-512BW at a vector width of 512 bits through
// Sha1MultiBufferA, 8 with AVX2 at 256 bits through B, 4 with SSSE3 through C, else 1: one
// message at a time through Sha1Blocks), and a group of at most nAloneUpTo messages one by
// one, which is faster than a partly empty multi-lane call (3 with the SHA extensions, else
// 1).
struct SSha1LanePlan
{
    uint32_t nLanes;
    uint32_t nAloneUpTo;
};
SSha1LanePlan oSha1LanePlan();

} // namespace YSimd
