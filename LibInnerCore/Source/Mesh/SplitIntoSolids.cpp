// Splitting into solids: pieces joined through shared vertex indices (one shared vertex is
// enough), numbered by their lowest vertex.

#include "Mesh/MeshIOData.h"
#include "MeshSteps.h"
#include "Runtime/Error.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kv
{

using namespace MeshSteps;

namespace
{

// Moves a[i] to a[anPlace[i]] for every i (anPlace a permutation of [0, a.size())) through
// abCopy, room for a's elements; both passes in chunks on every thread. An array that is
// not one entry per place is left as it is.
template <class T>
void ScatterInPlace(std::vector<T>& a, const uint32_t* anPlace, size_t nPlaces, std::byte* abCopy)
{
    static_assert(std::is_trivially_copyable_v<T>, "elements move as bytes");
    if (a.size() != nPlaces || nPlaces == 0)
        return;
    const size_t nChunks = nChunkCount(nPlaces);
    ForEachChunk(nPlaces, nChunks,
                 [&](size_t, size_t nBegin, size_t nEnd) {
                     std::memcpy(abCopy + nBegin * sizeof(T), a.data() + nBegin, (nEnd - nBegin) * sizeof(T));
                 });
    ForEachChunk(nPlaces, nChunks,
                 [&](size_t, size_t nBegin, size_t nEnd)
                 {
                     for (size_t i = nBegin; i < nEnd; ++i)
                         std::memcpy(&a[anPlace[i]], abCopy + i * sizeof(T), sizeof(T));
                 });
}

} // namespace

void CMeshIOData::SplitIntoSolids(IYActionProgress* poProgress)
{
    const size_t n = aVertices.size();
    const size_t nTriangles = aTriangles.size();
    if (n < 3 || nTriangles == 0)
    {
        YSetError(
            QStringLiteral("CMeshIOData::SplitIntoSolids: Cannot split mesh data with < 3 vertices! At least "
                           "one triangle needs to be in the mesh data!\n"));
        return;
    }
    const size_t nChunks = nChunkCount(n);
    const size_t nTriangleChunks = nChunkCount(nTriangles);
    std::atomic<bool> bCornersOk{true};
    ForEachChunk(nTriangles, nTriangleChunks,
                 [&](size_t, size_t nBegin, size_t nEnd)
                 {
                     for (size_t t = nBegin; t < nEnd; ++t)
                     {
                         const CTriangle& o = aTriangles[t];
                         if (o.nKey != nDeletedTag &&
                             (o.anVertices[0] >= n || o.anVertices[1] >= n || o.anVertices[2] >= n))
                         {
                             bCornersOk.store(false, std::memory_order_relaxed);
                             return;
                         }
                     }
                 });
    if (!bCornersOk.load(std::memory_order_relaxed))
    {
        YSetError(QStringLiteral("CMeshIOData::SplitIntoSolids: A triangle names a missing vertex!\n"));
        return;
    }

    if (!bHasMatchingAttributes(*this, "CMeshIOData::SplitIntoSolids"))
        return;

    CStepProgress oProgress(poProgress, {0.05f, 0.42f, 0.42f, 0.06f, 0.02f, 0.03f});

    // Pieces by union-find over the live triangles' corners: a root is always the lowest
    // vertex of its piece (the larger root joins the smaller), so numbering the roots in
    // vertex order numbers each piece by its lowest vertex, as a flood fill seeded in
    // vertex order would. The pieces do not depend on the order of the joins, so chunks of
    // triangles join on every thread at once: a join swaps a root's parent only while it is
    // still a root, and parents only ever move to smaller vertices of the same piece. Used
    // vertices are marked with tag 0 on the way.
    // One working block serves the whole split: first the parents, then the triangles'
    // new places and a copy of the per-triangle arrays while they are reordered. Its pages
    // are cleared by the system once.
    oProgress.BeginStep(0);
    const size_t nTriangleBytes = std::max(
        {sizeof(CTriangle), sizeof(STriangleUVs), sizeof(CTriangleClrIdx), sizeof(STrianglePrimalEdges)});
    auto abWorking = aFreshArray<std::byte>(
        std::max(n * sizeof(uint32_t), nTriangles * (nTriangleBytes + sizeof(uint32_t))));
    uint32_t* const anParent = reinterpret_cast<uint32_t*>(abWorking.get());
    ForEachChunk(n, nChunks,
                 [&](size_t, size_t nBegin, size_t nEnd)
                 {
                     for (size_t v = nBegin; v < nEnd; ++v)
                     {
                         aVertices[v].nTag = nDeletedTag;
                         anParent[v] = uint32_t(v);
                     }
                 });
    const auto oParent = [&](uint32_t v) { return std::atomic_ref<uint32_t>(anParent[v]); };
    const auto nFind = [&](uint32_t v)
    {
        for (;;)
        {
            const uint32_t p = oParent(v).load(std::memory_order_relaxed);
            if (p == v)
                return v;
            const uint32_t g = oParent(p).load(std::memory_order_relaxed);
            if (g != p)
                oParent(v).store(g, std::memory_order_relaxed);
            v = g;
        }
    };
    const auto Join = [&](uint32_t a, uint32_t b)
    {
        for (;;)
        {
            a = nFind(a);
            b = nFind(b);
            if (a == b)
                return;
            if (b < a)
                std::swap(a, b);
            uint32_t nExpected = b;
            if (oParent(b).compare_exchange_strong(nExpected, a, std::memory_order_relaxed))
                return;
        }
    };

    oProgress.BeginStep(1);
    if (!bForEachChunk(
            oProgress, nTriangles, nTriangleChunks,
            [&](size_t, size_t nBegin, size_t nEnd, const auto& fnStop)
            {
                // Corners lie anywhere in the vertex order: the vertex and parent entries of
                // a triangle some way ahead are fetched while this one joins.
                constexpr size_t nAhead = 16;
                for (size_t t = nBegin; t < nEnd; ++t)
                {
                    if (fnStop(t))
                        return;
                    if (t + nAhead < nEnd)
                        for (uint32_t c : aTriangles[t + nAhead].anVertices)
                            if (c < n)
                            {
                                __builtin_prefetch(&aVertices[c].nTag, 1);
                                __builtin_prefetch(&anParent[c], 1);
                            }
                    const CTriangle& o = aTriangles[t];
                    if (o.nKey == nDeletedTag)
                        continue;
                    for (uint32_t c : o.anVertices)
                        std::atomic_ref<uint32_t>(aVertices[c].nTag).store(0, std::memory_order_relaxed);
                    Join(o.anVertices[0], o.anVertices[1]);
                    Join(o.anVertices[0], o.anVertices[2]);
                }
            }))
        return;

    // Every used vertex points at its root; the roots are numbered in vertex order, each
    // chunk's from the count of roots before it, and the other vertices take their root's
    // number.
    std::vector<uint32_t> anFirstSolid(nChunks + 1, 0);
    if (!bForEachChunk(oProgress, n, nChunks,
                       [&](size_t c, size_t nBegin, size_t nEnd, const auto& fnStop)
                       {
                           uint32_t nRoots = 0;
                           for (size_t v = nBegin; v < nEnd; ++v)
                           {
                               if (fnStop(v))
                                   return;
                               if (aVertices[v].nTag == nDeletedTag)
                                   continue;
                               const uint32_t nRoot = nFind(uint32_t(v));
                               oParent(uint32_t(v)).store(nRoot, std::memory_order_relaxed);
                               nRoots += nRoot == v;
                           }
                           anFirstSolid[c + 1] = nRoots;
                       }))
        return;
    for (size_t c = 0; c < nChunks; ++c)
        anFirstSolid[c + 1] += anFirstSolid[c];
    const uint32_t nSolids = anFirstSolid[nChunks];
    ForEachChunk(n, nChunks,
                 [&](size_t c, size_t nBegin, size_t nEnd)
                 {
                     uint32_t nSolid = anFirstSolid[c];
                     for (size_t v = nBegin; v < nEnd; ++v)
                         if (aVertices[v].nTag != nDeletedTag && anParent[v] == v)
                             aVertices[v].nTag = nSolid++;
                 });
    ForEachChunk(n, nChunks,
                 [&](size_t, size_t nBegin, size_t nEnd)
                 {
                     for (size_t v = nBegin; v < nEnd; ++v)
                         if (aVertices[v].nTag != nDeletedTag && anParent[v] != v)
                             aVertices[v].nTag = aVertices[anParent[v]].nTag;
                 });

    oProgress.BeginStep(2);
    if (!bForEachChunk(oProgress, nTriangles, nTriangleChunks,
                       [&](size_t, size_t nBegin, size_t nEnd, const auto& fnStop)
                       {
                           for (size_t t = nBegin; t < nEnd; ++t)
                           {
                               if (fnStop(t))
                                   return;
                               if (aTriangles[t].nKey != nDeletedTag)
                                   SetTriangleKey(uint32_t(t), aVertices[aTriangles[t].anVertices[0]].nTag);
                           }
                       }))
        return;
    if (oProgress.bAbort())
        return;

    // The stable order by solid (deleted triangles last), as SortTrianglesByKey would give,
    // by counting: each chunk's triangles of one solid go to consecutive places.
    oProgress.BeginStep(3);
    std::atomic<bool> bSorted{true};
    ForEachChunk(nTriangles, nTriangleChunks,
                 [&](size_t, size_t nBegin, size_t nEnd)
                 {
                     for (size_t t = std::max<size_t>(nBegin, 1); t < nEnd; ++t)
                         if (aTriangles[t - 1].nKey > aTriangles[t].nKey)
                         {
                             bSorted.store(false, std::memory_order_relaxed);
                             return;
                         }
                 });
    if (!bSorted.load(std::memory_order_relaxed))
    {
        // Keys are solid numbers, nSolids for a deleted triangle. Counts per chunk while the
        // solids are few beside the triangles.
        const size_t nKeys = size_t(nSolids) + 1;
        const size_t nOrderChunks = nKeys * nTriangleChunks <= nTriangles ? nTriangleChunks : 1;
        const auto nKeyOf = [&](size_t t)
        {
            const uint32_t nKey = aTriangles[t].nKey;
            return nKey == nDeletedTag ? size_t(nSolids) : size_t(nKey);
        };
        std::vector<uint32_t> anPlaces(nKeys * nOrderChunks, 0);
        ForEachChunk(nTriangles, nOrderChunks,
                     [&](size_t c, size_t nBegin, size_t nEnd)
                     {
                         uint32_t* pnCount = anPlaces.data() + c * nKeys;
                         for (size_t t = nBegin; t < nEnd; ++t)
                             ++pnCount[nKeyOf(t)];
                     });
        uint32_t nPlace = 0;
        for (size_t k = 0; k < nKeys; ++k)
            for (size_t c = 0; c < nOrderChunks; ++c)
                nPlace += std::exchange(anPlaces[c * nKeys + k], nPlace);
        // The new places follow the room for the copies.
        uint32_t* const anPlace = reinterpret_cast<uint32_t*>(abWorking.get() + nTriangles * nTriangleBytes);
        ForEachChunk(nTriangles, nOrderChunks,
                     [&](size_t c, size_t nBegin, size_t nEnd)
                     {
                         uint32_t* pnPlace = anPlaces.data() + c * nKeys;
                         for (size_t t = nBegin; t < nEnd; ++t)
                             anPlace[t] = pnPlace[nKeyOf(t)]++;
                     });
        ScatterInPlace(aTriangles, anPlace, nTriangles, abWorking.get());
        ScatterInPlace(aTriangleUVs, anPlace, nTriangles, abWorking.get());
        ScatterInPlace(aTriangleMaterials, anPlace, nTriangles, abWorking.get());
        ScatterInPlace(aPrimalEdges, anPlace, nTriangles, abWorking.get());
    }

    // Each solid is one run of the sorted keys; its end is a binary search away.
    oProgress.BeginStep(4);
    const auto bKeyLess = [](uint32_t nKey, const CTriangle& o) { return nKey < o.nKey; };
    for (auto it = aTriangles.begin(); it != aTriangles.end() && it->nKey != nDeletedTag;)
    {
        const auto itEnd = std::upper_bound(it, aTriangles.end(), it->nKey, bKeyLess);
        mapSolidTriangleCount[it->nKey] = uint32_t(itEnd - it);
        it = itEnd;
    }

    // Vertices per solid counted in flat arrays (one per chunk while the solids are few),
    // then added to the map in solid order.
    oProgress.BeginStep(5);
    const size_t nCountChunks = size_t(nSolids) * nChunks <= n ? nChunks : 1;
    std::vector<uint32_t> anCounts(size_t(nSolids) * nCountChunks, 0);
    if (nSolids > 0)
        ForEachChunk(n, nCountChunks,
                     [&](size_t c, size_t nBegin, size_t nEnd)
                     {
                         uint32_t* pnCount = anCounts.data() + c * nSolids;
                         for (size_t v = nBegin; v < nEnd; ++v)
                             if (aVertices[v].nTag != nDeletedTag)
                                 ++pnCount[aVertices[v].nTag];
                     });
    for (uint32_t s = 0; s < nSolids; ++s)
    {
        uint32_t nCount = 0;
        for (size_t c = 0; c < nCountChunks; ++c)
            nCount += anCounts[c * nSolids + s];
        if (nCount > 0)
            mapSolidVertexCount.emplace_hint(mapSolidVertexCount.end(), s, 0)->second += nCount;
    }
}

} // namespace Kv
