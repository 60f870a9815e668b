// Splitting into solids: pieces joined through shared vertex indices (one shared vertex is
// enough), numbered by their lowest vertex.

#include "Mesh/MeshIOData.h"
#include "MeshSteps.h"
#include "PieceJoinsAlone.h"
#include "Runtime/Error.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kv
{

using namespace MeshSteps;

namespace
{

// Parent arrays up to this size stay in a core's own cache while the triangles join.
constexpr size_t nCachedParentBytes = size_t(256) << 10;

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

// Fetches the parent entry of vertex c ahead (for writing where bWrite). The address is
// formed as a number: a corner out of range, refused where it is read, never faults here.
template <bool bWrite = false> inline void PrefetchParent(const uint32_t* anParent, uint32_t c)
{
    const uintptr_t nAt = reinterpret_cast<uintptr_t>(anParent) + uintptr_t(c) * sizeof(uint32_t);
    __builtin_prefetch(reinterpret_cast<const void*>(nAt), bWrite ? 1 : 0);
}

} // namespace

void CMeshIOData::SplitIntoSolids(IYActionProgress* poProgress, EWeldState eState)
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
    // On a pool worker every chunk runs inline. Elsewhere each join and find costs a cache
    // miss or more: fine chunks keep every thread busy.
    const bool bInline = YThreadPool::bOnWorker();
    const size_t nChunks = nFineChunkCount(n);
    const size_t nTriangleChunks = nFineChunkCount(nTriangles);
    CStepProgress oProgress(poProgress, {0.05f, 0.42f, 0.42f, 0.06f, 0.02f, 0.03f});

    // Pieces by union-find over the live triangles' corners: a root is always the lowest
    // vertex of its piece (the larger root joins the smaller), so numbering the roots in
    // vertex order numbers each piece by its lowest vertex, as a flood fill seeded in
    // vertex order would. The pieces do not depend on the order of the joins, so chunks of
    // triangles join on every thread at once: a join swaps a root's parent only while it is
    // still a root, and parents only ever move to smaller vertices of the same piece.
    // Everything up to the final numbering lives in the parent array, a sixth of the
    // vertices' size: a vertex no live triangle uses keeps the parent nUnused, and the
    // vertices themselves are written once, in the pass that gives them their solids.
    // Nothing of the mesh changes before the joins have checked every corner.
    // One working block serves the whole split: first the parents, then the triangles'
    // new places and a copy of the per-triangle arrays while they are reordered. Its pages
    // are cleared by the system once.
    oProgress.BeginStep(0);
    // The weld's joins mark unused vertices as the split's do.
    constexpr uint32_t nUnused = nUnusedParent;
    const size_t nTriangleBytes = std::max(
        {sizeof(CTriangle), sizeof(STriangleUVs), sizeof(CTriangleClrIdx), sizeof(STrianglePrimalEdges)});
    // The triangles alone, of more than one solid, are reordered from a copy that the keys
    // pass writes beside the parents it reads; otherwise the copies take the block's start.
    const bool bTrianglesAlone = aTriangleUVs.empty() && aTriangleMaterials.empty() && aPrimalEdges.empty();
    const size_t nParentBytes = (n * sizeof(uint32_t) + 63) / 64 * 64;
    // The weld's working memory serves when it is large enough (it goes in any case), else a
    // scratch block, which goes back to the idle ones when the split is done.
    const size_t nWorkingBytes =
        std::max({n * sizeof(uint32_t), nTriangles * (nTriangleBytes + sizeof(uint32_t)),
                  bTrianglesAlone ? nParentBytes + nTriangles * sizeof(CTriangle) : 0});
    // The weld of an import may have joined the pieces already, its parents at the block's
    // start: the joins below are then left out, when the caller vouches for the weld. The
    // triangles are those it made, or its live ones once the deleted ones are gone.
    const std::optional<CSpareMemory::SJoinedPieces> oJoined = oSpareMemory.oJoined();
    YScratchBlock oWorking = oSpareMemory.oTake(nWorkingBytes);
    const bool bJoined = eState == EWeldState::eAsWelded && oWorking && oJoined && oJoined->nVertices == n &&
                         (nTriangles == oJoined->nMade || nTriangles == oJoined->nLive);
    if (!oWorking)
        oWorking = YScratchBlock::oTake(nWorkingBytes);
    std::byte* const abWorking = oWorking.pData();
    uint32_t* const anParent = reinterpret_cast<uint32_t*>(abWorking);
    if (!bJoined)
        ForEachChunk(n, nChunks,
                     [&](size_t, size_t nBegin, size_t nEnd)
                     { std::fill(anParent + nBegin, anParent + nEnd, nUnused); });
    // Every parent is published with release and read with acquire: whoever finds a
    // vertex as a parent also finds that vertex in use (its own parent set), though
    // another thread marked it. Both orders cost nothing beyond relaxed ones on x86.
    const auto oParent = [&](uint32_t v) { return std::atomic_ref<uint32_t>(anParent[v]); };
    const auto nFind = [&](uint32_t v)
    {
        for (;;)
        {
            const uint32_t p = oParent(v).load(std::memory_order_acquire);
            if (p == v)
                return v;
            const uint32_t g = oParent(p).load(std::memory_order_acquire);
            if (g != p)
                oParent(v).store(g, std::memory_order_release);
            v = g;
        }
    };
    // A used vertex starts as a root of its own, unless another thread made it one first
    // (and may have joined it since). On a pool worker the chunks run inline, one at a time:
    // no other thread changes a parent there, and plain stores serve (bShared false).
    const auto Use = [&](auto oShared, uint32_t v)
    {
        if (oParent(v).load(std::memory_order_acquire) != nUnused)
            return;
        if constexpr (decltype(oShared)::value)
        {
            uint32_t nExpected = nUnused;
            oParent(v).compare_exchange_strong(nExpected, v, std::memory_order_acq_rel);
        }
        else
            anParent[v] = v;
    };
    // Joins the pieces of a and b; returns the root they lie under (which other threads'
    // joins may put under a smaller one later).
    const auto Join = [&](uint32_t a, uint32_t b)
    {
        for (;;)
        {
            a = nFind(a);
            b = nFind(b);
            if (a == b)
                return a;
            if (b < a)
                std::swap(a, b);
            uint32_t nExpected = b;
            if (oParent(b).compare_exchange_strong(nExpected, a, std::memory_order_acq_rel))
                return a;
        }
    };

    oProgress.BeginStep(1);
    std::atomic<bool> bCornersOk{true};
    // The deleted triangles the joins met alone on a pool worker, or that the weld's joins
    // left out (none: every key is set below without a test).
    size_t nDeletedAlone = bJoined ? nTriangles - oJoined->nLive : 0;
    const auto JoinChunk = [&](auto oShared, size_t nBegin, size_t nEnd, const auto& fnStop)
    {
        // Corners lie anywhere in the vertex order: the parent entries of a triangle some way
        // ahead are fetched while this one joins, unless the parents fit a core's cache.
        constexpr size_t nAhead = 16;
        const bool bFetch = n * sizeof(uint32_t) > nCachedParentBytes;
        // On shared parents, the corners of the last live triangle joined and the root it
        // ended with; alone, the joins keep their own.
        uint32_t anBefore[3] = {nUnused, nUnused, nUnused}, nRootBefore = uint32_t(n);
        CPieceJoinsAlone oJoinsAlone(anParent, uint32_t(n));
        for (size_t t = nBegin; t < nEnd; ++t)
        {
            if (fnStop(t))
                return;
            // A corner out of range (refused below) needs no test before its fetch.
            if (bFetch && t + nAhead < nEnd)
            {
                const uint32_t* const anAhead = aTriangles[t + nAhead].anVertices;
                PrefetchParent<true>(anParent, anAhead[0]);
                PrefetchParent<true>(anParent, anAhead[1]);
                PrefetchParent<true>(anParent, anAhead[2]);
            }
            const CTriangle& o = aTriangles[t];
            if (o.nKey == nDeletedTag)
            {
                if constexpr (!decltype(oShared)::value)
                    ++nDeletedAlone;
                continue;
            }
            if (std::max({o.anVertices[0], o.anVertices[1], o.anVertices[2]}) >= n)
            {
                bCornersOk.store(false, std::memory_order_relaxed);
                return;
            }
            if constexpr (decltype(oShared)::value)
            {
                // A corner of the live triangle before is in use and lies in the piece of the
                // root that triangle ended with: the joins start from that root, which other
                // threads' joins only ever put under smaller roots of the same piece, and the
                // corner needs neither a use nor a find of its own.
                uint32_t anFrom[3];
                for (int k = 0; k < 3; ++k)
                {
                    const uint32_t c = o.anVertices[k];
                    if (c == anBefore[0] || c == anBefore[1] || c == anBefore[2])
                        anFrom[k] = nRootBefore;
                    else
                    {
                        Use(oShared, c);
                        anFrom[k] = c;
                    }
                }
                nRootBefore = Join(Join(anFrom[0], anFrom[1]), anFrom[2]);
                std::copy_n(o.anVertices, 3, anBefore);
            }
            else
                oJoinsAlone.Join(o.anVertices);
        }
    };
    if (!bJoined && !bForEachChunk(oProgress, nTriangles, nTriangleChunks,
                                   [&](size_t, size_t nBegin, size_t nEnd, const auto& fnStop)
                                   {
                                       if (bInline)
                                           JoinChunk(std::false_type{}, nBegin, nEnd, fnStop);
                                       else
                                           JoinChunk(std::true_type{}, nBegin, nEnd, fnStop);
                                   }))
        return;
    if (!bCornersOk.load(std::memory_order_relaxed))
    {
        YSetError(QStringLiteral("CMeshIOData::SplitIntoSolids: A triangle names a missing vertex!\n"));
        return;
    }
    if (!bHasMatchingAttributes(*this, "CMeshIOData::SplitIntoSolids"))
        return;

    // Every used vertex points at its root, the roots are numbered in vertex order, every
    // vertex takes its root's number (unused ones the deleted tag) and the vertices per solid
    // are counted: in flat arrays nCountStride apart, one per counting chunk.
    uint32_t nSolids = 0;
    size_t nCountStride = 0, nCountChunks = 1;
    std::vector<uint32_t> anCounts;
    // Vertices few enough for one chunk of a plain pass go the same way as on a pool worker:
    // the three passes below would each cost a fork-join for little work.
    if (bInline || nChunkCount(n) == 1)
    {
        // Alone and in vertex order, one pass does it all: a parent is a smaller vertex of the
        // same piece, so it has been visited and points at its root already.
        for (size_t v = 0; v < n; ++v)
        {
            if (oProgress.bAbortAt(v, n))
                return;
            const uint32_t p = anParent[v];
            CVertex& o = aVertices[v];
            if (p == nUnused)
                o.nTag = nDeletedTag;
            else if (p == v)
            {
                o.nTag = nSolids++;
                anCounts.push_back(1);
            }
            else
            {
                const uint32_t nRoot = anParent[p];
                anParent[v] = nRoot;
                o.nTag = aVertices[nRoot].nTag;
                ++anCounts[o.nTag];
            }
        }
        nCountStride = nSolids;
    }
    else
    {
        // The roots are counted chunk by chunk, then numbered in vertex order, each chunk's
        // from the count of roots before it; then every vertex takes its root's number, and
        // the vertices per solid are counted on the way (one array per chunk while the solids
        // are few beside the vertices; otherwise in a pass of their own).
        std::vector<uint32_t> anFirstSolid(nChunks + 1, 0);
        if (!bForEachChunk(oProgress, n, nChunks,
                           [&](size_t c, size_t nBegin, size_t nEnd, const auto& fnStop)
                           {
                               uint32_t nRoots = 0;
                               for (size_t v = nBegin; v < nEnd; ++v)
                               {
                                   if (fnStop(v))
                                       return;
                                   // Other chunks' finds may shorten this vertex's path meanwhile.
                                   if (oParent(uint32_t(v)).load(std::memory_order_relaxed) == nUnused)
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
        nSolids = anFirstSolid[nChunks];
        ForEachChunk(n, nChunks,
                     [&](size_t c, size_t nBegin, size_t nEnd)
                     {
                         uint32_t nSolid = anFirstSolid[c];
                         for (size_t v = nBegin; v < nEnd; ++v)
                             if (anParent[v] == v)
                                 aVertices[v].nTag = nSolid++;
                     });
        const bool bCountPerChunk = size_t(nSolids) * nChunks <= n;
        nCountStride = bCountPerChunk ? nSeparateCounters(nSolids) : nSolids;
        nCountChunks = bCountPerChunk ? nChunks : 1;
        anCounts.assign(nCountStride * nCountChunks, 0);
        ForEachChunk(n, nChunks,
                     [&](size_t c, size_t nBegin, size_t nEnd)
                     {
                         uint32_t* pnCount = bCountPerChunk ? anCounts.data() + c * nCountStride : nullptr;
                         for (size_t v = nBegin; v < nEnd; ++v)
                         {
                             const uint32_t p = anParent[v];
                             if (p == nUnused)
                                 aVertices[v].nTag = nDeletedTag;
                             else
                             {
                                 // A root's number was written above; roots are never written here.
                                 if (p != v)
                                     aVertices[v].nTag = aVertices[p].nTag;
                                 if (bCountPerChunk)
                                     ++pnCount[aVertices[v].nTag];
                             }
                         }
                     });
        if (!bCountPerChunk)
            for (size_t v = 0; v < n; ++v)
                if (anParent[v] != nUnused)
                    ++anCounts[aVertices[v].nTag];
    }

    // Each live triangle takes its first corner's solid, read through the parent array:
    // smaller than the vertices, and a root's solid is one of few places. The same pass
    // checks whether the keys ascend and, while the solids are few beside the triangles,
    // counts each chunk's triangles per key (solid numbers, nSolids for a deleted
    // triangle) for the reorder below.
    oProgress.BeginStep(2);
    const size_t nKeys = size_t(nSolids) + 1;
    const bool bOrderPerChunk = nKeys * nTriangleChunks <= nTriangles;
    const size_t nOrderChunks = bOrderPerChunk ? nTriangleChunks : 1;
    const size_t nPlaceStride = bOrderPerChunk ? nSeparateCounters(nKeys) : nKeys;
    const auto nKeyIndex = [&](uint32_t nKey)
    { return nKey == nDeletedTag ? size_t(nSolids) : size_t(nKey); };
    std::vector<uint32_t> anPlaces(nPlaceStride * nOrderChunks, 0);
    std::atomic<bool> bSorted{true};
    // Without per-triangle arrays beside the triangles, a key is one store. With more than
    // one solid their order most likely changes: each triangle then goes with its key to a
    // copy, which the reorder scatters back, and the triangles are left as they are until
    // then (one pass over them fewer than a copy made after the keys).
    const bool bKeysBeside = !bTrianglesAlone;
    // One solid: every live triangle's key is 0, with no look-up of its corner.
    const bool bOneSolid = nSolids == 1;
    CTriangle* const aKeyedCopy =
        bTrianglesAlone && nSolids > 1 ? reinterpret_cast<CTriangle*>(abWorking + nParentBytes) : nullptr;
    if (!bForEachChunk(
            oProgress, nTriangles, nTriangleChunks,
            [&](size_t c, size_t nBegin, size_t nEnd, const auto& fnStop)
            {
                constexpr size_t nAhead = 16;
                uint32_t* const pnCount = bOrderPerChunk ? anPlaces.data() + c * nPlaceStride : nullptr;
                bool bAscending = true;
                if (bOneSolid && !bKeysBeside && (bInline || bJoined) && nDeletedAlone == 0)
                {
                    // Alone, and the joins met no deleted triangle: every key becomes 0, and
                    // the keys ascend. Four keys a step: the loop's own count and test cost
                    // as much as a key's store.
                    CTriangle* const pTriangles = aTriangles.data();
#pragma GCC unroll 4
                    for (size_t t = nBegin; t < nEnd; ++t)
                    {
                        if (fnStop(t))
                            return;
                        pTriangles[t].nKey = 0;
                    }
                    if (pnCount)
                        pnCount[0] += uint32_t(nEnd - nBegin);
                    return;
                }
                if (bOneSolid && !bKeysBeside)
                {
                    // Every live triangle's key becomes 0: the keys ascend unless a live one
                    // follows a deleted one.
                    uint32_t nLive = 0;
                    // Plain bit operations: no branch per triangle on data.
                    bool bDeletedBefore = false, bLiveAfterDeleted = false;
                    for (size_t t = nBegin; t < nEnd; ++t)
                    {
                        if (fnStop(t))
                            return;
                        uint32_t& nKey = aTriangles[t].nKey;
                        const bool bLive = nKey != nDeletedTag;
                        if (bLive)
                            nKey = 0;
                        nLive += bLive;
                        bLiveAfterDeleted |= bLive & bDeletedBefore;
                        bDeletedBefore |= !bLive;
                    }
                    bAscending = !bLiveAfterDeleted;
                    if (pnCount)
                    {
                        pnCount[0] += nLive;
                        pnCount[1] += uint32_t(nEnd - nBegin) - nLive;
                    }
                    if (!bAscending)
                        bSorted.store(false, std::memory_order_relaxed);
                    return;
                }
                if (bInline && aKeyedCopy && pnCount)
                {
                    // Alone, the triangles of several solids: each block copied while it is in
                    // the cache and keyed in the copy. The copy goes back in any case, so the
                    // order of the keys is not asked.
                    constexpr size_t nBlock = 64;
                    for (size_t tBlock = nBegin; tBlock < nEnd; tBlock = (tBlock / nBlock + 1) * nBlock)
                    {
                        const size_t tEnd = std::min(nEnd, (tBlock / nBlock + 1) * nBlock);
                        std::memcpy(static_cast<void*>(aKeyedCopy + tBlock), &aTriangles[tBlock],
                                    sizeof(CTriangle) * (tEnd - tBlock));
                        for (size_t t = tBlock; t < tEnd; ++t)
                        {
                            if (fnStop(t))
                                return;
                            if (t + nAhead < nEnd)
                                PrefetchParent(anParent, aTriangles[t + nAhead].anVertices[0]);
                            CTriangle& o = aKeyedCopy[t];
                            if (o.nKey != nDeletedTag)
                                o.nKey = aVertices[anParent[o.anVertices[0]]].nTag;
                            ++pnCount[nKeyIndex(o.nKey)];
                        }
                    }
                    return;
                }
                uint32_t nPrevious = 0;
                for (size_t t = nBegin; t < nEnd; ++t)
                {
                    if (fnStop(t))
                        return;
                    if (!bOneSolid && t + nAhead < nEnd)
                        PrefetchParent(anParent, aTriangles[t + nAhead].anVertices[0]);
                    uint32_t nKey = aTriangles[t].nKey;
                    if (nKey != nDeletedTag)
                        nKey = bOneSolid ? 0 : aVertices[anParent[aTriangles[t].anVertices[0]]].nTag;
                    if (aKeyedCopy)
                    {
                        // Copied a block at a time while the block is in the cache, then
                        // keyed one by one.
                        constexpr size_t nBlock = 64;
                        if (t == nBegin || t % nBlock == 0)
                            std::memcpy(static_cast<void*>(aKeyedCopy + t), &aTriangles[t],
                                        sizeof(CTriangle) * (std::min(nEnd, (t / nBlock + 1) * nBlock) - t));
                        aKeyedCopy[t].nKey = nKey;
                    }
                    else if (nKey != nDeletedTag)
                    {
                        if (bKeysBeside)
                            SetTriangleKey(uint32_t(t), nKey);
                        else
                            aTriangles[t].nKey = nKey;
                    }
                    if (pnCount)
                        ++pnCount[nKeyIndex(nKey)];
                    bAscending = bAscending && nKey >= nPrevious;
                    nPrevious = nKey;
                }
                if (!bAscending)
                    bSorted.store(false, std::memory_order_relaxed);
            }))
        return;
    if (oProgress.bAbort())
        return;
    // The keyed copy goes back in any case: the triangles have no keys yet.
    if (aKeyedCopy)
        bSorted.store(false, std::memory_order_relaxed);
    for (size_t c = 1; c < nTriangleChunks && !aKeyedCopy; ++c)
    {
        const size_t t = nChunkBegin(nTriangles, nTriangleChunks, c);
        if (t > 0 && t < nTriangles && aTriangles[t - 1].nKey > aTriangles[t].nKey)
            bSorted.store(false, std::memory_order_relaxed);
    }

    // The stable order by solid (deleted triangles last), as SortTrianglesByKey would give,
    // by counting: each chunk's triangles of one key go to consecutive places.
    oProgress.BeginStep(3);
    if (!bSorted.load(std::memory_order_relaxed))
    {
        const CTriangle* const aKeyed = aKeyedCopy ? aKeyedCopy : aTriangles.data();
        if (!bOrderPerChunk)
            for (size_t t = 0; t < nTriangles; ++t)
                ++anPlaces[nKeyIndex(aKeyed[t].nKey)];
        uint32_t nPlace = 0;
        for (size_t k = 0; k < nKeys; ++k)
            for (size_t c = 0; c < nOrderChunks; ++c)
                nPlace += std::exchange(anPlaces[c * nPlaceStride + k], nPlace);
        if (bTrianglesAlone)
        {
            // The triangles alone: each goes from a copy straight to the place its key gives.
            CTriangle* aCopy = aKeyedCopy;
            if (!aCopy)
            {
                aCopy = reinterpret_cast<CTriangle*>(abWorking);
                ForEachChunk(nTriangles, nTriangleChunks,
                             [&](size_t, size_t nBegin, size_t nEnd) {
                                 std::memcpy(aCopy + nBegin, aTriangles.data() + nBegin,
                                             (nEnd - nBegin) * sizeof(CTriangle));
                             });
            }
            ForEachChunk(nTriangles, nOrderChunks,
                         [&](size_t c, size_t nBegin, size_t nEnd)
                         {
                             uint32_t* pnPlace = anPlaces.data() + c * nPlaceStride;
                             for (size_t t = nBegin; t < nEnd; ++t)
                                 aTriangles[pnPlace[nKeyIndex(aCopy[t].nKey)]++] = aCopy[t];
                         });
        }
        else
        {
            // The new places follow the room for the copies.
            uint32_t* const anPlace = reinterpret_cast<uint32_t*>(abWorking + nTriangles * nTriangleBytes);
            ForEachChunk(nTriangles, nOrderChunks,
                         [&](size_t c, size_t nBegin, size_t nEnd)
                         {
                             uint32_t* pnPlace = anPlaces.data() + c * nPlaceStride;
                             for (size_t t = nBegin; t < nEnd; ++t)
                                 anPlace[t] = pnPlace[nKeyIndex(aTriangles[t].nKey)]++;
                         });
            ScatterInPlace(aTriangles, anPlace, nTriangles, abWorking);
            ScatterInPlace(aTriangleUVs, anPlace, nTriangles, abWorking);
            ScatterInPlace(aTriangleMaterials, anPlace, nTriangles, abWorking);
            ScatterInPlace(aPrimalEdges, anPlace, nTriangles, abWorking);
        }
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

    // The vertices per solid go to the map in solid order.
    oProgress.BeginStep(5);
    for (uint32_t s = 0; s < nSolids; ++s)
    {
        uint32_t nCount = 0;
        for (size_t c = 0; c < nCountChunks; ++c)
            nCount += anCounts[c * nCountStride + s];
        if (nCount > 0)
            mapSolidVertexCount.emplace_hint(mapSolidVertexCount.end(), s, 0)->second += nCount;
    }
}

} // namespace Kv
