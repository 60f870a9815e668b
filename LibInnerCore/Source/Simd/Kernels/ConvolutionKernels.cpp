// Row filters and grain write-back of the convolution, compiled once per level. The lanes of an
// element are independent: the compiler spreads the 16-lane inner loops over the level's vector
// registers.
#include "Simd/LevelVector.h"

#include "Simd/Kernels/ConvolutionKernels.h"

namespace YSimd::YSIMD_LEVEL_NS
{
namespace
{
constexpr uint32_t nLanes = 16;

// Gives the smaller argument; the row filters use it to hold an index at the last element.
inline uint32_t nLast(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}
} // namespace

// A running sum gives the box of 2 * nRadius + 1 elements at a cost that does not grow with the
// radius. nCount must be at least 1, and pDst must not overlap pSrc, because elements leaving the
// window are read after earlier results were written.
void ConvolveRowA(uint32_t* pDst, const uint32_t* pSrc, uint32_t nRadius, uint32_t nCount, uint32_t nScale)
{
    // S(-1): the window centred just before the row, its left part clamped to the first element.
    uint64_t anSum[nLanes];
    for (uint32_t l = 0; l < nLanes; ++l)
        anSum[l] = uint64_t(nRadius + 1) * pSrc[l];
    for (uint32_t k = 0; k < nRadius; ++k)
    {
        const uint32_t* p = pSrc + nLanes * nLast(k, nCount - 1);
        for (uint32_t l = 0; l < nLanes; ++l)
            anSum[l] += p[l];
    }
    for (uint32_t i = 0; i < nCount; ++i)
    {
        const uint32_t* pIn = pSrc + nLanes * nLast(i + nRadius, nCount - 1);
        const uint32_t* pOut = pSrc + nLanes * (i > nRadius ? i - nRadius - 1 : 0);
        uint32_t* pD = pDst + nLanes * i;
        for (uint32_t l = 0; l < nLanes; ++l)
        {
            // The difference may wrap below zero; unsigned arithmetic still leaves the right sum.
            anSum[l] += uint64_t(pIn[l]) - pOut[l];
            // nScale is a 16-bit fraction. For radius 1 and scale 21845, three values of 300 give
            // 900 * 21845, which the rounding term brings to 300 instead of 299.
            const uint64_t v = (anSum[l] * nScale + 0x7FFF) >> 16;
            pD[l] = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
        }
    }
}

void ConvolveRowB(uint32_t* pDst, const uint32_t* pSrc, uint32_t nCount, const uint32_t* pnWeights,
                  uint32_t nWeights, uint32_t nStride)
{
    const int64_t c = int64_t(nWeights - 1) / 2;
    const int64_t nEnd = int64_t(nCount) - 1;
    for (int64_t i = 0; i < int64_t(nCount); ++i)
    {
        uint64_t anAcc[nLanes] = {};
        for (int64_t k = int64_t(nWeights) - 1; k >= 0; --k)
        {
            // Five weights give c = 2, so at i = 0 the first two weights fall on element 0. Four
            // weights give c = 1, with one element before and two after.
            int64_t j = i + k - c;
            j = j < 0 ? 0 : (j > nEnd ? nEnd : j);
            const uint32_t* p = pSrc + nLanes * j;
            const uint64_t w = pnWeights[k];
            for (uint32_t l = 0; l < nLanes; ++l)
                anAcc[l] += w * p[l];
        }
        uint32_t* pD = pDst + uint64_t(i) * nStride * nLanes;
        // Weights that sum to 65536 keep the level. The shift truncates, and the result is not
        // capped as in ConvolveRowA.
        for (uint32_t l = 0; l < nLanes; ++l)
            pD[l] = uint32_t(anAcc[l] >> 16);
    }
}

void ScaleU32ToU16Row(unsigned short* pDst, const uint32_t* pSrc, uint32_t nFactor, int32_t iOffset)
{
    for (uint32_t i = 0; i < 4096; ++i)
    {
        // The high half of the product is the value times nFactor / 2^32: 0x80000000 with factor
        // 65536 gives 32768, and an offset of -100 makes it 32668.
        const uint32_t h = uint32_t((uint64_t(pSrc[i]) * nFactor) >> 32);
        const int32_t v = int32_t(h + uint32_t(iOffset));
        pDst[i] = static_cast<unsigned short>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
    }
}

void ZeroOutsideRangeGrainU16(unsigned short* pDst, const unsigned short* pSrc, unsigned short usLo,
                              unsigned short usHi)
{
    for (uint32_t i = 0; i < 4096; ++i)
    {
        const unsigned short v = pSrc[i];
        // Both bounds belong to the range; with usLo above usHi the whole grain becomes zero.
        pDst[i] = (v >= usLo && v <= usHi) ? v : 0;
    }
}

} // namespace YSimd::YSIMD_LEVEL_NS
