#pragma once

// Integer resampling of voxel data onto a grid of another voxel size. Positions are 16.16
// fixed-point source coordinates, weights fractions of 65536, sums integers. Along an axis
// on which the target is finer than the source (ratio above 1) a value is interpolated
// linearly between the two nearest source voxels; along an axis on which it is as coarse
// or coarser, it is the mean of the source voxels under its box, weighted by their overlap
// (outside voxels count as 0 unless clamped or wrapped), truncated.
//
// Two instances: density fields (16-bit values summed in 64 bits) and colour fields (four
// 8-bit channels, each resampled on its own, summed in 32 bits). Both resample slices; the
// density instance also resamples whole fields, one target layer per pool job.
//
// A resampler is short-lived: build one, resample, destroy it. The slice operation may run
// any number of times on one resampler, one call after the other.

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "SparseField/SparseField.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

class IYActionProgress;

namespace Kv
{

// Slice, element and sum types of each field type the resampler takes.
template <typename F> struct TResampleTypes;
template <> struct TResampleTypes<CDensityField>
{
    using CSlice = CDensityField::CZSlice;
    using TElement = TDensity;
    using TSum = uint64_t;
};
template <> struct TResampleTypes<TSparseField<S32BitColor, TColorSum>>
{
    using CSlice = TZSlice<S32BitColor>;
    using TElement = S32BitColor;
    using TSum = TColorSum;
};

template <typename F> class TVoxelIntResampler
{
public:
    using CSlice = typename TResampleTypes<F>::CSlice;
    using TElement = typename TResampleTypes<F>::TElement;
    using TSum = typename TResampleTypes<F>::TSum;

    TVoxelIntResampler() = default;
    ~TVoxelIntResampler();
    TVoxelIntResampler(const TVoxelIntResampler&) = delete;
    TVoxelIntResampler& operator=(const TVoxelIntResampler&) = delete;

    // The field at the target voxel size: the source itself when the sizes are equal, else
    // a new field over the source's window scaled by the ratio. Target layers run on the
    // pool (inline when called on a worker). Empty, with the error set, when the ratio is
    // not a positive finite number, the target window is too large, or memory runs out.
    std::shared_ptr<F> poResample(std::shared_ptr<F> poSource, const CVoxelSize& oTargetVoxelSize,
                                  IYActionProgress* poProgress) requires std::is_same_v<F, CDensityField>;

    // A new slice over the target rectangle (grown to whole bricks with bExpand) holding
    // the source rectangle resampled to it; the rest holds the source's default value.
    // Source columns and rows beyond the source slice wrap (bWrapX, bWrapY), else clamp
    // (bClamp), else count as 0. Equal sizes give a copy of the whole source slice.
    std::shared_ptr<CSlice> poResample(const CSlice* poSource, const TYIntegerRect<int>& rcSource,
                                       const TYIntegerRect<int>& rcTarget, bool bExpand, bool bClamp,
                                       bool bWrapX, bool bWrapY);

    // The window of the field resampled by the ratio a (target voxels per source voxel),
    // before it is grown to whole bricks.
    static TYIntegerBox<int> oTargetWindow(const TYIntegerBox<int>& oSourceWindow, float a);

    // The most source layers the field operation's cache held at one time.
    uint32_t nPeakCachedLayers() const { return m_nPeakCache; }

private:
    // A source layer resampled onto the target's X and Y grid, shared by the target layers
    // that need it.
    struct SCachedSlice
    {
        std::shared_ptr<CDensityField::CZSlice> poSlice; // empty when it could not be made
        int32_t iUsers = 0;
        int32_t iZ = 0;
        std::atomic<bool> bLoading{false};
    };

    // One target layer of the field operation (target layer z, 16.16 source position).
    void ThreadFn(int z, int64_t iSourceZ);
    // The cache entry of source layer z, in use (give it back); built by the caller's part
    // when no job has built it yet.
    SCachedSlice* psGetSlice(int z, uint32_t nPart);
    void GiveBack(SCachedSlice* psEntry);
    // Resamples the source rows (fnRow(i): row i of m_iSourceY) in X and Y into the target
    // rows that start at ptTarget (row m_iOffsetY, column m_iOffsetX), nStride apart.
    template <class R> void ResampleSlice(R&& fnRow, TElement* ptTarget, int64_t nStride, uint32_t nPart);
    void ResampleLine(const TElement* ptSource, TElement* ptTarget) const;
    uint32_t nCurrentPart() const;

    std::shared_ptr<F> m_poSource;
    std::shared_ptr<F> m_poTarget;
    float m_fRatioX = 0, m_fRatioY = 0, m_fRatioZ = 0;
    // 16.16 positions and steps; 64-bit so that wide windows cannot overflow them.
    int64_t m_iStartX = 0, m_iStartY = 0, m_iStartZ = 0;
    int32_t m_iOffsetX = 0, m_iOffsetY = 0, m_iOffsetZ = 0;
    int32_t m_iSourceX = 0, m_iSourceY = 0, m_iSourceZ = 0;
    int32_t m_iTargetX = 0, m_iTargetY = 0, m_iTargetZ = 0;
    int64_t m_iStepX = 0, m_iStepY = 0, m_iStepZ = 0;
    // Per part (one per pool worker in the field operation, one in the slice operation):
    // two X-resampled source rows, H + 1 rows of W sums (the Y pass's row sum, then the Z
    // pass's layer sums), and in the field operation one source row and one target layer.
    std::vector<TElement> m_aLine;
    std::vector<TSum> m_aSum;
    std::vector<TElement> m_aSourceRow;
    std::vector<TDensity> m_aLayer;
    uint32_t m_nParts = 0;
    bool m_bClamp = false, m_bWrapX = false, m_bWrapY = false;
    // Field operation: source layers resampled in X and Y, oldest first; m_oCacheMutex
    // guards the list and every iUsers count.
    std::list<SCachedSlice> m_lCache;
    // Slices of dropped layers, kept for the next layers to be built.
    std::vector<std::shared_ptr<CDensityField::CZSlice>> m_apoSpareSlices;
    uint32_t m_nCacheLimit = 0;
    uint32_t m_nPeakCache = 0;
    std::recursive_mutex m_oCacheMutex;
    std::atomic<bool> m_bFailed{false};
};

extern template class TVoxelIntResampler<CDensityField>;
extern template class TVoxelIntResampler<TSparseField<S32BitColor, TColorSum>>;

} // namespace Kv
