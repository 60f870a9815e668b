#include "VoxelConvolution/LineFilters.h"

#include <algorithm>

namespace Kv
{

void BoxBlurLine(uint32_t* pDst, const uint32_t* pSrc, uint32_t nPositions, uint32_t nWidth)
{
    if (nPositions == 0)
        return;
    const int64_t r = int64_t(nWidth) / 2;
    const int64_t n = nPositions;
    const uint64_t nScale = (65536u + (nWidth - 1) / 2) / nWidth;
    auto fnAt = [&](int64_t i) { return pSrc + 16 * std::clamp<int64_t>(i, 0, n - 1); };
    // Running sums per lane: the window centred just before the line, clamped to its start.
    uint64_t anSum[16];
    for (int l = 0; l < 16; ++l)
    {
        anSum[l] = uint64_t(r + 1) * pSrc[l];
        for (int64_t k = 0; k < r; ++k)
            anSum[l] += fnAt(k)[l];
    }
    for (int64_t i = 0; i < n; ++i)
    {
        const uint32_t* pIn = fnAt(i + r);
        const uint32_t* pOut = fnAt(i - r - 1);
        uint32_t* pD = pDst + 16 * i;
        for (int l = 0; l < 16; ++l)
        {
            anSum[l] += uint64_t(pIn[l]) - pOut[l];
            const uint64_t v = (anSum[l] * nScale + 0x7FFF) >> 16;
            pD[l] = uint32_t(std::min<uint64_t>(v, 0xFFFFFFFFu));
        }
    }
}

void ConvolveLine(uint32_t* pDst, const uint32_t* pSrc, uint32_t nPositions, const uint32_t* pnKernel,
                  uint32_t nTaps)
{
    const int64_t n = nPositions;
    const int64_t c = int64_t(nTaps) / 2;
    for (int64_t i = 0; i < n; ++i)
    {
        uint64_t anAcc[16] = {};
        for (int64_t k = 0; k < int64_t(nTaps); ++k)
        {
            const uint32_t* p = pSrc + 16 * std::clamp<int64_t>(i + k - c, 0, n - 1);
            for (int l = 0; l < 16; ++l)
                anAcc[l] += uint64_t(pnKernel[k]) * p[l];
        }
        for (int l = 0; l < 16; ++l)
            pDst[16 * i + l] = uint32_t(anAcc[l] >> 16);
    }
}

} // namespace Kv
