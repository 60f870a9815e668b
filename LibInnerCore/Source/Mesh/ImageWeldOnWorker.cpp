// The import weld of a binary STL image alone on a pool worker, where every step runs in
// order on one thread.

#include "Platform/HeapReuse.h"
#include "Simd/NormalKernels.h"
#include "WeldVertexSources.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace Kv
{

// The weld of an image alone on a pool worker, where every step runs in order on this
// thread. Each distinct position takes a number in the order its first corner comes, and
// each corner keeps its position's number: the arrays that the walk and the relink reach
// at random are then one per position (a few hundred kilobytes for a mesh of a hundred
// thousand triangles) rather than one per table slot, and the table that finds the numbers
// is sized for the positions and doubled when they outgrow it. Records and the number of
// each corner are written once, in the pass that hashes it.
bool PositionWeld::bWeldImageAlone(CMeshIOData& oMesh, const SImageVertices& oVertices, uint32_t n,
                                  float fTolSquared, CStepProgress& oProgress,
                                  std::pair<uint32_t, uint32_t>& oResult)
{
    using CVertex = CMeshIOData::CVertex;
    using CTriangle = CMeshIOData::CTriangle;
    std::vector<CVertex>& aVertices = oMesh.aVertices;
    std::vector<CTriangle>& aTriangles = oMesh.aTriangles;
    const size_t nFacets = n / 3;

    // One working block the size of the vertices, handed to the split afterwards: each
    // corner's position number at its start, then the table, the positions' arrays and the
    // sort's scratch while they fit, so that the split finds their pages mapped; fresh memory
    // beyond that.
    CWorkingBlock oWorking(sizeof(CVertex) * size_t(n));
    uint32_t* const anNumberOf = reinterpret_cast<uint32_t*>(oWorking.pStart());
    oWorking.TakeFrom(reinterpret_cast<std::byte*>(anNumberOf + n));
    const auto pTake = [&](size_t nBytes) { return oWorking.pTake(nBytes); };
    // Per position, room for as many as the table has: its key and number (the sort's
    // record), and its first corner until the walk gives it the new place of its head.
    SPositionRecord* aRecords = nullptr;
    uint32_t* anFirst = nullptr;
    uint32_t nPositions = 0;

    // The table holds a position's number plus one (0: empty). A closed mesh has about one
    // position per six corners: the first table has room for one per five, at most two
    // thirds full, and doubles whenever the positions reach its room.
    uint32_t* anTable = nullptr;
    int nBits = 0;
    size_t nMask = 0, nRoom = 0;
    const auto nKeyHash = [](const uint32_t* anKey)
    {
        return ((uint64_t(anKey[0]) << 32 | anKey[1]) ^ (anKey[2] * 0x9E3779B97F4A7C15ull)) *
               0xD6E8FEB86659FD93ull;
    };
    const auto MakeTable = [&](size_t nRoomFor)
    {
        nRoom = nRoomFor;
        nBits = 4;
        while ((size_t(1) << nBits) < nRoom + nRoom / 2)
            ++nBits;
        nMask = (size_t(1) << nBits) - 1;
        anTable = reinterpret_cast<uint32_t*>(pTake(sizeof(uint32_t) * (nMask + 1)));
        std::fill_n(anTable, nMask + 1, 0u);
        SPositionRecord* const aOldRecords = aRecords;
        uint32_t* const anOldFirst = anFirst;
        aRecords = reinterpret_cast<SPositionRecord*>(pTake(sizeof(SPositionRecord) * nRoom));
        anFirst = reinterpret_cast<uint32_t*>(pTake(sizeof(uint32_t) * nRoom));
        if (nPositions > 0)
        {
            std::copy_n(aOldRecords, nPositions, aRecords);
            std::copy_n(anOldFirst, nPositions, anFirst);
        }
        for (uint32_t p = 0; p < nPositions; ++p)
        {
            size_t s = size_t(nKeyHash(aRecords[p].anKey) >> (64 - nBits));
            while (anTable[s] != 0)
                s = (s + 1) & nMask;
            anTable[s] = p + 1;
        }
    };
    MakeTable(std::max<size_t>(n / 5, 16));

    // The numbers of recently seen positions: the corners of neighbouring triangles, which
    // share positions, lie close together in a file, so that most corners find their number
    // here rather than in the table.
    struct SRecent
    {
        uint32_t anKey[3];
        uint32_t nNumber;
    };
    constexpr int nRecentBits = 12;
    auto aRecent = std::make_unique_for_overwrite<SRecent[]>(size_t(1) << nRecentBits);
    std::fill_n(aRecent.get(), size_t(1) << nRecentBits, SRecent{{0, 0, 0}, UINT32_MAX});
    const auto bSameKey = [](const uint32_t* a, const uint32_t* b)
    { return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) == 0; };
    bool bFinite = true;
    oProgress.BeginStep(0);
    const auto HashChunk = [&](size_t, size_t nBegin, size_t nEnd, const auto& fnStop)
    {
        // The state in locals: the stores through the arrays could otherwise change it, as
        // far as the compiler knows, and each corner would read it again.
        SRecent* const aRecentHere = aRecent.get();
        uint32_t* const anNumbers = anNumberOf;
        SPositionRecord* aRecordsHere = aRecords;
        uint32_t* anFirstHere = anFirst;
        uint32_t* anSlots = anTable;
        int nShift = 64 - nBits;
        size_t nSlotMask = nMask;
        uint32_t nClaimed = nPositions;
        bool bFiniteHere = true;
        // Corner i, of key anKey and hash nHash, takes its position's number.
        const auto Take = [&](size_t i, const uint32_t* anKey, uint64_t nHash) __attribute__((always_inline))
        {
            SRecent& oRecent = aRecentHere[nHash >> (64 - nRecentBits)];
            if (oRecent.nNumber != UINT32_MAX && bSameKey(oRecent.anKey, anKey))
            {
                anNumbers[i] = oRecent.nNumber;
                return;
            }
            size_t s = size_t(nHash >> nShift);
            uint32_t nNumber;
            for (;; s = (s + 1) & nSlotMask)
            {
                const uint32_t nHeld = anSlots[s];
                if (nHeld == 0)
                {
                    nNumber = nClaimed++;
                    anSlots[s] = nNumber + 1;
                    SPositionRecord& o = aRecordsHere[nNumber];
                    std::copy_n(anKey, 3, o.anKey);
                    o.nIndex = nNumber;
                    anFirstHere[nNumber] = uint32_t(i);
                    // Every position is claimed once, so that a coordinate not finite
                    // anywhere shows in the claim of its position.
                    bFiniteHere = bFiniteKey(o) && bFiniteHere;
                    if (nClaimed >= nRoom)
                    {
                        nPositions = nClaimed;
                        MakeTable(2 * nRoom);
                        anSlots = anTable;
                        aRecordsHere = aRecords;
                        anFirstHere = anFirst;
                        nShift = 64 - nBits;
                        nSlotMask = nMask;
                    }
                    break;
                }
                if (bSameKey(aRecordsHere[nHeld - 1].anKey, anKey))
                {
                    nNumber = nHeld - 1;
                    break;
                }
            }
            std::copy_n(anKey, 3, oRecent.anKey);
            oRecent.nNumber = nNumber;
            anNumbers[i] = nNumber;
        };
        struct SAhead
        {
            uint32_t anKey[3];
            uint64_t nHash;
        };
        const auto oAheadOf = [&](size_t g, size_t k) __attribute__((always_inline))
        {
            const TY3Vector<float> v = oVertices.vecCorner(g, k);
            SAhead o{{nOrderedBits(v.x), nOrderedBits(v.y), nOrderedBits(v.z)}, 0};
            o.nHash = nKeyHash(o.anKey);
            return o;
        };
        // A table of one number per slot, a fifth of whose slots a closed mesh's corners
        // reach at random, still gains nothing from the ring at twice the size of the
        // tables the shared pass reads directly.
        if (sizeof(uint32_t) * (nSlotMask + 1) <= 2 * nCachedBytes)
        {
            // A table in the cache: key and hash where the corner takes its number.
            for (size_t g = nBegin; g < nEnd; ++g)
            {
                if (fnStop(g))
                    break;
#pragma GCC unroll 3
                for (size_t k = 0; k < 3; ++k)
                {
                    const SAhead o = oAheadOf(g, k);
                    Take(3 * g + k, o.anKey, o.nHash);
                }
            }
        }
        else
        {
            // Keys and hashes are taken some facets ahead, where the table's slot is
            // fetched, and kept in a ring twice as long.
            constexpr size_t nAhead = 16;
            SAhead aoRing[2 * nAhead][3];
            const auto LookAhead = [&](size_t g) __attribute__((always_inline))
            {
#pragma GCC unroll 3
                for (size_t k = 0; k < 3; ++k)
                {
                    SAhead& o = aoRing[g % (2 * nAhead)][k];
                    o = oAheadOf(g, k);
                    __builtin_prefetch(&anSlots[o.nHash >> nShift]);
                }
            };
            for (size_t g = nBegin; g < std::min(nEnd, nBegin + nAhead); ++g)
                LookAhead(g);
            for (size_t g = nBegin; g < nEnd; ++g)
            {
                if (fnStop(g))
                    break;
                if (g + nAhead < nEnd)
                    LookAhead(g + nAhead);
#pragma GCC unroll 3
                for (size_t k = 0; k < 3; ++k)
                {
                    const SAhead& o = aoRing[g % (2 * nAhead)][k];
                    Take(3 * g + k, o.anKey, o.nHash);
                }
            }
        }
        nPositions = nClaimed;
        bFinite = bFinite && bFiniteHere;
    };
    const bool bHashed = bForEachChunk(oProgress, nFacets, nChunkCount(n), HashChunk);
    if (!bFinite)
        return false;
    if (!bHashed)
        return true;
    aRecent.reset();

    // The positions sorted by (z, y, x): the keys differ, so the order does not depend on
    // which corner came first.
    oProgress.BeginStep(2);
    aRecords = pSortPositionRecordsAlone(
        aRecords, reinterpret_cast<SPositionRecord*>(pTake(sizeof(SPositionRecord) * nPositions)), nPositions);
    if (oProgress.bAbort())
        return true;

    // The runs walked in order: each head goes straight to the vertices as the walk meets it
    // (their room is reserved for every position), and every position takes the new place of
    // its head, fetched some way ahead.
    oProgress.BeginStep(3);
    ReserveFresh(aVertices, nPositions);
    uint32_t* const anHeadOf = anFirst;
    size_t nRunMerged = 0;
    if (!bWalkWeldRuns(
            oProgress, nPositions, fTolSquared, [&](size_t k) { return vecPositionOf(aRecords[k]); },
            [&](size_t k, size_t nHead)
            {
                if (k + nFetchAhead < nPositions)
                    __builtin_prefetch(&anHeadOf[aRecords[k + nFetchAhead].nIndex], 1);
                uint32_t& nPlace = anHeadOf[aRecords[k].nIndex];
                if (nHead == k)
                    aVertices.push_back(oVertices.oHeadVertex(nPlace, aRecords[k]));
                nPlace = uint32_t(aVertices.size() - 1);
            },
            nRunMerged))
        return true;
    oProgress.BeginStep(4);
    const uint32_t nHeads = uint32_t(aVertices.size());
    if (oProgress.bAbort())
        return true;

    // The triangles made in order, each in its place (their room is reserved): every corner
    // takes its position's head; triangles whose corners meet are deleted (their key the
    // deleted tag), the others take the normal of the heads' positions, worked out by the
    // normal kernel for a block of them at a time. The heads of triangles some way ahead are
    // taken and their vertices fetched while one is made.
    oProgress.BeginStep(5);
    const CVertex* const pHeadVertices = aVertices.data();
    static_assert(sizeof(CVertex) % sizeof(float) == 0 && offsetof(CVertex, vecPosition) == 0,
                  "a vertex starts with its coordinates, a whole number of floats apart");
    const auto nMakeAll = [&](auto oAhead) __attribute__((flatten))
    {
        constexpr size_t nAhead = 8;
        uint32_t anRing[2 * nAhead][3];
        const auto Fetch = [&](size_t t) __attribute__((always_inline))
        {
            for (size_t k = 0; k < 3; ++k)
            {
                anRing[t % (2 * nAhead)][k] = anHeadOf[anNumberOf[3 * t + k]];
                if constexpr (decltype(oAhead)::value)
                    __builtin_prefetch(pHeadVertices + anRing[t % (2 * nAhead)][k]);
            }
        };
        // The live triangles waiting for their normals: their corners (set, so that no
        // compiler takes the kernel's reads for reads of unset values), and the triangles.
        constexpr uint32_t nBlock = 64;
        uint32_t anBlockCorners[3 * nBlock] = {}, anBlockTriangles[nBlock];
        float afBlockNormals[3 * nBlock];
        uint32_t nInBlock = 0;
        const auto Normals = [&]
        {
            YSimd::PreciseNormals(afBlockNormals, &pHeadVertices->vecPosition.x, sizeof(CVertex) / sizeof(float),
                                  anBlockCorners, nInBlock);
            for (uint32_t b = 0; b < nInBlock; ++b)
            {
                TY3Vector<float>& vec = aTriangles[anBlockTriangles[b]].vecNormal;
                vec.x = afBlockNormals[3 * b];
                vec.y = afBlockNormals[3 * b + 1];
                vec.z = afBlockNormals[3 * b + 2];
            }
            nInBlock = 0;
        };
        for (size_t t = 0; t < std::min(nFacets, nAhead); ++t)
            Fetch(t);
        uint32_t nDeletedHere = 0;
        for (size_t t = 0; t < nFacets; ++t)
        {
            if (t + nAhead < nFacets)
                Fetch(t + nAhead);
            const uint32_t* const an = anRing[t % (2 * nAhead)];
            CTriangle& o = aTriangles.emplace_back(an[0], an[1], an[2], uint32_t(t));
            if (an[0] == an[1] || an[1] == an[2] || an[0] == an[2])
            {
                o.nKey = CMeshIOData::nDeletedTag;
                ++nDeletedHere;
            }
            else
            {
                std::copy_n(an, 3, anBlockCorners + 3 * nInBlock);
                anBlockTriangles[nInBlock] = uint32_t(t);
                if (++nInBlock == nBlock)
                    Normals();
            }
        }
        Normals();
        return nDeletedHere;
    };
    const uint32_t nDeleted = size_t(nHeads) * sizeof(CVertex) > nCachedBytes ? nMakeAll(std::true_type{})
                                                                              : nMakeAll(std::false_type{});
    oWorking.HandTo(oMesh);
    oResult = {n - nHeads, nDeleted};
    return true;
}

} // namespace Kv
