/*
 * Filters 16 parallel lines at once, stored so that the 16 values of position i start at 16 * i.
 * Weights are 16-bit fixed point with 65536 as 1, and positions beyond an end repeat the end
 * value. The box blur goes to a vector kernel except where the line is too short for it, and the
 * widths of successive box blurs are derived from the wanted sigma.
 */
#include "VoxelConvolution/LineFilters.h"

#include "Simd/ConvolutionKernels.h"

#include <algorithm>
#include <cmath>

namespace Kv
{

// Expects an odd width and separate buffers, since values behind the current position are still
// read from the source.
void BoxBlurLineScalar(uint32_t* pDst, const uint32_t* pSrc, uint32_t nPositions, uint32_t nWidth)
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
        // For width 5 the window before the line covers positions -3 to 1: three clamped copies of
        // the first value, then positions 0 and 1.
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
            // The difference may wrap below zero, but unsigned arithmetic brings the sum out
            // right.
            anSum[l] += uint64_t(pIn[l]) - pOut[l];
            const uint64_t v = (anSum[l] * nScale + 0x7FFF) >> 16;
            // The rounded scale can exceed 1 in total: width 11 gives 5958 * 11 = 65538, so a line
            // of maximum values would overflow 32 bits.
            pD[l] = uint32_t(std::min<uint64_t>(v, 0xFFFFFFFFu));
        }
    }
}

// Taps are read as unsigned and must not be negative; a sum of at most 65536 keeps the result
// within 32 bits. nStride spreads the output only: with 2, position i lands at 32 * i.
void ConvolveLineScalar(uint32_t* pDst, const uint32_t* pSrc, uint32_t nPositions, const int32_t* piKernel,
                        uint32_t nTaps, uint32_t nStride)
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
                anAcc[l] += uint64_t(uint32_t(piKernel[k])) * p[l];
        }
        for (int l = 0; l < 16; ++l)
            pDst[16 * i * nStride + l] = uint32_t(anAcc[l] >> 16);
    }
}

void BoxBlurLine(uint32_t* pDst, const uint32_t* pSrc, uint32_t nPositions, uint32_t nWidth)
{
    if (nPositions == 0)
        return;
    const uint32_t r = nWidth / 2;
    // The vector kernel needs the radius within the line; shorter lines take the rule as it is.
    if (r > nPositions)
    {
        BoxBlurLineScalar(pDst, pSrc, nPositions, nWidth);
        return;
    }
    YSimd::ConvolveRowA(pDst, pSrc, r, nPositions, (65536u + r) / (2 * r + 1));
}

void ConvolveLine(uint32_t* pDst, const uint32_t* pSrc, uint32_t nPositions, const int32_t* piKernel,
                  uint32_t nTaps, uint32_t nStride)
{
    if (nPositions == 0 || nTaps == 0)
        return;
    YSimd::ConvolveRowB(pDst, pSrc, nPositions, reinterpret_cast<const uint32_t*>(piKernel), nTaps, nStride);
}

// A box of width w has variance (w * w - 1) / 12, and variances add up over passes. Sigma 3 in 3
// passes gives an ideal width of 6.08, hence 5 and 7; m = 1.5 rounds to 2, so the widths are 5, 5,
// 7 and the achieved sigma is about 2.83.
uint32_t BoxBlurWidths(float fSigma, uint32_t nPasses, int32_t* piWidths, float* pfAchievedSigma)
{
    const int n = int(nPasses);
    if (n <= 0)
    {
        if (pfAchievedSigma)
            *pfAchievedSigma = 0;
        return 0;
    }
    const float fVar12 = 12.0f * fSigma * fSigma;
    const float fIdeal = std::sqrt(fVar12 / float(n) + 1.0f);
    int wl = int(std::floor(fIdeal));
    // Only odd widths have a centre voxel. The ideal is at least 1, so the width never drops below
    // 1.
    if ((wl & 1) == 0)
        --wl;
    const int wu = wl + 2;
    // The products in float: exact for the usual widths, and no integer overflow for a sigma of
    // thousands of voxels.
    const float fN = float(n), fWl = float(wl);
    const int m =
        int(std::round((fVar12 - fN * fWl * fWl - 4.0f * fN * fWl - 3.0f * fN) / (-4.0f * fWl - 4.0f)));
    if (piWidths)
        for (int i = 0; i < n; ++i)
            piWidths[i] = i < m ? wl : wu;
    if (pfAchievedSigma)
        *pfAchievedSigma =
            std::sqrt((float(m) * fWl * fWl + float(n - m) * float(wu) * float(wu) - fN) / 12.0f);
    return nPasses;
}

} // namespace Kv
