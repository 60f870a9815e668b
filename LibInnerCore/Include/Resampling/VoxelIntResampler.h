#pragma once

// Integer resampling of density slices: area averaging with 16-bit fractional edge weights
// when shrinking an axis, linear interpolation with 16-bit fractions when enlarging it. A
// resampler is short-lived: build one, resample, destroy it.

#include "DensityField/ZSlice.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Kv
{

template <typename F> class TVoxelIntResampler
{
public:
    using CSlice = typename F::CZSlice;

    TVoxelIntResampler() = default;
    ~TVoxelIntResampler();
    TVoxelIntResampler(const TVoxelIntResampler&) = delete;
    TVoxelIntResampler& operator=(const TVoxelIntResampler&) = delete;

    // A new slice over the target rectangle (widened to bricks when bBrickAlign) holding
    // the source rectangle resampled to the target; the rest is the source's background.
    // Source rows and columns outside the slice are clamped (bClamp), wrapped (bWrapX,
    // bWrapY) or contribute nothing.
    std::shared_ptr<CSlice> poResample(const CSlice* poSource, const TYIntegerRect<int>& rcSource,
                                       const TYIntegerRect<int>& rcTarget, bool bBrickAlign, bool bClamp,
                                       bool bWrapX, bool bWrapY);
    // Fills the resampled rectangle of a target prepared by poResample.
    void ResampleSlice(const CSlice* poSource, CSlice* poTarget);

private:
    struct STap
    {
        int iSource;      // source index relative to the slice's first row or column
        uint32_t nWeight; // 16-bit fraction; the taps of one target sum to 65536
    };
    void BuildTaps(std::vector<uint32_t>& anFirst, std::vector<STap>& aTaps, int iStart16, int iStep16,
                   float fScale, int nTarget, int nSourceSize, bool bWrap) const;

    std::mutex m_oMutex;
    TYIntegerRect<int> m_rcSource;
    TYIntegerRect<int> m_rcTarget;
    float m_afScale[2] = {1, 1};
    int m_aiStart[2] = {0, 0};
    int m_aiStep[2] = {65536, 65536};
    bool m_bClamp = true;
    bool m_abWrap[2] = {false, false};
    std::vector<uint64_t> m_anLine;
    std::vector<uint64_t> m_anAccumulator;
};

extern template class TVoxelIntResampler<CDensityField>;

} // namespace Kv
