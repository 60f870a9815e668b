// The import weld: vertices in (z, y, x) order merge into the head of their run.

#include "Math/VectorGeometry.h"
#include "Mesh/MeshIOData.h"
#include "MeshSteps.h"
#include "Platform/HeapReuse.h"
#include "Runtime/Error.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace Kv
{

using namespace MeshSteps;

namespace
{

// What a corner needs of its vertex's run: the head (a sorted position) and the head's
// position, stored at the vertex's creation index.
struct SRunHead
{
    uint32_t nHead;
    TY3Vector<float> vecPosition;
};

} // namespace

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
    bool bInCreationOrder = false;
    if (!bHasCreationTags(*this, szWeldName, &bInCreationOrder))
        return {0, 0};

    const float fTol = fWeldTolerance(oVoxelSize);
    const float fTolSquared = fTol * fTol;
    const uint32_t n = uint32_t(aVertices.size());
    CStepProgress oProgress(poProgress, {0.1f, 0.05f, 0.6f, 0.15f});

    oProgress.BeginStep(0);
    // The weld's head array (each vertex's run head and its position by creation index)
    // lives in the sort's working memory, whose pages are mapped already; a fresh block only
    // when the sort needed none.
    std::unique_ptr<std::byte[]> abWorking = SortVerticesByPosition(*this, bInCreationOrder);
    if (oProgress.bAbort())
        return {0, 0};
    static_assert(sizeof(CVertex) >= sizeof(SRunHead) && std::is_trivially_copyable_v<SRunHead>,
                  "the sort's memory holds the head array");
    size_t nWorkingBytes = sizeof(CVertex) * size_t(n);
    if (!abWorking)
    {
        nWorkingBytes = sizeof(SRunHead) * size_t(n);
        abWorking = aFreshArray<std::byte>(nWorkingBytes);
    }

    oProgress.BeginStep(1);
    // The triangles name vertices by creation index: the merge writes each vertex's head
    // (a sorted position) and the head's position at its creation index, so that a corner
    // finds both in one lookup, without a read of the head vertex anywhere in the order.
    SRunHead* const aHeadOfCreated = reinterpret_cast<SRunHead*>(abWorking.get());

    // Each vertex writes its run's head and the head's position at its creation index.
    oProgress.BeginStep(2);
    size_t nMergedVertices = 0;
    const bool bMerged = bWalkWeldRuns(
        oProgress, n, fTolSquared, [&](size_t k) -> const TY3Vector<float>& { return aVertices[k].vecPosition; },
        [&](size_t k, size_t nHead)
        {
            CVertex& o = aVertices[k];
            aHeadOfCreated[nCreationIndex(o.nTag)] = {uint32_t(nHead), aVertices[nHead].vecPosition};
            if (nHead != k)
                o.nTag = nDeletedTag;
        },
        nMergedVertices);
    const uint32_t nMerged = uint32_t(nMergedVertices);
    if (!bMerged)
        return {nMerged, 0};

    oProgress.BeginStep(3);
    const uint32_t nTriangles = uint32_t(aTriangles.size());
    const size_t nTriangleChunks = nChunkCount(nTriangles);
    std::vector<uint32_t> anDeletedIn(nTriangleChunks, 0);
    const bool bRelinked =
        bForEachChunk(oProgress, nTriangles, nTriangleChunks,
                      [&](size_t c, size_t nBegin, size_t nEnd, const auto& fnStop)
                      {
                          // Each corner finds its head and the head's position in the head
                          // array; the entries of triangles some way ahead are fetched while
                          // this one is relinked.
                          constexpr size_t nAhead = 8;
                          uint32_t nDeletedHere = 0;
                          for (size_t t = nBegin; t < nEnd; ++t)
                          {
                              if (fnStop(t))
                                  break;
                              if (t + nAhead < nEnd)
                                  for (uint32_t v : aTriangles[t + nAhead].anVertices)
                                      __builtin_prefetch(&aHeadOfCreated[v]);
                              CTriangle& o = aTriangles[t];
                              const SRunHead& o0 = aHeadOfCreated[o.anVertices[0]];
                              const SRunHead& o1 = aHeadOfCreated[o.anVertices[1]];
                              const SRunHead& o2 = aHeadOfCreated[o.anVertices[2]];
                              o.anVertices[0] = o0.nHead;
                              o.anVertices[1] = o1.nHead;
                              o.anVertices[2] = o2.nHead;
                              if (o0.nHead == o1.nHead || o1.nHead == o2.nHead || o0.nHead == o2.nHead)
                              {
                                  SetTriangleKey(uint32_t(t), nDeletedTag);
                                  ++nDeletedHere;
                              }
                              else
                                  // A head is never merged away, so its position is the one
                                  // CalculateNormal would resolve.
                                  o.vecNormal =
                                      vecYPreciseNormal(o0.vecPosition, o1.vecPosition, o2.vecPosition);
                          }
                          anDeletedIn[c] = nDeletedHere;
                      });
    (void)bRelinked;
    uint32_t nDeleted = 0;
    for (uint32_t nHere : anDeletedIn)
        nDeleted += nHere;
    // The split that follows in an import needs less than this, and finds it mapped.
    oSpareMemory.Keep(YScratchBlock::oAdopt(std::move(abWorking), nWorkingBytes));
    return {nMerged, nDeleted};
}

} // namespace Kv
