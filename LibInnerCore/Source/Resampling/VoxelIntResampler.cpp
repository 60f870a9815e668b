#include "Resampling/VoxelIntResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kv
{

template <typename F> TVoxelIntResampler<F>::~TVoxelIntResampler()
{
    m_anLine.clear();
    m_anLine.shrink_to_fit();
    m_anAccumulator.clear();
    m_anAccumulator.shrink_to_fit();
}

template <typename F>
std::shared_ptr<typename TVoxelIntResampler<F>::CSlice>
TVoxelIntResampler<F>::poResample(const CSlice* poSource, const TYIntegerRect<int>& rcSource,
                                  const TYIntegerRect<int>& rcTarget, bool bBrickAlign, bool bClamp,
                                  bool bWrapX, bool bWrapY)
{
    std::lock_guard<std::mutex> oGuard(m_oMutex);
    const int aiSourceSize[2] = {iRectWidth(rcSource), iRectHeight(rcSource)};
    const int aiTargetSize[2] = {iRectWidth(rcTarget), iRectHeight(rcTarget)};
    for (int a = 0; a < 2; ++a)
        m_afScale[a] = aiSourceSize[a] ? float(aiTargetSize[a]) / float(aiSourceSize[a]) : 1.0f;
    if (m_afScale[0] == 1.0f && m_afScale[1] == 1.0f)
        return std::make_shared<CSlice>(*poSource);

    // 16.16 positions relative to the source slice's first column and row.
    m_aiStart[0] = (rcSource.vecMin.x - poSource->m_rc.vecMin.x) * 65536;
    m_aiStart[1] = (rcSource.vecMin.y - poSource->m_rc.vecMin.y) * 65536;
    for (int a = 0; a < 2; ++a)
        m_aiStep[a] = int(std::lround(65536.0f / m_afScale[a]));
    m_rcSource = rcSource;
    m_rcTarget = rcTarget;
    m_bClamp = bClamp;
    m_abWrap[0] = bWrapX;
    m_abWrap[1] = bWrapY;
    m_anLine.assign(size_t(aiTargetSize[0]), 0);
    m_anAccumulator.assign(size_t(aiTargetSize[1] + 1) * size_t(aiTargetSize[0]), 0);

    const TYIntegerRect<int> rcResult = bBrickAlign ? CVoxelSize::rcExpandToBricks(rcTarget) : rcTarget;
    auto poResult = std::make_shared<CSlice>(rcResult, poSource->m_oVoxelSize);
    poResult->Fill(poSource->m_tBackground);
    ResampleSlice(poSource, poResult.get());
    return poResult;
}

template <typename F>
void TVoxelIntResampler<F>::BuildTaps(std::vector<uint32_t>& anFirst, std::vector<STap>& aTaps, int iStart16,
                                      int iStep16, float fScale, int nTarget, int nSourceSize,
                                      bool bWrap) const
{
    anFirst.assign(size_t(nTarget) + 1, 0);
    aTaps.clear();
    auto fnAdd = [&](int64_t i, uint32_t nWeight)
    {
        if (nWeight == 0 || nSourceSize == 0)
            return;
        if (i < 0 || i >= nSourceSize)
        {
            if (bWrap)
                i = ((i % nSourceSize) + nSourceSize) % nSourceSize;
            else if (m_bClamp)
                i = std::clamp<int64_t>(i, 0, nSourceSize - 1);
            else
                return; // contributes nothing
        }
        aTaps.push_back({int(i), nWeight});
    };
    for (int k = 0; k < nTarget; ++k)
    {
        anFirst[size_t(k)] = uint32_t(aTaps.size());
        if (fScale < 1.0f)
        {
            // The box [k, k + 1) of the target over the source, with fractional edges.
            const int64_t a = int64_t(iStart16) + int64_t(k) * iStep16;
            const int64_t b = a + iStep16;
            const size_t nFirst = aTaps.size();
            uint32_t nTotal = 0;
            for (int64_t i = a >> 16; (i << 16) < b; ++i)
            {
                const int64_t nOverlap = std::min(b, (i + 1) << 16) - std::max(a, i << 16);
                const uint32_t nWeight = uint32_t((nOverlap * 65536) / iStep16);
                nTotal += nWeight;
                fnAdd(i, nWeight);
            }
            // Rounding leftovers go to the largest tap, so every box weighs exactly 65536.
            if (aTaps.size() > nFirst && nTotal != 65536)
            {
                auto it =
                    std::max_element(aTaps.begin() + long(nFirst), aTaps.end(),
                                     [](const STap& l, const STap& r) { return l.nWeight < r.nWeight; });
                it->nWeight = uint32_t(int64_t(it->nWeight) + 65536 - int64_t(nTotal));
            }
        }
        else
        {
            // The target pixel's centre between the two nearest source centres.
            const int64_t u = int64_t(iStart16) + int64_t(k) * iStep16 + iStep16 / 2 - 0x8000;
            const int64_t i0 = u >> 16;
            const uint32_t f = uint32_t(u - (i0 << 16));
            fnAdd(i0, 65536 - f);
            fnAdd(i0 + 1, f);
        }
    }
    anFirst[size_t(nTarget)] = uint32_t(aTaps.size());
}

template <typename F> void TVoxelIntResampler<F>::ResampleSlice(const CSlice* poSource, CSlice* poTarget)
{
    const int nTargetW = iRectWidth(m_rcTarget), nTargetH = iRectHeight(m_rcTarget);
    const int nSourceW = poSource->iWidth(), nSourceH = poSource->m_iHeight;
    std::vector<uint32_t> anFirstX, anFirstY;
    std::vector<STap> aTapsX, aTapsY;
    BuildTaps(anFirstX, aTapsX, m_aiStart[0], m_aiStep[0], m_afScale[0], nTargetW, nSourceW, m_abWrap[0]);
    BuildTaps(anFirstY, aTapsY, m_aiStart[1], m_aiStep[1], m_afScale[1], nTargetH, nSourceH, m_abWrap[1]);

    for (int k = 0; k < nTargetH; ++k)
    {
        std::fill(m_anLine.begin(), m_anLine.end(), 0);
        for (uint32_t t = anFirstY[size_t(k)]; t < anFirstY[size_t(k) + 1]; ++t)
        {
            const unsigned short* pRow =
                poSource->m_ptValues + int64_t(aTapsY[t].iSource) * poSource->m_nStride;
            const uint64_t nWeightY = aTapsY[t].nWeight;
            for (int j = 0; j < nTargetW; ++j)
            {
                uint64_t nSum = 0;
                for (uint32_t s = anFirstX[size_t(j)]; s < anFirstX[size_t(j) + 1]; ++s)
                    nSum += uint64_t(aTapsX[s].nWeight) * pRow[aTapsX[s].iSource];
                m_anLine[size_t(j)] += nSum * nWeightY;
            }
        }
        unsigned short* pOut =
            poTarget->ptRow(m_rcTarget.vecMin.y + k) + (m_rcTarget.vecMin.x - poTarget->m_rc.vecMin.x);
        for (int j = 0; j < nTargetW; ++j)
            pOut[j] = static_cast<unsigned short>(
                std::min<uint64_t>((m_anLine[size_t(j)] + 0x80000000ull) >> 32, 65535));
    }
    poTarget->InvalidateStatistics();
}

template class TVoxelIntResampler<CDensityField>;

// ---- The slice operation built on it ----

std::shared_ptr<CDensityField::CZSlice>
CDensityField::CZSlice::poResampledCopy(const CVoxelSize& oNewVoxelSize, const TY2IntVector<int>* pvecOrigin,
                                        int32_t iNewWidth, int32_t iNewHeight) const
{
    std::shared_ptr<CZSlice> poResult;
    if (iNewWidth != 0 && iNewHeight != 0 && (iNewWidth != iWidth() || iNewHeight != m_iHeight))
    {
        TYIntegerRect<int> rcTarget;
        if (pvecOrigin)
            rcTarget = {*pvecOrigin, {pvecOrigin->x + iNewWidth, pvecOrigin->y + iNewHeight}};
        else
        {
            rcTarget.vecMin = {-(iNewWidth / 2), -(iNewHeight / 2)};
            rcTarget.vecMax = {rcTarget.vecMin.x + iNewWidth, rcTarget.vecMin.y + iNewHeight};
        }
        TVoxelIntResampler<CDensityField> oResampler;
        poResult = oResampler.poResample(this, m_rc, rcTarget, false, true, false, false);
    }
    else
    {
        poResult = std::make_shared<CZSlice>(*this);
        if (pvecOrigin)
        {
            poResult->m_rc = {*pvecOrigin, {pvecOrigin->x + iWidth(), pvecOrigin->y + m_iHeight}};
            poResult->InvalidateStatistics();
        }
    }
    poResult->m_oVoxelSize = oNewVoxelSize;
    return poResult;
}

} // namespace Kv
