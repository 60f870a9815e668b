// The import weld: vertices in (z, y, x) order merge into the head of their run.

#include "Mesh/MeshIOData.h"
#include "MeshSteps.h"
#include "Platform/HeapReuse.h"
#include "Runtime/Error.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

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
    bool bInCreationOrder = false;
    if (!bHasCreationTags(*this, szWeldName, &bInCreationOrder))
        return {0, 0};

    const float fTol = fWeldTolerance(oVoxelSize);
    const float fTolSquared = fTol * fTol;
    const uint32_t n = uint32_t(aVertices.size());
    CStepProgress oProgress(poProgress, {0.1f, 0.05f, 0.6f, 0.15f});

    oProgress.BeginStep(0);
    // The weld's index array (each vertex's run head by creation index) lives in the sort's
    // working memory, whose pages are mapped already; a fresh block only when the sort
    // needed none.
    std::unique_ptr<std::byte[]> abWorking = SortVerticesByPosition(*this, bInCreationOrder);
    if (oProgress.bAbort())
        return {0, 0};
    static_assert(sizeof(CVertex) >= sizeof(uint32_t), "the sort's memory holds the index array");
    if (!abWorking)
        abWorking = aFreshArray<std::byte>(sizeof(uint32_t) * size_t(n));

    const size_t nChunks = nChunkCount(n);
    oProgress.BeginStep(1);
    // The triangles name vertices by creation index: the merge writes each vertex's head
    // (a sorted position) at its creation index, so that a corner finds its head in one
    // lookup.
    uint32_t* const aHeadOfCreated = reinterpret_cast<uint32_t*>(abWorking.get());

    // Each vertex compares with its run's head, never with its predecessor, so a run cannot
    // creep further than tol from where it started. A vertex whose z lies more than tol above
    // its predecessor's is further than tol from every earlier vertex (the order is by z
    // first), so it heads a run whatever came before: the runs are merged in stretches that
    // start at such vertices, each stretch on one thread. The squares compare as the
    // distance test's do: the float sum of squares is never below its z term.
    oProgress.BeginStep(2);
    const auto bStartsStretch = [&](size_t k)
    {
        const float dz = aVertices[k].vecPosition.z - aVertices[k - 1].vecPosition.z;
        return dz * dz > fTolSquared;
    };
    // Stretch c starts at the first such vertex at or behind the start of chunk c (vertex 0
    // for chunk 0); a chunk without one leaves its items to the stretch before it.
    std::vector<size_t> anStretchBegin(nChunks + 1, n);
    ForEachChunk(n, nChunks,
                 [&](size_t c, size_t nBegin, size_t nEnd)
                 {
                     size_t k = std::max<size_t>(nBegin, 1);
                     while (k < nEnd && !bStartsStretch(k))
                         ++k;
                     anStretchBegin[c] = c == 0 ? 0 : k < nEnd ? k : n;
                 });
    std::vector<uint32_t> anMergedIn(nChunks, 0);
    const bool bMerged =
        bForEachChunk(oProgress, n, nChunks,
                      [&](size_t c, size_t, size_t, const auto& fnStop)
                      {
                          const size_t nBegin = anStretchBegin[c];
                          if (nBegin >= n)
                              return;
                          // The stretch ends where the next one that starts begins.
                          size_t nEnd = n;
                          for (size_t d = c + 1; d < nChunks && nEnd == n; ++d)
                              nEnd = anStretchBegin[d];
                          aHeadOfCreated[nCreationIndex(aVertices[nBegin].nTag)] = uint32_t(nBegin);
                          uint32_t nHead = uint32_t(nBegin), nMergedHere = 0;
                          for (size_t k = nBegin + 1; k < nEnd; ++k)
                          {
                              if (fnStop(k))
                                  break;
                              CVertex& o = aVertices[k];
                              const CVertex& oHead = aVertices[nHead];
                              if (o.nTag == nDeletedTag || oHead.nTag == nDeletedTag ||
                                  fDistanceSquared(o.vecPosition, oHead.vecPosition) > fTolSquared)
                              {
                                  nHead = uint32_t(k);
                                  aHeadOfCreated[nCreationIndex(o.nTag)] = uint32_t(k);
                              }
                              else
                              {
                                  aHeadOfCreated[nCreationIndex(o.nTag)] = nHead;
                                  o.nTag = nDeletedTag;
                                  ++nMergedHere;
                              }
                          }
                          anMergedIn[c] = nMergedHere;
                      });
    uint32_t nMerged = 0;
    for (uint32_t nHere : anMergedIn)
        nMerged += nHere;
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
                          // Each corner goes through the index array to a vertex anywhere in the
                          // sorted order: the two lookups of triangles some way ahead are fetched in
                          // stages while this one is relinked.
                          constexpr size_t nAhead = 8;
                          const auto nCorner = [&](size_t t, int k) { return aTriangles[t].anVertices[k]; };
                          uint32_t nDeletedHere = 0;
                          for (size_t t = nBegin; t < nEnd; ++t)
                          {
                              if (fnStop(t))
                                  break;
                              for (int k = 0; k < 3; ++k)
                              {
                                  if (t + 2 * nAhead < nEnd)
                                      __builtin_prefetch(&aHeadOfCreated[nCorner(t + 2 * nAhead, k)]);
                                  if (t + nAhead < nEnd)
                                      __builtin_prefetch(&aVertices[aHeadOfCreated[nCorner(t + nAhead, k)]]);
                              }
                              CTriangle& o = aTriangles[t];
                              for (uint32_t& v : o.anVertices)
                                  v = aHeadOfCreated[v];
                              if (o.anVertices[0] == o.anVertices[1] || o.anVertices[1] == o.anVertices[2] ||
                                  o.anVertices[0] == o.anVertices[2])
                              {
                                  SetTriangleKey(uint32_t(t), nDeletedTag);
                                  ++nDeletedHere;
                              }
                              else
                                  o.CalculateNormal(aVertices);
                          }
                          anDeletedIn[c] = nDeletedHere;
                      });
    (void)bRelinked;
    uint32_t nDeleted = 0;
    for (uint32_t nHere : anDeletedIn)
        nDeleted += nHere;
    return {nMerged, nDeleted};
}

} // namespace Kv
