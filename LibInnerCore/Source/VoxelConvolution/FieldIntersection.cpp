// Whether two fields share inside voxels, and whether one's inside lies within the other's:
// the test by which the voxelization of assemblies tells cavities from separate solids. Both
// fields' windows lie on the 256-voxel brick lattice, so bricks and grains pair up one to one.
#include "VoxelConvolution/FieldIntersection.h"
#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "Simd/GrainTests.h"

#include <array>
#include <atomic>

namespace Kv
{

namespace
{

// A grain whose voxels are all full: the data of a constant grain at or above half density,
// for the two-grain tests.
alignas(64) const std::array<TDensity, CDensityField::nGrainVoxels> s_atFullGrain = []
{
    std::array<TDensity, CDensityField::nGrainVoxels> a{};
    a.fill(0xFFFF);
    return a;
}();

struct SIntersection
{
    std::atomic<bool> bIntersect{false};
    std::atomic<bool> bContained{true};
    bool bTrack = false;

    // Intersection answers the question unless containment is still open.
    bool bDone() const
    {
        return bIntersect.load(std::memory_order_relaxed) &&
               !(bTrack && bContained.load(std::memory_order_relaxed));
    }
    void NotContained() { bContained.store(false, std::memory_order_relaxed); }
};

// Whether a grain holds an inside voxel: its constant, its count when its statistics are
// current, else its voxels.
bool bGrainHasInside(const CDensityField::CGrain& o)
{
    if (!o.bHasData())
        return o.tConstant() >= CDensityField::tHalfDensity;
    if (o.bStatisticsValid())
        return o.iInsideCount() > 0;
    return YSimd::bAnyAboveHalfGrainU16(o.pData());
}

void IntersectGrains(const CDensityField::CGrain& a, const CDensityField::CGrain& b, SIntersection& o)
{
    if (!bGrainHasInside(a))
        return;
    if (!b.bHasData())
    {
        if (b.tConstant() >= CDensityField::tHalfDensity)
            o.bIntersect.store(true, std::memory_order_relaxed);
        else
            o.NotContained();
        return;
    }
    const TDensity* pA = a.bHasData() ? a.pData() : s_atFullGrain.data();
    if (b.bStatisticsValid() && b.iInsideCount() == 0)
    {
        o.NotContained();
        return;
    }
    if (YSimd::bAnyAboveHalfInBothU16(pA, b.pData()))
        o.bIntersect.store(true, std::memory_order_relaxed);
    if (o.bTrack && YSimd::bAnyAboveHalfOnlyInFirstU16(pA, b.pData()))
        o.NotContained();
}

// The job of bIntersects for one brick pair at the same place: sets *pbIntersect when some
// voxel is inside in both, and clears *pbContained (when given) when some inside voxel of
// this brick is not inside in the other. Leaves the grain walk once the intersection is found
// and containment is no longer open. Grains whose statistics are stale are tested by their
// voxels.
void IntersectBrick(const CDensityField::CBrick& oBrick, const CDensityField::CBrick& oOther,
                    std::atomic<bool>* pbIntersect, std::atomic<bool>* pbContained)
{
    SIntersection o;
    o.bTrack = pbContained != nullptr;
    for (uint32_t g = 0; g < CDensityField::nBrickGrains; ++g)
    {
        if (pbIntersect->load(std::memory_order_relaxed) &&
            !(o.bTrack && pbContained->load(std::memory_order_relaxed)))
            break;
        o.bIntersect.store(false, std::memory_order_relaxed);
        o.bContained.store(true, std::memory_order_relaxed);
        IntersectGrains(oBrick.oGrain(g), oOther.oGrain(g), o);
        if (o.bIntersect.load(std::memory_order_relaxed))
            pbIntersect->store(true, std::memory_order_relaxed);
        if (o.bTrack && !o.bContained.load(std::memory_order_relaxed))
            pbContained->store(false, std::memory_order_relaxed);
    }
}

} // namespace

bool FieldIntersection::bIntersects(const CDensityField& oField, const CDensityField& oOther,
                                    bool* pbContained)
{
    if (pbContained)
        *pbContained = false;
    const TYIntegerBox<int> oBox = oField.oBoundingBox(), oOtherBox = oOther.oBoundingBox();
    SIntersection o;
    o.bTrack = pbContained && !oBox.bIsEmpty() && !oOtherBox.bIsEmpty() && oOtherBox.bContains(oBox);
    TYIntegerBox<int> oOverlap;
    oOverlap.vecMin = oField.oDataWindow().vecMin.vecComponentMax(oOther.oDataWindow().vecMin);
    oOverlap.vecMax = oField.oDataWindow().vecMax.vecComponentMin(oOther.oDataWindow().vecMax);
    if (oOverlap.bIsEmpty())
        return false;
    YThreadPool* poPool = YThreadPool::poGlobal();
    std::atomic<bool>* pbContainedFlag = o.bTrack ? &o.bContained : nullptr;
    for (int z = oOverlap.vecMin.z; z < oOverlap.vecMax.z && !o.bDone(); z += 256)
        for (int y = oOverlap.vecMin.y; y < oOverlap.vecMax.y && !o.bDone(); y += 256)
            for (int x = oOverlap.vecMin.x; x < oOverlap.vecMax.x && !o.bDone(); x += 256)
            {
                const CDensityField::CBrick& a = *oField.poBrickAt({x, y, z});
                const CDensityField::CBrick& b = *oOther.poBrickAt({x, y, z});
                if (!a.bHasGrains())
                {
                    if (a.tConstant() < CDensityField::tHalfDensity)
                        continue;
                    if (!b.bHasGrains())
                    {
                        if (b.tConstant() >= CDensityField::tHalfDensity)
                            o.bIntersect.store(true);
                        else
                            o.NotContained();
                        continue;
                    }
                    if (b.bStatisticsValid())
                    {
                        if (b.iInsideCount() > 0)
                            o.bIntersect.store(true);
                        if (b.iInsideCount() < int64_t(Grid::nBrickVoxels))
                            o.NotContained();
                        continue;
                    }
                }
                else if (a.bStatisticsValid())
                {
                    if (a.iInsideCount() == 0)
                        continue;
                    if (!b.bHasGrains())
                    {
                        if (b.tConstant() >= CDensityField::tHalfDensity)
                            o.bIntersect.store(true);
                        else
                            o.NotContained();
                        continue;
                    }
                    if (b.bStatisticsValid() && b.iInsideCount() == 0)
                    {
                        o.NotContained();
                        continue;
                    }
                }
                // Grain by grain (or voxel by voxel where statistics are stale).
                const CDensityField::CBrick* poA = &a;
                const CDensityField::CBrick* poB = &b;
                std::atomic<bool>* pbIntersect = &o.bIntersect;
                poPool->AddWork([poA, poB, pbIntersect, pbContainedFlag]
                                { IntersectBrick(*poA, *poB, pbIntersect, pbContainedFlag); });
            }
    poPool->WaitForWork(false);
    if (o.bTrack)
        *pbContained = o.bContained.load();
    return o.bIntersect.load();
}

bool CDensityField::bIntersects(std::shared_ptr<CDensityField> poOther, bool* pbContained) const
{
    if (!poOther)
    {
        if (pbContained)
            *pbContained = false;
        return false;
    }
    return FieldIntersection::bIntersects(*this, *poOther, pbContained);
}

} // namespace Kv
