// The import weld of a binary STL image alone on a pool worker, where every step runs in
// order on one thread.

#include "PieceJoinsAlone.h"
#include "Platform/HeapReuse.h"
#include "Simd/NormalKernels.h"
#include "WeldVertexSources.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include <emmintrin.h>

namespace Kv
{

// The weld of an image alone on a pool worker, where every step runs in order on this
// thread. Each distinct position takes a number in the order its first corner comes, and
// each corner keeps the number of the miss (below) that found its position: the arrays
// that the walk and the relink reach at random are then one per position or miss (a few
// hundred kilobytes for a mesh of a hundred thousand triangles) rather than one per table
// slot, and the table that finds the numbers is sized for the positions and doubled when
// they outgrow it. Records and the miss of each corner are written once, in the pass that
// hashes it.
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
    // corner's miss number (below) at its start, then the table and the positions' arrays,
    // then the numbers of the misses, while they fit; fresh memory beyond that. What the weld
    // touches lies at the block's start without gaps, where the split's arrays go after it,
    // so that the split finds their pages mapped: the misses' room, most of it never touched,
    // comes last, and the sort goes through the table, which the hash pass leaves unused.
    CWorkingBlock oWorking(sizeof(CVertex) * size_t(n));
    uint32_t* const anMissOf = reinterpret_cast<uint32_t*>(oWorking.pStart());
    oWorking.TakeFrom(reinterpret_cast<std::byte*>(anMissOf + n));
    const auto pTake = [&](size_t nBytes) { return oWorking.pTake(nBytes); };
    // Per position, room for as many as the table has: its key and number (the sort's
    // record), and its first corner until the walk gives it the new place of its head.
    SPositionRecord* aRecords = nullptr;
    uint32_t* anFirst = nullptr;
    uint32_t nPositions = 0;

    // The table and the recent positions key a position by the bits of its coordinates, one
    // for either zero: fewer steps than the sort's ordered bits, which only the claimed
    // positions take, and none of them a branch on a coordinate's sign. Adding zero (to a
    // corner's three coordinates at once) turns a negative zero into the positive one and
    // leaves every other finite value, subnormal ones too (nothing here flushes them), as it
    // is; a value not finite still fails the claim of its position. No key word is then the
    // bits of a negative zero.
    constexpr uint32_t nNegativeZero = 0x80000000u;
    const auto nBitsOfOrdered = [](uint32_t n) { return std::bit_cast<uint32_t>(fFromOrderedBits(n)); };
    // A slot holds a check word, folded from the position's hash, and the position's number
    // plus one (0: empty): a probe that meets another position passes it on the check word
    // alone, and only one that meets its own reads its record. Most misses claim a new
    // position and read none. Half a record's size per slot halves the lines that the
    // table's clearing and probes touch. A closed mesh has about one position per six
    // corners: the first table is the smallest whose room, two thirds of its slots, holds
    // that many, and it doubles whenever the positions reach its room. (Sized for one per
    // five, the table of a large mesh came out twice as large, and its clearing and pages
    // cost more than the longer probes of a fuller one.)
    struct alignas(8) SSlot
    {
        uint32_t nCheck;
        uint32_t nNumber;
    };
    const auto nCheckOf = [](uint64_t nHash) __attribute__((always_inline))
    { return uint32_t(nHash) ^ uint32_t(nHash >> 32); };
    SSlot* aoTable = nullptr;
    int nBits = 0;
    size_t nMask = 0, nRoom = 0;
    // Of a key's words x and y as one number (x low) and z.
    const auto nHashOf = [](uint64_t nXY, uint32_t nZ) __attribute__((always_inline))
    { return (nXY ^ (nZ * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull; };
    const auto nKeyHash = [&](const uint32_t* anKey) __attribute__((always_inline))
    {
        uint64_t nXY;
        std::memcpy(&nXY, anKey, sizeof(nXY));
        return nHashOf(nXY, anKey[2]);
    };
    const auto MakeTable = [&](size_t nRoomFor)
    {
        nBits = 4;
        while ((size_t(1) << nBits) / 3 * 2 < nRoomFor)
            ++nBits;
        nMask = (size_t(1) << nBits) - 1;
        nRoom = (size_t(1) << nBits) / 3 * 2;
        // Room for a record per slot, which the sort goes through after the hash pass (the
        // positions are fewer than the slots): the weld's arrays then lie as they did with
        // slots of a record's size, and only the slots are cleared.
        aoTable = reinterpret_cast<SSlot*>(pTake(sizeof(SPositionRecord) * (nMask + 1)));
        // An empty slot is all zero bytes: two slots to a store (the slots are a power of two,
        // at least 16, and start on a cache line).
        static_assert(std::is_trivially_copyable_v<SSlot> && 2 * sizeof(SSlot) == sizeof(__m128i),
                      "two slots are cleared as one register of zero bytes");
        __m128i* const pClear = reinterpret_cast<__m128i*>(aoTable);
#pragma GCC unroll 4
        for (size_t i = 0; i < (nMask + 1) / 2; ++i)
            _mm_store_si128(pClear + i, _mm_setzero_si128());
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
            const uint32_t* const anOrdered = aRecords[p].anKey;
            const uint32_t anKey[3] = {nBitsOfOrdered(anOrdered[0]), nBitsOfOrdered(anOrdered[1]),
                                       nBitsOfOrdered(anOrdered[2])};
            const uint64_t nHash = nKeyHash(anKey);
            size_t s = size_t(nHash >> (64 - nBits));
            while (aoTable[s].nNumber != 0)
                s = (s + 1) & nMask;
            aoTable[s] = SSlot{nCheckOf(nHash), p + 1};
        }
    };
    MakeTable(n / 6 + 16);
    // A corner that the recent positions (below) do not hold is a miss, numbered in the order
    // the misses come; every other corner takes the number of the miss that put its position
    // there. Per miss, its position's number once the table has found it, and later the new
    // place of that position's head: room for every corner, most of it never touched.
    uint32_t* const anOfMiss = reinterpret_cast<uint32_t*>(pTake(sizeof(uint32_t) * n));

    // The recently seen positions and the misses that put them there: the corners of
    // neighbouring triangles, which share positions, lie close together in a file, so that
    // most corners find their position here rather than in the table. Where misses are
    // common, whether a corner finds it is data the processor cannot foretell: it is worked
    // out without a branch, and the misses of a block of facets go to the table together,
    // each slot fetched some misses ahead.
    // An entry not yet set holds a key of negative zeros, which no corner has. A scanned
    // mesh, whose facets come in little order, finds more of its positions here the more
    // entries there are: 32,768 (512 KB, half a core's own cache) took a tenth off the hash
    // pass of the scanned bunny beside 16,384 (and more beside 4,096), and changed nothing on
    // meshes written in strips; 65,536 fill the core's cache.
    struct alignas(16) SRecent
    {
        uint32_t anKey[3];
        uint32_t nMiss;
    };
    constexpr int nRecentBits = 15;
    auto aRecent = std::make_unique_for_overwrite<SRecent[]>(size_t(1) << nRecentBits);
    std::fill_n(aRecent.get(), size_t(1) << nRecentBits,
                SRecent{{nNegativeZero, nNegativeZero, nNegativeZero}, UINT32_MAX});
    constexpr size_t nBlockFacets = 256;
    auto aoBlockMisses = std::make_unique_for_overwrite<SPositionRecord[]>(3 * nBlockFacets);
    bool bFinite = true;
    uint32_t nMissTotal = 0;
    oProgress.BeginStep(0);
    const auto HashChunk = [&](size_t, size_t nBegin, size_t nEnd, const auto& fnStop)
    {
        // The state in locals: the stores through the arrays could otherwise change it, as
        // far as the compiler knows, and each corner would read it again.
        SRecent* const aRecentHere = aRecent.get();
        SPositionRecord* const aoMisses = aoBlockMisses.get();
        uint32_t* const anMisses = anMissOf;
        uint32_t* const anNumbers = anOfMiss;
        SPositionRecord* aRecordsHere = aRecords;
        uint32_t* anFirstHere = anFirst;
        SSlot* aoSlots = aoTable;
        int nShift = 64 - nBits;
        size_t nSlotMask = nMask;
        uint32_t nClaimed = nPositions, nMissCount = nMissTotal;
        bool bFiniteHere = true;
        // Miss o, whose number is nMiss, takes its position's number from the table.
        const auto Find = [&](const SPositionRecord& o, uint64_t nHash, uint32_t nMiss)
            __attribute__((always_inline))
        {
            // The key and each of its words in the sort's ordered bits, as the records hold
            // them, in one step for the three (no word is a negative zero): a negative word's
            // bits inverted, a positive word's sign bit set.
            const __m128i vKey = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&o));
            const __m128i vOrdered =
                _mm_xor_si128(vKey, _mm_or_si128(_mm_srai_epi32(vKey, 31), _mm_set1_epi32(INT32_MIN)));
            const uint32_t nCheck = nCheckOf(nHash);
            for (size_t s = size_t(nHash >> nShift);; s = (s + 1) & nSlotMask)
            {
                const SSlot oSlot = aoSlots[s];
                if (oSlot.nNumber == 0)
                {
                    const uint32_t nNumber = nClaimed++;
                    aoSlots[s] = SSlot{nCheck, nNumber + 1};
                    SPositionRecord& oRecord = aRecordsHere[nNumber];
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(&oRecord), vOrdered);
                    oRecord.nIndex = nNumber;
                    anFirstHere[nNumber] = o.nIndex;
                    anNumbers[nMiss] = nNumber;
                    // Every position is claimed once, so that a coordinate not finite (all
                    // its exponent bits set) anywhere shows in the claim of its position.
                    const __m128i vExponent = _mm_set1_epi32(0x7F800000);
                    bFiniteHere &= (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(
                                        _mm_and_si128(vKey, vExponent), vExponent))) &
                                    7) == 0;
                    if (nClaimed >= nRoom)
                    {
                        nPositions = nClaimed;
                        MakeTable(2 * nRoom);
                        aoSlots = aoTable;
                        aRecordsHere = aRecords;
                        anFirstHere = anFirst;
                        nShift = 64 - nBits;
                        nSlotMask = nMask;
                    }
                    return;
                }
                if (oSlot.nCheck == nCheck &&
                    (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(&aRecordsHere[oSlot.nNumber - 1])),
                         vOrdered))) &
                     7) == 7)
                {
                    anNumbers[nMiss] = oSlot.nNumber - 1;
                    return;
                }
            }
        };
        // Blocks whose corners mostly find their positions among the recent ones (as in a mesh
        // written in strips) go the way of branches, which the processor then foretells well
        // and which spare the stores a miss needs; the way is chosen by the block before.
        bool bMostlyHits = false;
        for (size_t gBlock = nBegin; gBlock < nEnd; gBlock += nBlockFacets)
        {
            // The block's corners against the recent positions: a hit takes the miss of the
            // position it finds, a miss a number of its own and a place in the block's list.
            const size_t gEnd = std::min(nEnd, gBlock + nBlockFacets);
            const uint32_t nFirstMiss = nMissCount;
            uint32_t nMisses = 0;
            const auto CornersAgainstRecent = [&](auto oBranches) __attribute__((always_inline))
            {
                for (size_t g = gBlock; g < gEnd; ++g)
                {
                    if (fnStop(g))
                        return false;
                    // A corner's coordinates and the four bytes behind them, read in one; the
                    // last corner's are read from four bytes before it (still in the facet)
                    // and moved down, which leaves zero behind them.
                    const char* const pFacet = oVertices.pFacets + nBinarySTLFacetSize * g;
                    const __m128 avRaw[3] = {
                        _mm_loadu_ps(reinterpret_cast<const float*>(pFacet + 12)),
                        _mm_loadu_ps(reinterpret_cast<const float*>(pFacet + 24)),
                        _mm_castsi128_ps(
                            _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pFacet + 32)), 4))};
#pragma GCC unroll 3
                    for (size_t k = 0; k < 3; ++k)
                    {
                        // The key in the low three words; the fourth is not part of it.
                        const __m128i vKey = _mm_castps_si128(_mm_add_ps(avRaw[k], _mm_setzero_ps()));
                        const uint64_t nXY = uint64_t(_mm_cvtsi128_si64(vKey));
                        const uint32_t nZ = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(vKey, 2)));
                        SRecent& oRecent = aRecentHere[nHashOf(nXY, nZ) >> (64 - nRecentBits)];
                        const __m128i vRecent = _mm_load_si128(reinterpret_cast<const __m128i*>(&oRecent));
                        const bool bHit =
                            (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(vRecent, vKey))) & 7) == 7;
                        const uint32_t nCorner = uint32_t(3 * g + k);
                        if constexpr (decltype(oBranches)::value)
                        {
                            if (bHit)
                            {
                                anMisses[nCorner] = oRecent.nMiss;
                                continue;
                            }
                        }
                        const uint32_t nMiss = bHit ? oRecent.nMiss : nFirstMiss + nMisses;
                        anMisses[nCorner] = nMiss;
                        // Key and number each in one store, the number over the fourth word.
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(&aoMisses[nMisses]), vKey);
                        aoMisses[nMisses].nIndex = nCorner;
                        // The entry in one store: a later corner reads it in one load, which a
                        // key's store and a number's store apart would keep waiting.
                        const __m128i vEntry = _mm_or_si128(
                            _mm_and_si128(vKey, _mm_set_epi32(0, -1, -1, -1)),
                            _mm_slli_si128(_mm_cvtsi32_si128(int(nMiss)), 12));
                        _mm_store_si128(reinterpret_cast<__m128i*>(&oRecent), vEntry);
                        nMisses += !bHit;
                    }
                }
                return true;
            };
            if (!(bMostlyHits ? CornersAgainstRecent(std::true_type{})
                              : CornersAgainstRecent(std::false_type{})))
                return;
            bMostlyHits = 8 * nMisses < 3 * (gEnd - gBlock) * 2;
            nMissCount += nMisses;
            // The block's misses in order, each slot fetched some misses ahead.
            constexpr uint32_t nAhead = 8;
            uint64_t anHashes[nAhead];
            const auto Ahead = [&](uint32_t j) __attribute__((always_inline))
            {
                const uint64_t nHash = nKeyHash(aoMisses[j].anKey);
                anHashes[j % nAhead] = nHash;
                __builtin_prefetch(&aoSlots[nHash >> nShift]);
            };
            for (uint32_t j = 0; j < std::min(nMisses, nAhead); ++j)
                Ahead(j);
            for (uint32_t j = 0; j < nMisses; ++j)
            {
                const uint64_t nHash = anHashes[j % nAhead];
                if (j + nAhead < nMisses)
                    Ahead(j + nAhead);
                Find(aoMisses[j], nHash, nFirstMiss + j);
            }
        }
        nPositions = nClaimed;
        nMissTotal = nMissCount;
        bFinite = bFinite && bFiniteHere;
    };
    const bool bHashed = bForEachChunk(oProgress, nFacets, nChunkCount(n), HashChunk);
    if (!bFinite)
        return false;
    if (!bHashed)
        return true;
    aRecent.reset();
    aoBlockMisses.reset();

    // The positions sorted by (z, y, x): the keys differ, so the order does not depend on
    // which corner came first. The sort goes through the table's room, a record per slot.
    oProgress.BeginStep(2);
    static_assert(alignof(SSlot) >= alignof(SPositionRecord), "the table's room holds the sort's records");
    aRecords = pSortPositionRecordsAlone(aRecords, reinterpret_cast<SPositionRecord*>(aoTable), nPositions);
    if (oProgress.bAbort())
        return true;

    // The runs walked in order, by bWalkWeldRuns' rule in one loop (on one thread the
    // stretches it starts at change no head): every position takes the new place of its head,
    // fetched some way ahead, and the heads go to the vertices a block at a time (their room
    // is reserved), each made once in a block of the stack.
    oProgress.BeginStep(3);
    ReserveFresh(aVertices, nPositions);
    uint32_t* const anHeadOf = anFirst;
    // Position k from its key, the three words at once (as vecPositionOf), in the low three
    // lanes and zero in the fourth: a word with its sign bit set (a positive float) loses that
    // bit, any other is inverted.
    const auto vPositionAt = [](const __m128i& vKey) __attribute__((always_inline))
    {
        const __m128i vFlip = _mm_xor_si128(
            _mm_and_si128(_mm_srai_epi32(vKey, 31), _mm_set1_epi32(0x7FFFFFFF)), _mm_set1_epi32(-1));
        return _mm_and_ps(_mm_castsi128_ps(_mm_xor_si128(vKey, vFlip)),
                          _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
    };
    static_assert(offsetof(CVertex, vecPosition) == 0 && offsetof(CVertex, nTag) == 3 * sizeof(float),
                  "a vertex starts with its coordinates and its tag");
    // The squared distance of two positions so held, summed as fDistanceSquared sums it.
    const auto fDistanceSquaredOf = [](const __m128& va, const __m128& vb) __attribute__((always_inline))
    {
        const __m128 vd = _mm_sub_ps(va, vb);
        const __m128 vSquares = _mm_mul_ps(vd, vd);
        return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(vSquares, _mm_shuffle_ps(vSquares, vSquares, 1)),
                                        _mm_movehl_ps(vSquares, vSquares)));
    };
    // The heads' new places are fetched ahead only where their array outgrows a core's cache.
    const auto bWalk = [&](auto oReports, auto oFetch) __attribute__((flatten))
    {
        constexpr size_t nHeadBlock = 64;
        CVertex aoHeads[nHeadBlock];
        size_t nInBlock = 0;
        uint32_t nHeadCount = 0;
        __m128 vHead = _mm_setzero_ps();
        for (size_t k = 0; k < nPositions; ++k)
        {
            if constexpr (decltype(oReports)::value)
                if (oProgress.bAbortAt(k, nPositions))
                    return false;
            if constexpr (decltype(oFetch)::value)
                if (k + nFetchAhead < nPositions)
                    __builtin_prefetch(&anHeadOf[aRecords[k + nFetchAhead].nIndex], 1);
            const __m128i vKey = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&aRecords[k]));
            const __m128 vHere = vPositionAt(vKey);
            uint32_t& nPlace = anHeadOf[aRecords[k].nIndex];
            if (k == 0 || fDistanceSquaredOf(vHere, vHead) > fTolSquared)
            {
                vHead = vHere;
                // Read from the facets only where the key cannot tell which zero it stands
                // for (as oHeadVertex); otherwise the position and the place in one store.
                constexpr uint32_t nZero = nOrderedBitsOf(0);
                const __m128i vZeroWords = _mm_cmpeq_epi32(vKey, _mm_set1_epi32(int(nZero)));
                CVertex& oHead = aoHeads[nInBlock++];
                if ((_mm_movemask_ps(_mm_castsi128_ps(vZeroWords)) & 7) != 0)
                    oHead = oVertices.oVertex(nPlace);
                else
                {
                    const __m128 vPlace = _mm_castsi128_ps(_mm_cvtsi32_si128(int(nPlace)));
                    _mm_storeu_ps(&oHead.vecPosition.x,
                                  _mm_movelh_ps(vHere, _mm_unpacklo_ps(_mm_movehl_ps(vHere, vHere), vPlace)));
                    oHead.nRep = 0;
                    oHead.fSortKey = CMeshIOData::fNoSortKey;
                }
                if (nInBlock == nHeadBlock)
                {
                    aVertices.insert(aVertices.end(), aoHeads, aoHeads + nInBlock);
                    nInBlock = 0;
                }
                ++nHeadCount;
            }
            nPlace = nHeadCount - 1;
        }
        aVertices.insert(aVertices.end(), aoHeads, aoHeads + nInBlock);
        return true;
    };
    const auto bWalkFetching = [&](auto oReports)
    {
        return sizeof(uint32_t) * size_t(nPositions) > nCachedBytes ? bWalk(oReports, std::true_type{})
                                                                    : bWalk(oReports, std::false_type{});
    };
    if (!(oProgress.bReports() ? bWalkFetching(std::true_type{}) : bWalkFetching(std::false_type{})))
        return true;
    oProgress.BeginStep(4);
    const uint32_t nHeads = uint32_t(aVertices.size());
    if (oProgress.bAbort())
        return true;
    // Every miss takes the new place of its position's head, which the corners then read in
    // one step.
    for (uint32_t m = 0; m < nMissTotal; ++m)
        anOfMiss[m] = anHeadOf[anOfMiss[m]];

    // The triangles made a block at a time, each written once in its place (their room is
    // reserved): every corner takes its position's head, read through its miss, and the
    // normal kernel works out the whole block's normals from the heads' positions. Triangles
    // whose corners meet are deleted (their key the deleted tag, their normal left unset: the
    // kernel's figure for them goes unused). The corners of the block after are taken, and
    // their vertices fetched, before the kernel reads those of this one.
    //
    // The split follows in an import: each live triangle's corners join their pieces here,
    // where they are at hand, rather than in a pass of the split's over the triangles. The
    // parents lie in the table's room, which nothing reads any more, until the corners' miss
    // numbers at the block's start have been read, and then move there for the split.
    oProgress.BeginStep(5);
    uint32_t* const anParent = reinterpret_cast<uint32_t*>(aoTable);
    std::fill_n(anParent, nHeads, nUnusedParent);
    CPieceJoinsAlone oJoins(anParent, nHeads);
    const CVertex* const pHeadVertices = aVertices.data();
    static_assert(sizeof(CVertex) % sizeof(float) == 0 && offsetof(CVertex, vecPosition) == 0,
                  "a vertex starts with its coordinates, a whole number of floats apart");
    static_assert(sizeof(CTriangle) == 40 && offsetof(CTriangle, anSlots) == 12 &&
                      offsetof(CTriangle, vecNormal) == 24 && offsetof(CTriangle, nKey) == 36 &&
                      std::is_trivially_copyable_v<CTriangle>,
                  "a triangle is its corners, slots, normal and key, stored as they lie");
    // The heads' positions, and their parents (a quarter of their size), are fetched ahead
    // only where they outgrow a core's cache.
    const auto nMakeAll = [&](auto oFetchHeads, auto oFetchParents) __attribute__((flatten))
    {
        constexpr size_t nBlock = 64;
        // Room for a word behind each block's corners and normals, which the stores of the
        // last triangle read and leave unused.
        uint32_t aanCorners[2][3 * nBlock + 1] = {};
        float afNormals[3 * nBlock + 1] = {};
        // Each block's triangles made here and appended in one copy: an append of made
        // elements costs a call and a count per triangle.
        CTriangle aoMade[nBlock];
        const auto TakeCorners = [&](size_t tBlock) __attribute__((always_inline))
        {
            uint32_t* const an = aanCorners[(tBlock / nBlock) % 2];
            const uint32_t* const anMisses = anMissOf + 3 * tBlock;
            const size_t nCorners = 3 * std::min(nBlock, nFacets - tBlock);
#pragma GCC unroll 4
            for (size_t c = 0; c < nCorners; ++c)
            {
                an[c] = anOfMiss[anMisses[c]];
                if constexpr (decltype(oFetchHeads)::value)
                    __builtin_prefetch(pHeadVertices + an[c]);
                if constexpr (decltype(oFetchParents)::value)
                    __builtin_prefetch(anParent + an[c], 1);
            }
        };
        uint32_t nDeletedHere = 0;
        if (nFacets > 0)
            TakeCorners(0);
        for (size_t tBlock = 0; tBlock < nFacets; tBlock += nBlock)
        {
            if (tBlock + nBlock < nFacets)
                TakeCorners(tBlock + nBlock);
            const uint32_t* const an = aanCorners[(tBlock / nBlock) % 2];
            const size_t nInBlock = std::min(nBlock, nFacets - tBlock);
            YSimd::PreciseNormals(afNormals, &pHeadVertices->vecPosition.x, sizeof(CVertex) / sizeof(float), an,
                                  uint32_t(nInBlock));
            // A triangle in three stores: corners and the first slot, the other slots and the
            // normal's x and y, then z and the key (as the constructor sets them). Triangles
            // whose corners meet are rare: they take the branch.
            const __m128i vUnset = _mm_set1_epi32(int(CMeshIOData::nDeletedTag));
            const __m128i vCornerLanes = _mm_set_epi32(0, -1, -1, -1);
            for (size_t b = 0; b < nInBlock; ++b)
            {
                const __m128i vCorners = _mm_loadu_si128(reinterpret_cast<const __m128i*>(an + 3 * b));
                const __m128i vTurned = _mm_shuffle_epi32(vCorners, _MM_SHUFFLE(3, 0, 2, 1));
                std::byte* const pb = reinterpret_cast<std::byte*>(&aoMade[b]);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pb),
                                 _mm_or_si128(_mm_and_si128(vCorners, vCornerLanes),
                                              _mm_andnot_si128(vCornerLanes, vUnset)));
                if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(vCorners, vTurned))) & 7) != 0)
                {
                    aoMade[b] = CTriangle(an[3 * b], an[3 * b + 1], an[3 * b + 2], CMeshIOData::nDeletedTag);
                    ++nDeletedHere;
                    continue;
                }
                const __m128 vNormal = _mm_loadu_ps(afNormals + 3 * b);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pb + 16),
                                 _mm_unpacklo_epi64(vUnset, _mm_castps_si128(vNormal)));
                const __m128i vTail = _mm_unpacklo_epi32(_mm_castps_si128(_mm_movehl_ps(vNormal, vNormal)),
                                                         _mm_cvtsi32_si128(int(tBlock + b)));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(pb + 32), vTail);
                oJoins.Join(an + 3 * b);
            }
            aTriangles.insert(aTriangles.end(), aoMade, aoMade + nInBlock);
        }
        return nDeletedHere;
    };
    const uint32_t nDeleted =
        size_t(nHeads) * sizeof(uint32_t) > nCachedBytes  ? nMakeAll(std::true_type{}, std::true_type{})
        : size_t(nHeads) * sizeof(CVertex) > nCachedBytes ? nMakeAll(std::true_type{}, std::false_type{})
                                                          : nMakeAll(std::false_type{}, std::false_type{});
    std::memcpy(oWorking.pStart(), anParent, sizeof(uint32_t) * nHeads);
    oWorking.HandTo(oMesh, CMeshIOData::CSpareMemory::SJoinedPieces{nHeads, uint32_t(nFacets),
                                                                    uint32_t(nFacets) - nDeleted});
    oResult = {n - nHeads, nDeleted};
    return true;
}

} // namespace Kv
