// Line kernels, compiled once per level: whole 256-byte groups in registers of the level's
// move width, the words after the last whole group one at a time.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/LineKernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{

using VMove = TV<uint64_t, kMoveBytes>;
constexpr size_t kGroupBytes = 256;
constexpr size_t kPerGroup = kGroupBytes / sizeof(VMove);

} // namespace

void LineSwap(void* pA, void* pB, uint64_t nWords)
{
    auto* a = static_cast<uint8_t*>(pA);
    auto* b = static_cast<uint8_t*>(pB);
    const uint64_t nBytes = nWords * 4;
    const uint64_t nBody = nBytes - nBytes % kGroupBytes;
    for (uint64_t i = 0; i < nBody; i += kGroupBytes)
    {
        VMove va[kPerGroup], vb[kPerGroup];
        for (size_t k = 0; k < kPerGroup; ++k)
        {
            va[k] = vLoad<VMove>(a + i + k * sizeof(VMove));
            vb[k] = vLoad<VMove>(b + i + k * sizeof(VMove));
        }
        for (size_t k = 0; k < kPerGroup; ++k)
        {
            Store(a + i + k * sizeof(VMove), vb[k]);
            Store(b + i + k * sizeof(VMove), va[k]);
        }
    }
    auto* pnA = reinterpret_cast<uint32_t*>(a + nBody);
    auto* pnB = reinterpret_cast<uint32_t*>(b + nBody);
    for (uint64_t k = 0; k < (nBytes - nBody) / 4; ++k)
    {
        const uint32_t n = pnA[k];
        pnA[k] = pnB[k];
        pnB[k] = n;
    }
}

} // namespace YSimd::YSIMD_LEVEL_NS
