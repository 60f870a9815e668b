// The import weld: vertices in (z, y, x) order merge into the head of their run.

#include "Mesh/MeshIOData.h"
#include "MeshSteps.h"
#include "Platform/HeapReuse.h"
#include "Runtime/Error.h"

namespace Kv
{

using namespace MeshSteps;

std::pair<uint32_t, uint32_t> CMeshIOData::oWeldVerticesWithTheSamePosition(const CVoxelSize& oVoxelSize,
                                                                            IYActionProgress* poProgress)
{
    static const char* const szWeldName = "CMeshIOData::oWeldVerticesWithTheSamePosition";
    if (aVertices.empty() || bIndexed)
        return {0, 0};
    if (aVertices.size() < 3 || aTriangles.empty())
    {
        YSetError(QLatin1String(szWeldName) +
                  QStringLiteral(": Cannot weld mesh data with < 3 vertices! At least "
                                 "one triangle needs to be in the mesh data!\n"));
        return {0, 0};
    }
    if (!bHasCreationTags(*this, szWeldName))
        return {0, 0};

    const float fTol = fWeldTolerance(oVoxelSize);
    const float fTolSquared = fTol * fTol;
    const uint32_t n = uint32_t(aVertices.size());
    CStepProgress oProgress(poProgress, {0.1f, 0.05f, 0.6f, 0.15f});

    oProgress.BeginStep(0);
    SortVerticesByPosition(*this);
    if (oProgress.bAbort())
        return {0, 0};

    oProgress.BeginStep(1);
    auto aSortedPosition = Platform::aFreshVector<uint32_t>(n);
    for (uint32_t k = 0; k < n; ++k)
        aSortedPosition[nCreationIndex(aVertices[k].nTag)] = k;

    // Each vertex compares with its run's head, never with its predecessor, so a run cannot
    // creep further than tol from where it started.
    oProgress.BeginStep(2);
    uint32_t nMerged = 0;
    auto aRunHead = Platform::aFreshVector<uint32_t>(n);
    aRunHead[0] = 0;
    uint32_t nHead = 0;
    for (uint32_t k = 1; k < n; ++k)
    {
        if (oProgress.bAbortAt(k, n))
            return {nMerged, 0};
        CVertex& o = aVertices[k];
        const CVertex& oHead = aVertices[nHead];
        if (o.nTag == nDeletedTag || oHead.nTag == nDeletedTag ||
            fDistanceSquared(o.vecPosition, oHead.vecPosition) > fTolSquared)
        {
            nHead = k;
            aRunHead[k] = k;
        }
        else
        {
            aRunHead[k] = nHead;
            o.nTag = nDeletedTag;
            ++nMerged;
        }
    }

    oProgress.BeginStep(3);
    uint32_t nDeleted = 0;
    const uint32_t nTriangles = uint32_t(aTriangles.size());
    for (uint32_t t = 0; t < nTriangles; ++t)
    {
        if (oProgress.bAbortAt(t, nTriangles))
            return {nMerged, nDeleted};
        CTriangle& o = aTriangles[t];
        for (uint32_t& c : o.anVertices)
            c = aRunHead[aSortedPosition[c]];
        if (o.anVertices[0] == o.anVertices[1] || o.anVertices[1] == o.anVertices[2] ||
            o.anVertices[0] == o.anVertices[2])
        {
            SetTriangleKey(t, nDeletedTag);
            ++nDeleted;
        }
        else
            o.CalculateNormal(aVertices);
    }
    return {nMerged, nDeleted};
}

} // namespace Kv
