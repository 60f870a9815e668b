// Whether two fields share inside voxels, and whether one's inside lies within the other's:
// the test by which the voxelization of assemblies tells cavities from separate solids.
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"

#include <algorithm>
#include <atomic>

namespace Kv
{

bool CDensityField::bIntersects(std::shared_ptr<CDensityField> poOther, bool* pbContained) const
{
    if (pbContained)
        *pbContained = false;
    if (!poOther)
        return false;
    const TYIntegerBox<int> oMine = m_oIsoBoundingBox, oTheirs = poOther->m_oIsoBoundingBox;
    if (oMine.bIsEmpty())
        return false;
    const TYIntegerBox<int> oBox = m_oBoundingBox, oOtherBox = poOther->m_oBoundingBox;
    const bool bTrack = pbContained && oOtherBox.vecMin.x <= oBox.vecMin.x &&
                        oOtherBox.vecMin.y <= oBox.vecMin.y && oOtherBox.vecMin.z <= oBox.vecMin.z &&
                        oBox.vecMax.x <= oOtherBox.vecMax.x && oBox.vecMax.y <= oOtherBox.vecMax.y &&
                        oBox.vecMax.z <= oOtherBox.vecMax.z;
    // Without containment only the common part of the two inside boxes can answer.
    TYIntegerBox<int> oWalk = oMine;
    if (!bTrack)
    {
        oWalk.vecMin = oMine.vecMin.vecComponentMax(oTheirs.vecMin);
        oWalk.vecMax = oMine.vecMax.vecComponentMin(oTheirs.vecMax);
        if (oWalk.bIsEmpty())
            return false;
    }
    std::atomic<bool> bIntersect{false}, bContained{true};
    const CDensityField* poOtherField = poOther.get();
    auto fnLayers = [&, this](int zFirst, int nLayers, int)
    {
        for (int z = zFirst; z < zFirst + nLayers; ++z)
        {
            if (!bTrack && bIntersect.load(std::memory_order_relaxed))
                return;
            for (int y = oWalk.vecMin.y; y < oWalk.vecMax.y; ++y)
                for (int x = oWalk.vecMin.x; x < oWalk.vecMax.x; ++x)
                {
                    if (tGetValueUnsafe({x, y, z}) < tHalfDensity)
                        continue;
                    if (poOtherField->tGetValueUnsafe({x, y, z}) >= tHalfDensity)
                        bIntersect.store(true, std::memory_order_relaxed);
                    else
                        bContained.store(false, std::memory_order_relaxed);
                }
        }
    };
    YThreadPool* poPool = YThreadPool::poGlobal();
    poPool->AddWorkBatch(oWalk.vecMin.z, oWalk.vecMax.z - oWalk.vecMin.z, fnLayers);
    poPool->WaitForWork(false);
    if (bTrack)
        *pbContained = bContained.load();
    return bIntersect.load();
}

} // namespace Kv
