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

// n records of distinct keys, z from fnZ(i, random), y and x random (x's bits limited to
// nXMask); each numbered by its place.
std::vector<SPositionRecord> aRecords(size_t n, const std::function<uint32_t(size_t, std::mt19937&)>& fnZ,
                                      uint32_t nXMask = 0xFFFFFFFFu)
{
    std::mt19937 oRandom(uint32_t(n) * 7919u + 13u);
    std::vector<SPositionRecord> a;
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> oSeen;
    while (a.size() < n)
    {
        const uint32_t z = fnZ(a.size(), oRandom), y = oRandom() % 1000, x = oRandom() & nXMask;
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
        std::vector<SPositionRecord> a = aRecords(c.n, c.fnZ, c.nXMask), aExpected = a;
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
    } aCases[] = {
        {"every bit of z", 400000, [](size_t, std::mt19937& o) { return uint32_t(o()); }, false},
        {"few heights", 300000, [](size_t, std::mt19937& o) { return uint32_t(o() % 7) << 20; }, false},
        {"heights of one float's range", 300000,
         [](size_t, std::mt19937& o) { return 0x3F000000u + uint32_t(o() % 0x02000000u); }, false},
        {"repeated keys", 300000, [](size_t, std::mt19937& o) { return uint32_t(o() % 5) << 28; }, true},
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
            a = aRecords(c.n, c.fnZ);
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
