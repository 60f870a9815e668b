#pragma once

// A flood-fill logic that reaches from outside: it marks empty elements (below half density)
// that touch an element marked outside. Shared by the flood-fill tests and benchmark.

#include "DensityField/FloodFill.h"

#include <atomic>

namespace support
{

constexpr unsigned char tOutsideMark = 2;

class COutsideFillLogic final : public Kv::CDensityField::IFloodFillLogic
{
public:
    bool bDecide(Kv::CDensityField::IFloodFillNeighborhood& o) override
    {
        if (o.m_tMark != 0 || o.m_tDensity >= 0x8000)
            return false;
        for (unsigned int i = 0; i < o.m_nNeighbors; ++i)
            if (!o.bNeighborMaskAllocated(int(i)) && o.tNeighborMask(int(i)) == tOutsideMark)
            {
                o.SetMark(tOutsideMark);
                return false;
            }
        return true;
    }
    unsigned int nPriority(Kv::CDensityField::IFloodFillNeighborhood& o) override
    {
        if (o.m_tMark != 0 || (!o.bCenterDensityAllocated() && o.m_tDensity >= 0x8000))
            return 0;
        unsigned int n = 0;
        for (unsigned int i = 0; i < o.m_nNeighbors; ++i)
            n += o.bNeighborMaskAllocated(int(i)) || o.tNeighborMask(int(i)) == tOutsideMark;
        return n;
    }
    bool bAbort() override { return m_nAbortAfter >= 0 && m_nPolls.fetch_add(1) >= m_nAbortAfter; }
    // Marks only go from 0 to outside, and more outside neighbours never undo a decision.
    // False lets a test take the fill's road for logics that depend on order.
    bool bOrderFree() override { return m_bOrderFree; }
    // The voxel decision above as a rule the fill applies to whole grains; false lets a test
    // take the road that asks voxel by voxel.
    bool bCreepRule(SCreepRule& oRule) override
    {
        oRule = {tOutsideMark, 0x7FFF, false};
        return m_bCreepRule;
    }

    bool m_bOrderFree = true;
    bool m_bCreepRule = true;

    // Polls answered before the logic asks for an abort; negative: never.
    int m_nAbortAfter = -1;
    std::atomic<int> m_nPolls{0};
};

} // namespace support
