// The density slice's filters (Gaussian blur, offsets by distance): convolutions of slices
// along their rows and columns through the line filters.
#include "DensityField/ZSlice.h"

#include "Simd/BlockKernels.h"
#include "VoxelConvolution/LineFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Kv
{

namespace
{

// The line filter of a blur: one short kernel, or five box passes.
struct SBlurFilter
{
    // Weights in 16.16 fixed point; empty when the blur runs as box passes, which is what Apply
    // tests.
    std::vector<int32_t> anKernel;
    int32_t anBoxes[5] = {};

    // Picks the method by width: a sigma of 1.2 takes 7 taps, while one above 2.2 matches no
    // kernel size, leaves nTaps at 0 and gets five box widths instead.
    explicit SBlurFilter(float fSigma)
    {
        int nTaps = 0;
        if (fSigma < 0.6f)
            nTaps = 3;
        else if (fSigma < 1.0f)
            nTaps = 5;
        else if (fSigma < 1.4f)
            nTaps = 7;
        else if (fSigma < 1.8f)
            nTaps = 9;
        else if (fSigma <= 2.2f)
            nTaps = 11;
        if (nTaps)
        {
            anKernel.resize(size_t(nTaps));
            CDensityField::CZSlice::BuildGaussKernel(fSigma, nTaps, anKernel.data());
            return;
        }
        BoxBlurWidths(fSigma, 5, anBoxes, nullptr);
    }

    // Filters a line in place; pWork has the same size.
    void Apply(uint32_t* pLine, uint32_t* pWork, uint32_t nPositions) const
    {
        if (!anKernel.empty())
        {
            ConvolveLine(pWork, pLine, nPositions, anKernel.data(), uint32_t(anKernel.size()));
            std::memcpy(pLine, pWork, size_t(nPositions) * 64);
            return;
        }
        uint32_t* pFrom = pLine;
        uint32_t* pTo = pWork;
        for (int32_t nBox : anBoxes)
        {
            // The passes swap the two buffers. After an odd number such as five the result lies in
            // pWork, and the copy below brings it home to pLine.
            BoxBlurLine(pTo, pFrom, nPositions, uint32_t(nBox));
            std::swap(pFrom, pTo);
        }
        if (pFrom != pLine)
            std::memcpy(pLine, pFrom, size_t(nPositions) * 64);
    }
};

struct alignas(64) STile16
{
    TDensity a[256];
};
// 256 values of 4 bytes fill 1024 bytes without padding, so consecutive tiles in a vector form one
// unbroken line of 16 positions per tile, which Apply walks from the first tile's array.
struct alignas(64) STile32
{
    uint32_t a[256];
};

} // namespace

void CDensityField::CZSlice::BuildGaussKernel(float fSigma, int nSize, int32_t* piWeights)
{
    // Each cell integrates the normal density over its unit interval (Simpson, 100
    // sub-intervals, single precision); the rounded weights sum to exactly 65536.
    const int nHalf = nSize / 2;
    const float fNorm = 1.0f / (fSigma * std::sqrt(2.0f * float(M_PI)));
    const float fTwoSigmaSqr = 2.0f * fSigma * fSigma;
    std::vector<float> afWeights(static_cast<size_t>(nSize));
    float fSum = 0;
    for (int i = 0; i < nSize; ++i)
    {
        // With 5 cells, cell 0 covers -2.5 to -1.5 and cell 2 covers -0.5 to 0.5.
        const float fStart = float(i - nHalf) - 0.5f;
        const float h = 0.01f;
        float fAcc = 0;
        for (int k = 0; k <= 100; ++k)
        {
            const float t = fStart + float(k) * h;
            const float f = fNorm * std::exp(-t * t / fTwoSigmaSqr);
            fAcc += (k == 0 || k == 100) ? f : ((k & 1) ? 4.0f * f : 2.0f * f);
        }
        afWeights[size_t(i)] = fAcc * h / 3.0f;
        fSum += afWeights[size_t(i)];
    }
    int64_t nTotal = 0;
    for (int i = 0; i < nSize; ++i)
    {
        const float f = std::floor(std::max(0.0f, afWeights[size_t(i)] * 65536.0f / fSum) + 0.5f);
        piWeights[i] = int32_t(f);
        nTotal += piWeights[i];
    }
    // The centre takes the rounding error: if the rounded weights total 65534, it gains 2. nSize
    // has to be odd for this to be the middle cell.
    piWeights[nHalf] = int32_t(int64_t(piWeights[nHalf]) + (65536 - nTotal));
}

// The blur is separable: the X pass writes its result into the slice before the Y pass reads it.
// The stride has to be a multiple of 16, as the line holds nStride / 16 whole tiles while the X
// filter runs over nStride positions.
void CDensityField::CZSlice::GaussianBlur(float fSigma)
{
    const SBlurFilter oFilter(fSigma);
    const int64_t nStride = m_nStride;
    const int32_t iHeight = m_iHeight;
    if (nStride == 0 || iHeight == 0)
        return;
    const uint32_t nTilesX = uint32_t(nStride / 16);
    const uint32_t nBands = uint32_t((iHeight + 15) / 16);
    STile16 oTile;

    // Rows past the last row never exist in the allocation: tiles read the last row again
    // in their place and write nothing back there.
    auto fnGather = [&](int32_t iRow0, int64_t iColumn)
    {
        if (iRow0 + 16 <= iHeight)
        {
            YSimd::CopyTileInU16Strided(oTile.a, m_ptValues + iRow0 * nStride + iColumn, nStride);
            return;
        }
        // For 40 rows the last band starts at row 32, and its tile rows 8 to 15 all read row 39.
        for (int r = 0; r < 16; ++r)
            std::memcpy(oTile.a + 16 * r, m_ptValues + std::min(iRow0 + r, iHeight - 1) * nStride + iColumn,
                        32);
    };
    auto fnScatter = [&](int32_t iRow0, int64_t iColumn)
    {
        if (iRow0 + 16 <= iHeight)
        {
            YSimd::CopyTileOutU16Strided(m_ptValues + iRow0 * nStride + iColumn, oTile.a, nStride);
            return;
        }
        for (int r = 0; iRow0 + r < iHeight; ++r)
            std::memcpy(m_ptValues + (iRow0 + r) * nStride + iColumn, oTile.a + 16 * r, 32);
    };

    // Along X: each band of 16 rows is one line of 16 lanes over the whole stride.
    {
        const uint32_t nPositions = uint32_t(nStride);
        std::vector<STile32> aLine(nTilesX), aWork(nTilesX);
        for (uint32_t b = 0; b < nBands; ++b)
        {
            const int32_t iRow0 = int32_t(b * 16);
            for (uint32_t t = 0; t < nTilesX; ++t)
            {
                fnGather(iRow0, int64_t(t) * 16);
                // The filter runs over positions with 16 independent lanes, so the tile is turned
                // to make columns the positions and rows the lanes.
                YSimd::TransposeTileU16(oTile.a, oTile.a);
                YSimd::WidenTileU16ToU32(aLine[t].a, oTile.a);
            }
            oFilter.Apply(aLine[0].a, aWork[0].a, nPositions);
            for (uint32_t t = 0; t < nTilesX; ++t)
            {
                YSimd::NarrowTileU32ToU16(oTile.a, aLine[t].a);
                YSimd::TransposeTileU16(oTile.a, oTile.a);
                fnScatter(iRow0, int64_t(t) * 16);
            }
        }
    }
    // Along Y: each strip of 16 columns is one line over the height rounded up to 16.
    {
        // Tile rows are already the positions here, so no transpose is needed. With 40 rows the
        // line has 48 positions, the last 8 repeating row 39.
        const uint32_t nPositions = nBands * 16;
        std::vector<STile32> aLine(nBands), aWork(nBands);
        for (uint32_t t = 0; t < nTilesX; ++t)
        {
            for (uint32_t b = 0; b < nBands; ++b)
            {
                fnGather(int32_t(b * 16), int64_t(t) * 16);
                YSimd::WidenTileU16ToU32(aLine[b].a, oTile.a);
            }
            oFilter.Apply(aLine[0].a, aWork[0].a, nPositions);
            for (uint32_t b = 0; b < nBands; ++b)
            {
                YSimd::NarrowTileU32ToU16(oTile.a, aLine[b].a);
                fnScatter(int32_t(b * 16), int64_t(t) * 16);
            }
        }
    }
    InvalidateStatistics();
}

// Reads densities as distances at 18918 steps per voxel, extends them from partly filled pixels
// into the empty ones (growing) or the full ones (shrinking) in two sweeps, then adds the offset
// to each value reached.
void CDensityField::CZSlice::OffsetByDistance(double dDistance)
{
    const double dVoxelsPerUnit = m_oVoxelSize.m_fVoxelsPerUnit;
    const int32_t d = int32_t(std::floor(dDistance * 18918.0 * dVoxelsPerUnit + 0.5));
    const double dCeil = std::ceil(dVoxelsPerUnit * dDistance);
    // An offset of 1.5 voxels asks for a border of 5, a shrinking one for 3. Stride and height are
    // read after the call below so that the buffer fits the slice it leaves.
    const int iBorder = dCeil < 0 ? 3 : int(dCeil) + 3;
    GrowToContent(iBorder);

    const bool bGrow = d > 0;
    const int32_t iSentinel =
        bGrow ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    const int64_t nStride = m_nStride;
    const int64_t iHeight = m_iHeight;
    std::vector<int32_t> aiBuffer(size_t(nStride * iHeight), iSentinel);

    struct SStep
    {
        int dx, dy;
        int32_t iWeight;
    };
    // Steps to one half of the neighbours, weighted with about 1, root 2 and root 5 voxels; an
    // iSign of -1 mirrors them to the other half.
    static const SStep s_aMask[8] = {{1, 0, 18918},  {0, 1, 18918}, {-1, 1, 26755}, {1, 1, 26755},
                                     {-2, 1, 42303}, {2, 1, 42303}, {-1, 2, 42303}, {1, 2, 42303}};
    auto fnVisit = [&](int64_t y, int64_t x, int iSign, bool bFirstPass)
    {
        const int64_t i = y * nStride + x;
        const TDensity v = m_ptValues[i];
        // Partly filled pixels are the seeds: they keep their own value, and the second pass
        // leaves them alone.
        if (v != 0 && v != 65535)
        {
            if (bFirstPass)
                aiBuffer[size_t(i)] = v;
            return;
        }
        // Full pixels when growing and empty ones when shrinking stay at the sentinel, so the
        // final loop leaves them unchanged.
        if (bGrow ? v != 0 : v != 65535)
            return;
        int32_t& iCurrent = aiBuffer[size_t(i)];
        for (const SStep& o : s_aMask)
        {
            const int32_t n = aiBuffer[size_t((y + iSign * o.dy) * nStride + x + iSign * o.dx)];
            // Adding a step to a sentinel, or subtracting one from it, would overflow.
            if (n == iSentinel)
                continue;
            if (bGrow)
            {
                // A seed of 30000 gives 11082 one voxel away and -7836 two away; growing by 1.5
                // voxels (28377) turns these into 39459 and 20541.
                const int32_t c = n - o.iWeight;
                iCurrent = std::max(iCurrent, c);
            }
            else
            {
                const int32_t c = n + o.iWeight;
                iCurrent = std::min(iCurrent, c);
            }
        }
    };
    // Runs from the last pixel back, so the neighbours at the mask's offsets have been visited
    // already; the forward pass does the same for the mirrored ones. Both stay two pixels off the
    // edge because the mask reaches two.
    for (int64_t y = iHeight - 3; y >= 2; --y)
        for (int64_t x = nStride - 3; x >= 2; --x)
            fnVisit(y, x, 1, true);
    for (int64_t y = 2; y <= iHeight - 3; ++y)
        for (int64_t x = 2; x <= nStride - 3; ++x)
            fnVisit(y, x, -1, false);

    for (size_t i = 0; i < aiBuffer.size(); ++i)
        if (aiBuffer[i] != iSentinel)
            m_ptValues[i] =
                static_cast<TDensity>(std::clamp<int64_t>(int64_t(aiBuffer[i]) + d, 0, 65535));
    InvalidateStatistics();
}

} // namespace Kv
