// The import weld on a buffer read just now, keeping only the heads: exact repeats of a
// position are found through a hash table, so that only the distinct positions are sorted and
// walked, and the merged vertices leave the buffer. A binary STL image is welded the same way
// straight from its facets, the vertices a read would make never made: only the heads are.

#include "Math/VectorGeometry.h"
#include "Mesh/MeshIOData.h"
#include "Platform/HeapReuse.h"
#include "WeldVertexSources.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace Kv
{

using namespace MeshSteps;
using namespace PositionWeld;

namespace
{

// A position as the hash pass compares it: the bits of x, y and z, one for -0 and +0. Only
// the claimed positions take the sort's ordered bits.
struct SPositionBits
{
    uint32_t x, y, z;
    // Two compares, not three.
    bool operator==(const SPositionBits& o) const
    {
        uint64_t nMine, nOther;
        std::memcpy(&nMine, &x, sizeof(nMine));
        std::memcpy(&nOther, &o.x, sizeof(nOther));
        return nMine == nOther && z == o.z;
    }
};

inline uint32_t nOneZero(uint32_t n)
{
    return (n << 1) == 0 ? 0 : n;
}

inline SPositionBits oBitsOf(const TY3Vector<float>& v)
{
    return {nOneZero(std::bit_cast<uint32_t>(v.x)), nOneZero(std::bit_cast<uint32_t>(v.y)),
            nOneZero(std::bit_cast<uint32_t>(v.z))};
}

// Mixed so that the top bits, which pick the slot and the recent slot, depend on every bit
// of the key: the top bits of a product depend on every bit of its factors.
inline uint64_t nHashOf(const SPositionBits& o)
{
    return ((uint64_t(o.x) << 32 | o.y) ^ (o.z * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull;
}

// The slots of recently seen positions, per chunk: the corners of neighbouring triangles,
// which share positions, lie close together in a file, so that most vertices find their slot
// here rather than in the table.
struct SRecentSlot
{
    SPositionBits oBits;
    uint32_t nSlot;
};
constexpr int nRecentBits = 12;

template <class TVertices>
bool bWeldDistinctPositions(CMeshIOData& oMesh, const TVertices& oVertices, uint32_t n,
                            const CVoxelSize& oVoxelSize, IYActionProgress* poProgress,
                            std::pair<uint32_t, uint32_t>& oResult);

} // namespace

std::pair<uint32_t, uint32_t> CMeshIOData::oWeldVerticesDroppingMerged(const CVoxelSize& oVoxelSize,
                                                                       IYActionProgress* poProgress)
{
    static const char* const szWeldName = "CMeshIOData::oWeldVerticesDroppingMerged";
    if (aVertices.size() < 3 || aTriangles.empty() || bIndexed || !aVertexColors.empty())
        return oWeldVerticesWithTheSamePosition(oVoxelSize, poProgress);
    bool bInCreationOrder = false;
    if (!bHasCreationTags(*this, szWeldName, &bInCreationOrder))
        return {0, 0};
    if (!bInCreationOrder)
        return oWeldVerticesWithTheSamePosition(oVoxelSize, poProgress);
    std::pair<uint32_t, uint32_t> oResult{0, 0};
    bWeldDistinctPositions(*this, SBufferVertices{aVertices.data()}, uint32_t(aVertices.size()), oVoxelSize,
                           poProgress, oResult);
    return oResult;
}

bool MeshSteps::bReadWeldedBinarySTL(CMeshIOData& oMesh, const char* pFacets, uint32_t nFacets,
                                     const CVoxelSize& oVoxelSize, IYActionProgress* poProgress,
                                     std::pair<uint32_t, uint32_t>& oResult)
{
    oResult = {0, 0};
    return bWeldDistinctPositions(oMesh, SImageVertices{pFacets}, 3 * nFacets, oVoxelSize, poProgress,
                                  oResult);
}

namespace
{

// The weld over n vertices in creation order: those of the buffer, or those of an image, of
// which only the heads are made, the triangles over them made in the first chunk of the hash
// pass while the other chunks hash. False only when an image holds a coordinate that is not
// a number or infinite (the mesh data is then part-built); an abort gives true and leaves
// oResult as it was.
template <class TVertices>
bool bWeldDistinctPositions(CMeshIOData& oMesh, const TVertices& oVertices, uint32_t n,
                            const CVoxelSize& oVoxelSize, IYActionProgress* poProgress,
                            std::pair<uint32_t, uint32_t>& oResult)
{
    const float fTol = fWeldTolerance(oVoxelSize);
    const float fTolSquared = fTol * fTol;
    CStepProgress oProgress(poProgress, {0.4f, 0.05f, 0.15f, 0.1f, 0.05f, 0.25f});
    using CVertex = CMeshIOData::CVertex;
    using CTriangle = CMeshIOData::CTriangle;
    static_assert(std::is_trivially_copyable_v<CVertex>, "vertices move as bytes");
    std::vector<CVertex>& aVertices = oMesh.aVertices;
    std::vector<CTriangle>& aTriangles = oMesh.aTriangles;
    // On a pool worker every chunk runs inline.
    const bool bInline = YThreadPool::bOnWorker();
    const size_t nChunks = nFineChunkCount(n);
    if constexpr (TVertices::bFromImage)
    {
        ReserveFresh(aTriangles, n / 3);
        if (YThreadPool::bOnWorker())
            return bWeldImageAlone(oMesh, oVertices, n, fTolSquared, oProgress, oResult);
    }
    std::atomic<bool> bNotFinite{false};

    // One working block the size of the vertices, handed to the split afterwards, holds each
    // vertex's slot and the slot table. A slot holds the first vertex of its position plus
    // one (0: empty), with bits of the position's hash above it, until the vertices' new
    // places are known, then the new place of that position's head. A mesh whose triangles
    // share their corners has far fewer positions than vertices (a closed one about one per
    // six): a large weld first tries a table with room for one position per three vertices,
    // and only when more positions turn up it starts again with room for every vertex.
    // Either table is at most two thirds full.
    const auto nSlotBitsFor = [](size_t nRoom)
    {
        int nBits = 1;
        while ((size_t(1) << nBits) < nRoom + nRoom / 2)
            ++nBits;
        return nBits;
    };
    // The claimed positions' records go to one array with room for the table's positions,
    // in batches that each chunk takes at once, so that the count costs no shared write per
    // claim: a chunk whose next batch would end beyond the room stops the pass, and the table
    // never fills. Each chunk leaves at most its last batch part-filled, which costs little
    // room when the chunks' batches are small beside it. Many chunks over few vertices take
    // smaller batches, so that the first table still serves them.
    size_t nClaimBatch = 1024;
    while (nClaimBatch > 64 && 8 * nChunks * nClaimBatch > n / 3)
        nClaimBatch /= 2;
    const size_t nFirstRoom = 8 * nChunks * nClaimBatch <= n / 3 ? n / 3 : size_t(n);
    static_assert(sizeof(CVertex) >= 4 * sizeof(uint32_t), "three slots and a vertex's slot per vertex fit");
    CWorkingBlock oWorking(sizeof(CVertex) * size_t(n));
    uint32_t* const anSlotOf = reinterpret_cast<uint32_t*>(oWorking.pStart());
    uint32_t* const anSlot = anSlotOf + n;
    int nSlotBits = 0;
    size_t nSlots = 0, nRoom = 0;
    // A claimed slot holds its vertex plus one in the low bits and, in the bits above that
    // the vertex count leaves free, bits of its position's hash below those that pick the
    // slot: a probe that meets another position's slot tells it apart by those bits nearly
    // always, where a compare would read that position's first vertex at random in memory.
    const int nVertexBits = std::bit_width(n);
    const uint32_t nVertexMask = nVertexBits >= 32 ? UINT32_MAX : (uint32_t(1) << nVertexBits) - 1;
    const auto nCheckBitsOf = [&](uint64_t nHash)
    { return uint32_t((nHash << nSlotBits) >> 32) & ~nVertexMask; };
    const auto StartTable = [&](size_t nRoomFor)
    {
        nRoom = nRoomFor;
        nSlotBits = nSlotBitsFor(nRoom);
        nSlots = size_t(1) << nSlotBits;
        ForEachChunk(nSlots, nChunkCount(nSlots),
                     [&](size_t, size_t nBegin, size_t nEnd)
                     { std::fill(anSlot + nBegin, anSlot + nEnd, 0u); });
    };
    // The working arrays below take the rest of the block while it lasts, so that the
    // split finds their pages mapped; fresh memory beyond that.
    const auto pTake = [&](size_t nBytes) { return oWorking.pTake(nBytes); };
    SPositionRecord* aRecords = nullptr;

    // Every vertex finds or claims the slot of its position; the lowest vertex of a position
    // ends in the slot whatever the threads' order, and each claim puts its position's record
    // in the records' array. On a pool worker the chunks run inline and in order: no other thread
    // touches a slot there, and the first vertex of a position is the first to claim it, so
    // that plain stores serve where threads side by side need compare-and-swap.
    oProgress.BeginStep(0);
    // Each chunk's last batch (its first place) and the claims it holds; a chunk that
    // claimed nothing holds a full batch of none.
    std::vector<std::pair<size_t, size_t>> aoLastBatch;
    std::vector<size_t> anClaimedIn;
    // Places the claims may take: the table's room, or with room for every vertex, beside
    // that a part-filled batch per chunk.
    size_t nRecordRoom = 0;
    // Places in batches taken so far, and whether the claims outgrew the table's room.
    std::atomic<size_t> nPublished{0};
    std::atomic<bool> bOverfull{false};
    const auto HashChunk = [&](auto oShared, size_t c, size_t nBegin, size_t nEnd, const auto& fnStop)
    {
        constexpr bool bShared = decltype(oShared)::value;
        constexpr size_t nGroup = TVertices::nGroup;
        // The batch the chunk fills, and the claims in it: none taken yet.
        size_t nBatch = 0, nInBatch = nClaimBatch, nClaimedHere = 0;
        // A recent slot found here was claimed by a lower vertex of this chunk: the slot
        // holds that vertex or a lower one already.
        auto aRecent = std::make_unique_for_overwrite<SRecentSlot[]>(size_t(1) << nRecentBits);
        std::fill_n(aRecent.get(), size_t(1) << nRecentBits, SRecentSlot{{}, UINT32_MAX});
        const auto oRecentOf = [&](uint64_t nHash) -> SRecentSlot&
        { return aRecent[nHash >> (64 - nRecentBits)]; };
        // Bits and hashes are taken some groups ahead, where the table's slot is fetched:
        // one that a recent slot will serve lies in cache already.
        constexpr size_t nAhead = nGroup == 1 ? 32 : 16;
        struct SAhead
        {
            SPositionBits oBits;
            uint64_t nHash;
        };
        // Twice as many as are ahead: a group's entries stay while the one ahead is taken.
        SAhead aoAhead[2 * nAhead][nGroup];
        const auto LookAhead = [&](size_t g) __attribute__((always_inline))
        {
#pragma GCC unroll 3
            for (size_t k = 0; k < nGroup; ++k)
            {
                SAhead& o = aoAhead[g % (2 * nAhead)][k];
                o.oBits = oBitsOf(oVertices.vecCorner(g, k));
                o.nHash = nHashOf(o.oBits);
                __builtin_prefetch(&anSlot[o.nHash >> (64 - nSlotBits)], 1);
            }
        };
        // Vertex i, of bits and hash o, takes the slot of its position, claimed if it is the
        // first; false when the claims outgrew the table's room.
        const auto bFindSlot = [&](size_t i, const SAhead& o) __attribute__((always_inline))
        {
            const SPositionBits& oBits = o.oBits;
            SRecentSlot& oRecent = oRecentOf(o.nHash);
            if (oRecent.nSlot != UINT32_MAX && oRecent.oBits == oBits)
            {
                anSlotOf[i] = oRecent.nSlot;
                return true;
            }
            const uint32_t nMine = uint32_t(i) + 1;
            const uint32_t nCheck = nCheckBitsOf(o.nHash);
            size_t s = size_t(o.nHash >> (64 - nSlotBits));
            // The vertices do not change in this pass, so the slots need no ordering
            // beyond their own.
            for (;; s = (s + 1) & (nSlots - 1))
            {
                std::atomic_ref<uint32_t> oSlot(anSlot[s]);
                uint32_t nHeld = oSlot.load(std::memory_order_relaxed);
                if (nHeld == 0 && (!bShared || oSlot.compare_exchange_strong(nHeld, nMine | nCheck,
                                                                             std::memory_order_relaxed)))
                {
                    if constexpr (!bShared)
                        oSlot.store(nMine | nCheck, std::memory_order_relaxed);
                    const SPositionRecord oRecord{
                        {nOrderedBitsOf(oBits.x), nOrderedBitsOf(oBits.y), nOrderedBitsOf(oBits.z)},
                        uint32_t(s)};
                    // Every position is claimed once, so that a coordinate not finite anywhere
                    // shows in the claim of its position.
                    if constexpr (TVertices::bFromImage)
                        if (!bFiniteKey(oRecord))
                            bNotFinite.store(true, std::memory_order_relaxed);
                    if (nInBatch == nClaimBatch)
                    {
                        nBatch = nPublished.fetch_add(nClaimBatch, std::memory_order_relaxed);
                        if (nBatch + nClaimBatch > nRecordRoom || bOverfull.load(std::memory_order_relaxed))
                        {
                            bOverfull.store(true, std::memory_order_relaxed);
                            return false;
                        }
                        nInBatch = 0;
                    }
                    aRecords[nBatch + nInBatch++] = oRecord;
                    ++nClaimedHere;
                    break;
                }
                if (((nHeld ^ nCheck) & ~nVertexMask) != 0 ||
                    !(oBitsOf(oVertices.vecPosition((nHeld & nVertexMask) - 1)) == oBits))
                    continue;
                if constexpr (bShared)
                    while (nMine < (nHeld & nVertexMask) &&
                           !oSlot.compare_exchange_weak(nHeld, nMine | nCheck, std::memory_order_relaxed))
                    {
                    }
                break;
            }
            oRecent = {oBits, uint32_t(s)};
            anSlotOf[i] = uint32_t(s);
            return true;
        };
        if (nSlots * sizeof(uint32_t) <= nCachedBytes)
        {
            // A table in the cache: bits and hash where the vertex takes its slot, no ring.
            for (size_t g = nBegin; g < nEnd; ++g)
            {
                if (fnStop(g))
                    return;
#pragma GCC unroll 3
                for (size_t k = 0; k < nGroup; ++k)
                {
                    SAhead o;
                    o.oBits = oBitsOf(oVertices.vecCorner(g, k));
                    o.nHash = nHashOf(o.oBits);
                    if (!bFindSlot(nGroup * g + k, o))
                        return;
                }
            }
            aoLastBatch[c] = {nBatch, nInBatch};
            anClaimedIn[c] = nClaimedHere;
            return;
        }
        for (size_t g = nBegin; g < std::min(nEnd, nBegin + nAhead); ++g)
            LookAhead(g);
        for (size_t g = nBegin; g < nEnd; ++g)
        {
            if (fnStop(g))
                return;
            if (g + nAhead < nEnd)
                LookAhead(g + nAhead);
#pragma GCC unroll 3
            for (size_t k = 0; k < nGroup; ++k)
                if (!bFindSlot(nGroup * g + k, aoAhead[g % (2 * nAhead)][k]))
                    return;
        }
        aoLastBatch[c] = {nBatch, nInBatch};
        anClaimedIn[c] = nClaimedHere;
    };
    bool bHashed = true;
    // The image's triangles are made once, whichever table they are made beside.
    bool bTrianglesMade = !TVertices::bFromImage;
    for (size_t nRoomFor = nFirstRoom;; nRoomFor = n)
    {
        StartTable(nRoomFor);
        oWorking.TakeFrom(reinterpret_cast<std::byte*>(anSlot + nSlots));
        nRecordRoom = nRoom == n ? n + nChunks * nClaimBatch : nRoom;
        aRecords = reinterpret_cast<SPositionRecord*>(pTake(sizeof(SPositionRecord) * nRecordRoom));
        aoLastBatch.assign(nChunks, {0, nClaimBatch});
        anClaimedIn.assign(nChunks, 0);
        bHashed = bForEachChunk(oProgress, n / TVertices::nGroup, nChunks,
                                [&](size_t c, size_t nBegin, size_t nEnd, const auto& fnStop)
                                {
                                    if constexpr (TVertices::bFromImage)
                                        if (c == 0 && !bTrianglesMade)
                                        {
                                            AppendMade(aTriangles, n / 3,
                                                       [](size_t t) { return oBinarySTLTriangle(0, 0, t); });
                                            bTrianglesMade = true;
                                        }
                                    if (bOverfull.load(std::memory_order_relaxed))
                                        return;
                                    if (bInline)
                                        HashChunk(std::false_type{}, c, nBegin, nEnd, fnStop);
                                    else
                                        HashChunk(std::true_type{}, c, nBegin, nEnd, fnStop);
                                });
        if (!bOverfull.load(std::memory_order_relaxed) || nRoomFor == n || !bHashed ||
            bNotFinite.load(std::memory_order_relaxed))
            break;
        // Too many positions for the first table: every vertex finds its slot again.
        bOverfull.store(false, std::memory_order_relaxed);
        nPublished.store(0, std::memory_order_relaxed);
    }
    if (bNotFinite.load(std::memory_order_relaxed))
        return false;
    if (!bHashed)
        return true;

    // The distinct positions' keys with their slots, sorted by (z, y, x): the keys differ,
    // so the order does not depend on which vertex claimed a slot.
    oProgress.BeginStep(1);
    // The records fill the batches but the chunks' last ones: the empty places of those
    // below the count take the records placed at or beyond it, a few batches' worth at most.
    size_t nDistinct = 0;
    for (size_t nHere : anClaimedIn)
        nDistinct += nHere;
    {
        const size_t nPlaced = nPublished.load(std::memory_order_relaxed);
        const size_t nFirstTail = nDistinct / nClaimBatch;
        std::vector<size_t> anTailFill(nPlaced / nClaimBatch - nFirstTail, nClaimBatch), anEmpty;
        for (const auto& [nBatch, nFill] : aoLastBatch)
        {
            if (nFill == nClaimBatch)
                continue;
            for (size_t i = nBatch + nFill; i < std::min(nBatch + nClaimBatch, nDistinct); ++i)
                anEmpty.push_back(i);
            if (nBatch / nClaimBatch >= nFirstTail)
                anTailFill[nBatch / nClaimBatch - nFirstTail] = nFill;
        }
        size_t e = 0;
        for (size_t i = nDistinct; i < nPlaced; ++i)
            if (i % nClaimBatch < anTailFill[i / nClaimBatch - nFirstTail])
                aRecords[anEmpty[e++]] = aRecords[i];
    }
    oWorking.GiveBack(reinterpret_cast<std::byte*>(aRecords + nDistinct));
    SPositionRecord* const aScratch =
        reinterpret_cast<SPositionRecord*>(pTake(sizeof(SPositionRecord) * nDistinct));
    oProgress.BeginStep(2);
    // Records few enough that the pool's sort would pass over them as one chunk are sorted on
    // this thread alone, which spares the fork-join over the buckets: their keys differ, so
    // the order is the same.
    if (nChunkCount(nDistinct) == 1)
    {
        const SPositionRecord* const pSorted = pSortPositionRecordsAlone(aRecords, aScratch, nDistinct);
        if (pSorted != aRecords)
            std::memcpy(static_cast<void*>(aRecords), pSorted, sizeof(SPositionRecord) * nDistinct);
    }
    else
        SortPositionRecords(aRecords, aScratch, nDistinct);
    if (oProgress.bAbort())
        return true;
    // The sorted records are back in their own room: the arrays below reuse the scratch's
    // pages, where fresh ones would each be cleared by the system first.
    oWorking.GiveBack(reinterpret_cast<std::byte*>(aScratch));

    // The runs over the distinct positions, as their keys give them back.
    oProgress.BeginStep(3);
    uint32_t nHeads = 0;
    const size_t nDistinctChunks = nFineChunkCount(nDistinct);
    uint32_t* const anHead = reinterpret_cast<uint32_t*>(pTake(sizeof(uint32_t) * nDistinct));
    // The vertices merged are counted from the heads below, exact repeats included.
    size_t nRunMerged = 0;
    std::vector<SWeldRunChunk> aoRunChunks;
    if (!bWalkWeldRuns(
            oProgress, nDistinct, fTolSquared, [&](size_t k) { return vecPositionOf(aRecords[k]); },
            [&](size_t k, size_t nHead) { anHead[k] = uint32_t(nHead); }, nRunMerged, nDistinctChunks,
            &aoRunChunks))
        return true;

    // The heads keep their order: each takes the number of heads before it as its new place
    // and a copy of the first vertex of its position, and every slot takes the new place of
    // its position's head. A run is one stretch from its head on, so a position's head is the
    // last head up to it: a chunk's positions before its first head belong to the last head
    // of the chunks before. The walk says how many heads lie before each chunk. Slot and
    // vertex are fetched once, some way ahead.
    oProgress.BeginStep(4);
    // The heads of the stretches before each chunk's, then the heads before each chunk.
    std::vector<uint32_t> anStretchHeadsBefore(nDistinctChunks + 1, 0), anHeadsBefore(nDistinctChunks);
    for (size_t c = 0; c < nDistinctChunks; ++c)
        anStretchHeadsBefore[c + 1] = anStretchHeadsBefore[c] + uint32_t(aoRunChunks[c].nHeads);
    nHeads = anStretchHeadsBefore[nDistinctChunks];
    for (size_t c = 0; c < nDistinctChunks; ++c)
        anHeadsBefore[c] =
            anStretchHeadsBefore[aoRunChunks[c].nStretch] + uint32_t(aoRunChunks[c].nHeadsBefore);
    std::byte* const abHeads = pTake(sizeof(CVertex) * size_t(nHeads));
    ForEachChunk(
        nDistinct, nDistinctChunks,
        [&](size_t c, size_t nBegin, size_t nEnd)
        {
            // Position 0 is a head, so every chunk after the first has one before it.
            uint32_t nPlace = anHeadsBefore[c];
            for (size_t k = nBegin; k < nEnd; ++k)
            {
                if (k + nFetchAhead < nEnd)
                    __builtin_prefetch(&anSlot[aRecords[k + nFetchAhead].nIndex], 1);
                if constexpr (!TVertices::bFromImage)
                    if (k + nFetchAhead / 2 < nEnd && anHead[k + nFetchAhead / 2] == k + nFetchAhead / 2)
                        __builtin_prefetch(oVertices.pAddress(
                            (anSlot[aRecords[k + nFetchAhead / 2].nIndex] & nVertexMask) - 1));
                uint32_t& nSlot = anSlot[aRecords[k].nIndex];
                if (anHead[k] == k)
                {
                    const CVertex oHead = oVertices.oHeadVertex((nSlot & nVertexMask) - 1, aRecords[k]);
                    std::memcpy(abHeads + sizeof(CVertex) * nPlace, &oHead, sizeof(CVertex));
                    ++nPlace;
                }
                nSlot = nPlace - 1;
            }
        });
    if (oProgress.bAbort())
        return true;

    // From here on the buffer changes, and the step runs to its end.
    // An image's heads go into the vertices on one thread while the others relink from the
    // heads' own copy: growing a vector writes its elements on one thread.
    const CVertex* const pHeads = reinterpret_cast<const CVertex*>(abHeads);
    if constexpr (TVertices::bFromImage)
        ReserveFresh(aVertices, nHeads);
    else
    {
        ForEachChunk(nHeads, nChunkCount(nHeads),
                     [&](size_t, size_t nBegin, size_t nEnd)
                     {
                         std::memcpy(static_cast<void*>(aVertices.data() + nBegin), pHeads + nBegin,
                                     sizeof(CVertex) * (nEnd - nBegin));
                     });
        aVertices.resize(nHeads);
    }

    // Every corner takes its position's head; triangles whose corners meet are deleted, the
    // others take the normal of the heads' positions.
    oProgress.BeginStep(5);
    const uint32_t nTriangles = TVertices::bFromImage ? n / 3 : uint32_t(aTriangles.size());
    const size_t nTriangleChunks = nFineChunkCount(nTriangles);
    std::vector<uint32_t> anDeletedIn(nTriangleChunks, 0);
    // Corner k of triangle t: an image's triangle t names its vertices 3t, 3t + 1 and
    // 3t + 2, which need no read of the triangle.
    const auto nCorner = [&](size_t t, int k) -> uint32_t
    {
        if constexpr (TVertices::bFromImage)
            return uint32_t(3 * t) + uint32_t(k);
        else
            return aTriangles[t].anVertices[k];
    };
    // The corners' slots of triangles some way ahead are read and fetched while one is
    // relinked, and the heads of triangles half as far ahead, whose slots have arrived, are
    // read and their vertices fetched: each read once, kept in a ring of twice the reach.
    constexpr size_t nRelinkAhead = 16;
    constexpr size_t nRing = 2 * nRelinkAhead;
    struct SRelinkRing
    {
        uint32_t anSlotAt[nRing][3];
        uint32_t anHeadAt[nRing][3];
    };
    const CVertex* const pHeadVertices = TVertices::bFromImage ? pHeads : aVertices.data();
    const auto FetchSlots = [&](SRelinkRing & o, size_t t) __attribute__((always_inline))
    {
        for (int k = 0; k < 3; ++k)
        {
            o.anSlotAt[t % nRing][k] = anSlotOf[nCorner(t, k)];
            __builtin_prefetch(&anSlot[o.anSlotAt[t % nRing][k]]);
        }
    };
    const auto FetchHeads = [&](SRelinkRing & o, size_t t) __attribute__((always_inline))
    {
        for (int k = 0; k < 3; ++k)
        {
            o.anHeadAt[t % nRing][k] = anSlot[o.anSlotAt[t % nRing][k]];
            __builtin_prefetch(pHeadVertices + o.anHeadAt[t % nRing][k]);
        }
    };
    // The ring for triangles from nBegin to nEnd.
    const auto StartRing = [&](SRelinkRing & o, size_t nBegin, size_t nEnd) __attribute__((always_inline))
    {
        for (size_t t = nBegin; t < std::min(nEnd, nBegin + nRelinkAhead); ++t)
            FetchSlots(o, t);
        for (size_t t = nBegin; t < std::min(nEnd, nBegin + nRelinkAhead / 2); ++t)
            FetchHeads(o, t);
    };
    const bool bFetchAhead = nSlots * sizeof(uint32_t) + size_t(nHeads) * sizeof(CVertex) > nCachedBytes;
    // Relinks triangle t (o), fetching ahead of it up to nEnd when bAhead; true when its
    // corners meet.
    const auto bRelink = [&](auto oAhead, CTriangle& o, SRelinkRing& oRing, size_t t, size_t nEnd)
        __attribute__((always_inline))
    {
        uint32_t a, b, d;
        if constexpr (decltype(oAhead)::value)
        {
            if (t + nRelinkAhead < nEnd)
                FetchSlots(oRing, t + nRelinkAhead);
            if (t + nRelinkAhead / 2 < nEnd)
                FetchHeads(oRing, t + nRelinkAhead / 2);
            const uint32_t* const anHeads = oRing.anHeadAt[t % nRing];
            a = anHeads[0];
            b = anHeads[1];
            d = anHeads[2];
        }
        else
        {
            a = anSlot[anSlotOf[nCorner(t, 0)]];
            b = anSlot[anSlotOf[nCorner(t, 1)]];
            d = anSlot[anSlotOf[nCorner(t, 2)]];
        }
        o.anVertices[0] = a;
        o.anVertices[1] = b;
        o.anVertices[2] = d;
        if (a == b || b == d || a == d)
            return true;
        o.vecNormal = vecYPreciseNormal(pHeadVertices[a].vecPosition, pHeadVertices[b].vecPosition,
                                        pHeadVertices[d].vecPosition);
        return false;
    };
    const auto RelinkChunk = [&](auto oAhead, size_t c, size_t nBegin, size_t nEnd)
    {
        uint32_t nDeletedHere = 0;
        SRelinkRing oRing;
        if constexpr (decltype(oAhead)::value)
            StartRing(oRing, nBegin, nEnd);
        for (size_t t = nBegin; t < nEnd; ++t)
            if (bRelink(oAhead, aTriangles[t], oRing, t, nEnd))
            {
                oMesh.SetTriangleKey(uint32_t(t), CMeshIOData::nDeletedTag);
                ++nDeletedHere;
            }
        anDeletedIn[c] = nDeletedHere;
    };
    // Item 0 makes an image's vertices; it is handed out first, so that it starts at once.
    constexpr uint32_t nVertexItems = TVertices::bFromImage ? 1 : 0;
    YForEachItem(*YThreadPool::poGlobal(), uint32_t(nVertexItems + nTriangleChunks),
                 [&](uint32_t i)
                 {
                     if (i < nVertexItems)
                     {
                         aVertices.insert(aVertices.end(), pHeads, pHeads + nHeads);
                         return;
                     }
                     const size_t c = i - nVertexItems;
                     const size_t nBegin = nChunkBegin(nTriangles, nTriangleChunks, c);
                     const size_t nEnd = nChunkBegin(nTriangles, nTriangleChunks, c + 1);
                     if (bFetchAhead)
                         RelinkChunk(std::true_type{}, c, nBegin, nEnd);
                     else
                         RelinkChunk(std::false_type{}, c, nBegin, nEnd);
                 });
    uint32_t nDeleted = 0;
    for (uint32_t nHere : anDeletedIn)
        nDeleted += nHere;
    oWorking.HandTo(oMesh);
    oResult = {n - nHeads, nDeleted};
    return true;
}

} // namespace

} // namespace Kv
