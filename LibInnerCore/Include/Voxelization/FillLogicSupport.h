#pragma once

// What the flood-fill logics of the fuzzy voxelization and of cavity filling share: abort
// through a progress object, and the priority of a fill that creeps in from outside.

#include "DensityField/FloodFill.h"
#include "Runtime/ActionProgress.h"

namespace Kv
{

class CProgressFillLogic : public CDensityField::IFloodFillLogic
{
public:
    explicit CProgressFillLogic(IYActionProgress* poProgress) : m_poProgress(poProgress) {}
    bool bAbort() override { return m_poProgress && m_poProgress->bAbortAction(); }

protected:
    ~CProgressFillLogic() = default;
    IYActionProgress* m_poProgress;
};

// 1 per neighbour with a detailed mask and 32 per other neighbour marked tOutside; 0 when
// that sum is 0, else the sum plus 4096 when the centre's density is not detailed (whole
// bricks and grains go first).
inline unsigned int nCreepPriority(const CDensityField::IFloodFillNeighborhood& o, unsigned char tOutside)
{
    unsigned int n = 0;
    for (unsigned i = 0; i < o.m_nNeighbors; ++i)
        n += o.bNeighborMaskAllocated(int(i)) ? 1 : (o.tNeighborMask(int(i)) == tOutside ? 32 : 0);
    if (n == 0)
        return 0;
    return o.bCenterDensityAllocated() ? n : n + 4096;
}

} // namespace Kv
