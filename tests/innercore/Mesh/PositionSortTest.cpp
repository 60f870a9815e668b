// The one-thread sort of the import weld's position records, held against a plain
// comparison sort by (z, y, x) on keys that all differ, as the weld's are.

#include "Mesh/MeshSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <tuple>
#include <vector>

using Kv::MeshSteps::SPositionRecord;

namespace PositionSortTest
{

// n records of distinct keys, z from fnZ(i, random), y of nYValues values and x random (x's
// bits limited to nXMask); each numbered by its place.
std::vector<SPositionRecord> aRecords(size_t n, const std::function<uint32_t(size_t, std::mt19937&)>& fnZ,
                                      uint32_t nYValues = 1000, uint32_t nXMask = 0xFFFFFFFFu)
{
    std::mt19937 oRandom(uint32_t(n) * 7919u + 13u);
    std::vector<SPositionRecord> a;
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> oSeen;
    while (a.size() < n)
    {
        const uint32_t z = fnZ(a.size(), oRandom), y = oRandom() % nYValues, x = oRandom() & nXMask;
        if (oSeen.emplace(z, y, x).second)
            a.push_back({{x, y, z}, uint32_t(a.size())});
    }
    return a;
}

} // namespace PositionSortTest

TEST(PositionSort, OneThreadSortGivesTheOrderOfZYX)
{
    using PositionSortTest::aRecords;
    const struct
    {
        const char* szCase;
        size_t n;
        std::function<uint32_t(size_t, std::mt19937&)> fnZ;
        uint32_t nXMask = 0xFFFFFFFFu;
    } aCases[] = {
        {"none", 0, [](size_t, std::mt19937& o) { return uint32_t(o()); }},
        {"one", 1, [](size_t, std::mt19937& o) { return uint32_t(o()); }},
        {"two", 2, [](size_t, std::mt19937& o) { return uint32_t(o()); }},
        {"every bit of z", 50000, [](size_t, std::mt19937& o) { return uint32_t(o()); }},
        // Runs of one height longer and shorter than the insertion sort takes.
        {"few heights", 40000, [](size_t, std::mt19937& o) { return uint32_t(o() % 7) << 20; }},
        {"runs of 32 and 33", 6500, [](size_t i, std::mt19937&) { return uint32_t(i / (i % 2 ? 32 : 33)); }},
        {"one height", 5000, [](size_t, std::mt19937&) { return 0x80000000u; }},
        // Runs of one height whose x share their top digit: an odd number of passes over (y, x).
        {"one height, x below 2^22", 5000, [](size_t, std::mt19937&) { return 0x80000000u; }, 0x3FFFFFu},
        {"few heights, x below 2^22", 20000, [](size_t, std::mt19937& o) { return uint32_t(o() % 5) << 20; },
         0x3FFFFFu},
        // Only the lowest or only the highest digit differs: the passes over the others are left out.
        {"low bits of z", 3000, [](size_t, std::mt19937& o) { return 0x12345000u | (uint32_t(o()) & 0x3FF); }},
        {"high bits of z", 3000, [](size_t, std::mt19937& o) { return uint32_t(o()) & 0xFFC00000u; }},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.szCase);
        std::vector<SPositionRecord> a = aRecords(c.n, c.fnZ, 1000, c.nXMask), aExpected = a;
        std::sort(aExpected.begin(), aExpected.end(),
                  [](const SPositionRecord& l, const SPositionRecord& r) {
                      return std::tie(l.anKey[2], l.anKey[1], l.anKey[0]) <
                             std::tie(r.anKey[2], r.anKey[1], r.anKey[0]);
                  });
        std::vector<SPositionRecord> aScratch(c.n);
        const SPositionRecord* p = Kv::MeshSteps::pSortPositionRecordsAlone(a.data(), aScratch.data(), c.n);
        ASSERT_TRUE(p == a.data() || p == aScratch.data());
        for (size_t k = 0; k < c.n; ++k)
            ASSERT_EQ(std::memcmp(&p[k], &aExpected[k], sizeof(SPositionRecord)), 0) << "record " << k;
    }
}

// The sort on the pool, whose passes count and place every chunk's digits, held against a
// plain stable sort: inputs of many chunks, digits that span a wide or a narrow range, and
// repeated keys, which keep their order.
TEST(PositionSort, PoolSortGivesTheStableOrderOfZYX)
{
    using PositionSortTest::aRecords;
    const struct
    {
        const char* szCase;
        size_t n;
        std::function<uint32_t(size_t, std::mt19937&)> fnZ;
        // Keys' y and x kept to few values, so that many repeat.
        bool bRepeats;
        uint32_t nYValues = 1000;
    } aCases[] = {
        {"every bit of z", 400000, [](size_t, std::mt19937& o) { return uint32_t(o()); }, false},
        {"few heights", 300000, [](size_t, std::mt19937& o) { return uint32_t(o() % 7) << 20; }, false},
        {"heights of one float's range", 300000,
         [](size_t, std::mt19937& o) { return 0x3F000000u + uint32_t(o() % 0x02000000u); }, false},
        {"repeated keys", 300000, [](size_t, std::mt19937& o) { return uint32_t(o() % 5) << 28; }, true},
        // Heights of more positions than a core's cache holds, as in a large mesh: each bucket
        // goes by y first, then each run of one y by x; runs shorter and longer than the
        // insertion sort takes, and runs of more positions than the cache holds.
        {"heights of 15,000 positions", 300000,
         [](size_t i, std::mt19937&) { return uint32_t(i % 20) << 24; }, false},
        {"runs of one y of 200 positions", 200000,
         [](size_t, std::mt19937& o) { return 0xC0000000u | uint32_t(o() % 10) << 16; }, false, 100},
        {"runs of one y of 10,000 positions", 200000,
         [](size_t, std::mt19937& o) { return 0xC0000000u | uint32_t(o() % 10) << 16; }, false, 2},
        // Heights that differ in their low bits only, within buckets of their high bits.
        {"low bits of heights", 200000, [](size_t, std::mt19937& o) { return 0x45670000u | (o() % 3000); },
         false},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.szCase);
        std::vector<SPositionRecord> a;
        if (c.bRepeats)
        {
            std::mt19937 oRandom(uint32_t(c.n));
            for (size_t i = 0; i < c.n; ++i)
                a.push_back(
                    {{uint32_t(oRandom() % 3), uint32_t(oRandom() % 4), c.fnZ(i, oRandom)}, uint32_t(i)});
        }
        else
            a = aRecords(c.n, c.fnZ, c.nYValues);
        std::vector<SPositionRecord> aExpected = a;
        std::stable_sort(aExpected.begin(), aExpected.end(),
                         [](const SPositionRecord& l, const SPositionRecord& r) {
                             return std::tie(l.anKey[2], l.anKey[1], l.anKey[0]) <
                                    std::tie(r.anKey[2], r.anKey[1], r.anKey[0]);
                         });
        std::vector<SPositionRecord> aScratch(c.n);
        Kv::MeshSteps::SortPositionRecords(a.data(), aScratch.data(), c.n);
        for (size_t k = 0; k < c.n; ++k)
            ASSERT_EQ(std::memcmp(&a[k], &aExpected[k], sizeof(SPositionRecord)), 0) << "record " << k;
    }
}

// The vertex sorts of the other welds on the pool, held against a plain stable sort by the
// ordered bits: records of a vertex's size (a buffer in creation order sorts its vertices
// themselves), of three words and an index, and of four words with the sort key. Many
// vertices share a position, in heights of more vertices than a core's cache holds, so
// that each bucket goes by y first and the repeats show whether they keep their order.
TEST(PositionSort, VertexSortsGiveTheStableOrder)
{
    using Kv::CMeshIOData;
    using Kv::MeshSteps::nOrderedBits;
    const auto oMesh = [](bool bShuffled)
    {
        CMeshIOData o;
        std::mt19937 oRandom(2027);
        constexpr uint32_t n = 300000;
        for (uint32_t i = 0; i < n; ++i)
        {
            const float x = float(oRandom() % 2000) * 0.25f - 100.0f, y = float(oRandom() % 3) - 1.0f;
            const float z = float(oRandom() % 12) * 1.5f - 6.0f;
            o.aVertices.emplace_back(TY3Vector<float>{x, y, z}, i);
        }
        // -0 and +0 are one position.
        o.aVertices[7].vecPosition.y = -0.0f;
        o.aVertices[8].vecPosition.y = 0.0f;
        if (bShuffled)
            std::shuffle(o.aVertices.begin(), o.aVertices.end(), oRandom);
        return o;
    };
    const auto anKey = [&](const CMeshIOData::CVertex& o, bool bSortKey)
    {
        const TY3Vector<float>& v = o.vecPosition;
        return std::make_tuple(bSortKey ? nOrderedBits(CMeshIOData::CVertex::fComputeSortKey(v)) : 0u,
                               nOrderedBits(v.z), nOrderedBits(v.y), nOrderedBits(v.x));
    };
    const struct
    {
        const char* szCase;
        bool bShuffled, bSortKey;
    } aCases[] = {
        {"by position, in creation order", false, false},
        {"by position, tags out of order", true, false},
        {"by sort key", false, true},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.szCase);
        CMeshIOData o = oMesh(c.bShuffled);
        std::vector<CMeshIOData::CVertex> aExpected = o.aVertices;
        // Equal positions keep their creation order (the tags' order) when sorted by position,
        // their places' order when sorted by key.
        if (c.bShuffled)
            std::sort(aExpected.begin(), aExpected.end(),
                      [&](const CMeshIOData::CVertex& l, const CMeshIOData::CVertex& r)
                      {
                          return std::tuple_cat(anKey(l, false), std::make_tuple(l.nTag)) <
                                 std::tuple_cat(anKey(r, false), std::make_tuple(r.nTag));
                      });
        else
            std::stable_sort(aExpected.begin(), aExpected.end(),
                             [&](const CMeshIOData::CVertex& l, const CMeshIOData::CVertex& r)
                             { return anKey(l, c.bSortKey) < anKey(r, c.bSortKey); });
        if (c.bSortKey)
            Kv::MeshSteps::SortVerticesByKey(o);
        else
            Kv::MeshSteps::SortVerticesByPosition(o, !c.bShuffled);
        ASSERT_EQ(o.aVertices.size(), aExpected.size());
        for (size_t k = 0; k < aExpected.size(); ++k)
        {
            ASSERT_EQ(o.aVertices[k].nTag, aExpected[k].nTag) << "vertex " << k;
            ASSERT_EQ(std::memcmp(&o.aVertices[k].vecPosition, &aExpected[k].vecPosition, 12), 0)
                << "vertex " << k;
        }
    }
}
