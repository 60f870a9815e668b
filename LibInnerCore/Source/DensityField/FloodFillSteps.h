#pragma once

// What the steps of the flood fill share: the views of a brick, grain or single neighbour
// that the fill logic decides on, the decisions of constant bricks and grains, the work
// entries and the per-level work records.

#include "DensityField/FloodFill.h"
#include "GridStorageAliases.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace Kv::FloodFillSteps
{

using TMask = TSparseField<unsigned char, unsigned int>;
using IView = CDensityField::IFloodFillNeighborhood;
using ILogic = CDensityField::IFloodFillLogic;

// Single neighbours are offered faces first, then edges and corners ordered by offset
// with x varying fastest.
inline constexpr int s_aiOfferOrder[26] = {0,  1,  2,  3,  4,  5,  6,  8,  9,  7,  10, 12, 13,
                                           11, 14, 16, 17, 15, 18, 20, 22, 24, 25, 23, 21, 19};

inline const TY3IntVector<unsigned int> s_vecBlock(16, 16, 16);

struct SEntry
{
    uint32_t nIndex;
    uint32_t nPriority;
};

inline uint32_t nCell(uint32_t x, uint32_t y, uint32_t z)
{
    return x | (y << 4) | (z << 8);
}

inline TY3IntVector<unsigned int> vecCell(uint32_t n)
{
    return TY3IntVector<unsigned int>(n & 15, (n >> 4) & 15, n >> 8);
}

// The cells of a 16^3 block that touch the centre from direction d: 15 where the offset
// is -1, 0 where it is +1, all where it is 0; z outermost. Stops when fn answers false.
template <class F> bool bForTouchingCells(int d, F&& fn)
{
    uint32_t anLo[3], anHi[3];
    for (int a = 0; a < 3; ++a)
    {
        const int iOffset = aiNeighborOffsets[d][a];
        anLo[a] = iOffset < 0 ? 15 : 0;
        anHi[a] = iOffset == 0 ? 16 : anLo[a] + 1;
    }
    for (uint32_t z = anLo[2]; z < anHi[2]; ++z)
        for (uint32_t y = anLo[1]; y < anHi[1]; ++y)
            for (uint32_t x = anLo[0]; x < anHi[0]; ++x)
                if (!fn(nCell(x, y, z)))
                    return false;
    return true;
}

// Unstable sort by priority, ascending: the work is taken from the back.
inline void SortByPriority(std::vector<SEntry>& aWork)
{
    std::sort(aWork.begin(), aWork.end(),
              [](const SEntry& a, const SEntry& b) { return a.nPriority < b.nPriority; });
}

// A view of exactly one neighbour; decisions land on the centre's full view.
class CSingleView final : public IView
{
public:
    explicit CSingleView(IView& oFull) : m_oFull(oFull) {}
    void SetMark(unsigned char tMark) override
    {
        m_tMark = tMark;
        m_oFull.SetMark(tMark);
    }
    void SetDensity(TDensity tDensity) override
    {
        m_tDensity = tDensity;
        m_oFull.SetDensity(tDensity);
    }
    bool bCenterMaskAllocated() const override { return m_bCenterMask; }
    bool bCenterDensityAllocated() const override { return m_bCenterDensity; }
    bool bNeighborMaskAllocated(int) const override { return m_bNeighborMask; }
    bool bNeighborDensityAllocated(int) const override { return m_bNeighborDensity; }
    unsigned char tNeighborMask(int) const override { return m_tNeighborMark; }
    TDensity tNeighborDensity(int) const override { return m_tNeighborDensity; }

    IView& m_oFull;
    bool m_bCenterMask = false, m_bCenterDensity = false, m_bNeighborMask = false, m_bNeighborDensity = false;
    unsigned char m_tNeighborMark = 0;
    TDensity m_tNeighborDensity = 0;
};

// Full views of a brick or grain: the centre's elements and 26 neighbour elements.
template <class TDensityElement, class TMaskElement> class TElementView final : public IView
{
public:
    bool bCenterMaskAllocated() const override { return bAllocated(*m_poMask); }
    bool bCenterDensityAllocated() const override { return bAllocated(*m_poDensity); }
    bool bNeighborMaskAllocated(int i) const override { return bAllocated(*m_apoMask[i]); }
    bool bNeighborDensityAllocated(int i) const override { return bAllocated(*m_apoDensity[i]); }
    unsigned char tNeighborMask(int i) const override { return tConstant(*m_apoMask[i]); }
    TDensity tNeighborDensity(int i) const override { return tConstant(*m_apoDensity[i]); }

    const TDensityElement* m_poDensity = nullptr;
    const TMaskElement* m_poMask = nullptr;
    const TDensityElement* m_apoDensity[26] = {};
    const TMaskElement* m_apoMask[26] = {};

private:
    template <class E> static bool bAllocated(const E& o)
    {
        if constexpr (requires { o.bHasGrains(); })
            return o.bHasGrains();
        else
            return o.bHasData();
    }
    template <class E> static auto tConstant(const E& o)
    {
        if constexpr (requires { o.bHasGrains(); })
            return o.tConstant();
        else
            return o.tConstant();
    }
};

using CBrickView = TElementView<CDensityField::CBrick, TMask::CBrick>;
using CGrainView = TElementView<CDensityField::CGrain, TMask::CGrain>;

inline void InitView(IView& o, int nCenter, int nNeighbor, unsigned char tMark, TDensity tDensity,
                     unsigned int nNeighbors, unsigned int nPass)
{
    o.m_nCenterLevel = nCenter;
    o.m_nNeighborLevel = nNeighbor;
    o.m_tMark = tMark;
    o.m_tDensity = tDensity;
    o.m_nNeighbors = nNeighbors;
    o.m_nPass = nPass;
}
// Offers the touching voxels of one neighbour grain (mask with data) to the logic.
inline bool bOfferVoxels(ILogic& oLogic, IView& oFull, int d, int nCenterLevel, bool bCenterMask,
                         bool bCenterDensity, unsigned char tMark, TDensity tDensity,
                         const TMask::CGrain& oMaskGrain, const CDensityField::CGrain& oDensityGrain,
                         unsigned int nPass)
{
    return bForTouchingCells(d,
                             [&](uint32_t v)
                             {
                                 CSingleView o(oFull);
                                 InitView(o, nCenterLevel, 0, tMark, tDensity, 1, nPass);
                                 o.m_bCenterMask = bCenterMask;
                                 o.m_bCenterDensity = bCenterDensity;
                                 o.m_tNeighborMark = oMaskGrain.pData()[v];
                                 o.m_tNeighborDensity = oDensityGrain.bHasData() ? oDensityGrain.pData()[v]
                                                                                 : oDensityGrain.tConstant();
                                 return oLogic.bDecide(o);
                             });
}

// Decides a constant brick from its full view and, cell by cell, its allocated mask
// neighbours. The full view holds the result.
inline void DecideBrick(ILogic& oLogic, CBrickView& oView, unsigned int nNeighbors, unsigned int nPass)
{
    if (!oLogic.bDecide(oView))
        return;
    const bool bCenterMask = oView.m_poMask->bHasGrains(), bCenterDensity = oView.m_poDensity->bHasGrains();
    const unsigned char tMark = oView.m_poMask->tConstant();
    const TDensity tDensity = oView.m_poDensity->tConstant();
    for (int d : s_aiOfferOrder)
    {
        if (unsigned(d) >= nNeighbors || !oView.m_apoMask[d]->bHasGrains())
            continue;
        const TMask::CBrick& oMask = *oView.m_apoMask[d];
        const CDensityField::CBrick& oDensity = *oView.m_apoDensity[d];
        const bool bGoOn =
            bForTouchingCells(d,
                              [&](uint32_t g)
                              {
                                  const TMask::CGrain& oMaskGrain = oMask.oGrain(g);
                                  const CDensityField::CGrain& oDensityGrain = oDensity.oGrain(g);
                                  if (oMaskGrain.bHasData())
                                      return bOfferVoxels(oLogic, oView, d, 2, bCenterMask, bCenterDensity,
                                                          tMark, tDensity, oMaskGrain, oDensityGrain, nPass);
                                  CSingleView o(oView);
                                  InitView(o, 2, 1, tMark, tDensity, 1, nPass);
                                  o.m_bCenterMask = bCenterMask;
                                  o.m_bCenterDensity = bCenterDensity;
                                  o.m_bNeighborMask = false;
                                  o.m_bNeighborDensity = oDensityGrain.bHasData();
                                  o.m_tNeighborMark = oMaskGrain.tConstant();
                                  o.m_tNeighborDensity = oDensityGrain.tConstant();
                                  return oLogic.bDecide(o);
                              });
        if (!bGoOn)
            return;
    }
}

inline void DecideGrain(ILogic& oLogic, CGrainView& oView, unsigned int nNeighbors, unsigned int nPass)
{
    if (!oLogic.bDecide(oView))
        return;
    const bool bCenterMask = oView.m_poMask->bHasData(), bCenterDensity = oView.m_poDensity->bHasData();
    const unsigned char tMark = oView.m_poMask->tConstant();
    const TDensity tDensity = oView.m_poDensity->tConstant();
    for (int d : s_aiOfferOrder)
    {
        if (unsigned(d) >= nNeighbors || !oView.m_apoMask[d]->bHasData())
            continue;
        if (!bOfferVoxels(oLogic, oView, d, 1, bCenterMask, bCenterDensity, tMark, tDensity,
                          *oView.m_apoMask[d], *oView.m_apoDensity[d], nPass))
            return;
    }
}

// Writes what the logic decided for a constant grain into the grain and its mask grain.
struct SConstantGrainChange
{
    bool bMark = false;
    bool bDensity = false;
    bool bAny() const { return bMark || bDensity; }
};

inline SConstantGrainChange oApplyDecision(const CGrainView& oView, TMask::CGrain& oMaskGrain,
                                           CDensityField::CGrain& oGrain)
{
    SConstantGrainChange o;
    o.bMark = oView.m_tMark != oMaskGrain.tConstant();
    o.bDensity = oView.m_tDensity != oGrain.tConstant();
    if (o.bMark)
        SMask::SetToConstantValue(oMaskGrain, oView.m_tMark);
    if (o.bDensity)
        SDensity::SetToConstantValue(oGrain, oView.m_tDensity);
    return o;
}

// Per-element work state of one level: the queued flags and, on first use, the
// neighbour indices.
struct SRecords
{
    std::vector<uint8_t> abQueued;
    std::vector<int32_t> aiNeighbors; // 26 per element
    std::vector<uint8_t> abNeighborsKnown;

    bool bReserve(size_t n)
    {
        try
        {
            abQueued.assign(n, 0);
            aiNeighbors.resize(n * 26);
            abNeighborsKnown.assign(n, 0);
            return true;
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }
    const int32_t* piNeighbors(uint32_t n, const TY3IntVector<unsigned int>& vecPos,
                               const TY3IntVector<unsigned int>& vecSize)
    {
        int32_t* pi = &aiNeighbors[size_t(n) * 26];
        if (!abNeighborsKnown[n])
        {
            GetNeighborIndices(pi, 26, n, vecPos, vecSize);
            abNeighborsKnown[n] = 1;
        }
        return pi;
    }
};

} // namespace Kv::FloodFillSteps
