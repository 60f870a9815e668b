// The decimator's cost queue against an ordered multiset: every pop is the smallest key
// waiting, through appended and heapified entries, interleaved pushes and pops, repeated
// keys, growth past the room it was given, and costs of every magnitude (keys spread over
// many of its buckets, pushed below, into and above the lowest one).

#include "Mesh/CostQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <vector>

using Kv::CCostQueue;

namespace
{

// A key of a random cost below nCostRange / 4 in steps of a quarter, or of any bit pattern of
// a non-negative float up to infinity, on one of 50 half-edges.
uint64_t nRandomQueueKey(std::mt19937& oRandom, uint32_t nCostRange, bool bEveryMagnitude)
{
    const float fCost = bEveryMagnitude ? std::bit_cast<float>(uint32_t(oRandom() % 0x7F800001u))
                                        : float(oRandom() % nCostRange) * 0.25f;
    return CCostQueue::nKey(fCost, oRandom() % 50);
}

// Keys for the bulk tests (nRandomQueueKey's arguments), and the two the bulk takes use: few
// buckets with repeated keys, and costs of every magnitude.
struct SBulkKeys
{
    const char* szCase;
    uint32_t nCostRange;
    bool bEveryMagnitude;
};
constexpr SBulkKeys s_aBulkKeys[] = {
    {"few buckets, repeated keys", 40, false},
    {"costs of every magnitude", 1, true},
};

// Pops the rest, each the smallest the reference holds, until both are empty.
void ExpectDrainsInOrder(CCostQueue& oQueue, std::multiset<uint64_t>& oReference)
{
    while (!oReference.empty())
    {
        ASSERT_EQ(oQueue.nPop(), *oReference.begin());
        oReference.erase(oReference.begin());
    }
    EXPECT_TRUE(oQueue.bEmpty());
}

// Pops up to n keys, each the smallest the reference holds; then both hold as many.
void ExpectPopsInOrder(CCostQueue& oQueue, std::multiset<uint64_t>& oReference, size_t n)
{
    for (size_t i = 0; i < n && !oReference.empty(); ++i)
    {
        ASSERT_EQ(oQueue.nPop(), *oReference.begin());
        oReference.erase(oReference.begin());
    }
    ASSERT_EQ(oQueue.nSize(), oReference.size());
}

// Pushes fewer than 400 keys that fnKey makes, into the queue and the reference.
template <class FKey>
void PushRandomBatch(CCostQueue& oQueue, std::multiset<uint64_t>& oReference, std::mt19937& oRandom,
                     const FKey& fnKey)
{
    for (uint32_t i = 0, n = oRandom() % 400; i < n; ++i)
    {
        const uint64_t nKey = fnKey();
        oQueue.Push(nKey);
        oReference.insert(nKey);
    }
}

} // namespace

TEST(CostQueue, PopsTheSmallestKeyLikeAnOrderedSet)
{
    struct SCase
    {
        const char* szCase;
        size_t nRoom;
        size_t nAppended;
        size_t nSteps;
        uint32_t nCostRange;
        // Costs from every bit pattern of a non-negative float up to infinity.
        bool bEveryMagnitude = false;
    };
    const SCase aCases[] = {
        {"empty start, small room", 1, 0, 20000, 1000},
        {"heapified start", 5000, 5000, 20000, 1000},
        {"many repeated keys", 64, 300, 20000, 4},
        {"one entry", 8, 1, 1, 10},
        {"costs of every magnitude", 64, 3000, 40000, 1, true},
        {"costs of every magnitude, empty start", 1, 0, 40000, 1, true},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szCase);
        std::mt19937 oRandom(7);
        std::multiset<uint64_t> oReference;
        CCostQueue oQueue;
        oQueue.Reset(o.nRoom);
        const auto nRandomKey = [&] { return nRandomQueueKey(oRandom, o.nCostRange, o.bEveryMagnitude); };
        for (size_t i = 0; i < o.nAppended; ++i)
        {
            const uint64_t n = nRandomKey();
            oQueue.Append(n);
            oReference.insert(n);
        }
        oQueue.Heapify();
        for (size_t i = 0; i < o.nSteps; ++i)
        {
            // More pushes than pops at first, so that the queue outgrows its room.
            if (oReference.empty() || oRandom() % 8 < (i < o.nSteps / 2 ? 5u : 3u))
            {
                const uint64_t n = nRandomKey();
                oQueue.Push(n);
                oReference.insert(n);
            }
            else
            {
                ASSERT_FALSE(oQueue.bEmpty());
                ASSERT_EQ(oQueue.nTop(), *oReference.begin());
                ASSERT_EQ(oQueue.nPop(), *oReference.begin());
                oReference.erase(oReference.begin());
            }
            ASSERT_EQ(oQueue.nSize(), oReference.size());
        }
        ExpectDrainsInOrder(oQueue, oReference);
    }
}

TEST(CostQueue, KeysOrderByCostThenHalfEdge)
{
    EXPECT_LT(CCostQueue::nKey(0.0f, 9), CCostQueue::nKey(1e-30f, 0));
    EXPECT_LT(CCostQueue::nKey(1.5f, 3), CCostQueue::nKey(1.5f, 4));
    EXPECT_LT(CCostQueue::nKey(2.0f, 100), CCostQueue::nKey(3.0e38f, 0));
    EXPECT_EQ(CCostQueue::fCostOf(CCostQueue::nKey(0.75f, 12)), 0.75f);
    EXPECT_EQ(CCostQueue::nEdgeOf(CCostQueue::nKey(0.75f, 12)), 12u);
}

// Taking the lowest keys in bulk: at least the asked number (or all there are) leave the queue,
// in ascending order, each no larger than any key left, and with some of them put back the queue still pops
// like the ordered set, over keys spread across many buckets and repeated ones.
TEST(CostQueue, TakesTheLowestKeysInBulk)
{
    for (const SBulkKeys& o : s_aBulkKeys)
    {
        SCOPED_TRACE(o.szCase);
        std::mt19937 oRandom(11);
        std::multiset<uint64_t> oReference;
        CCostQueue oQueue;
        oQueue.Reset(16);
        const auto nRandomKey = [&] { return nRandomQueueKey(oRandom, o.nCostRange, o.bEveryMagnitude); };
        for (int nStep = 0; nStep < 300; ++nStep)
        {
            PushRandomBatch(oQueue, oReference, oRandom, nRandomKey);
            const size_t nAsked = oRandom() % 300;
            std::vector<uint64_t> an = {7};
            oQueue.TakeLowest(nAsked, an);
            ASSERT_EQ(an.front(), 7u);
            an.erase(an.begin());
            ASSERT_GE(an.size(), std::min(nAsked, oReference.size()));
            ASSERT_TRUE(std::is_sorted(an.begin(), an.end()));
            for (const uint64_t nKey : an)
            {
                ASSERT_EQ(nKey, *oReference.begin());
                oReference.erase(oReference.begin());
            }
            ASSERT_EQ(oQueue.nSize(), oReference.size());
            // The upper part back, as the decimator puts back what a round does not need.
            for (size_t i = an.size() / 2; i < an.size(); ++i)
            {
                oQueue.Append(an[i]);
                oReference.insert(an[i]);
            }
            oQueue.Heapify();
            ExpectPopsInOrder(oQueue, oReference, oRandom() % 200);
        }
        ExpectDrainsInOrder(oQueue, oReference);
    }
}

// Taking the lowest keys in bulk with only some of them ordered, as the decimator takes a round
// and sorts only its current entries: the parts follow one another over what was taken, each
// no larger than the next, each holding the kept keys first, ascending, then the others; all
// together they are the lowest keys of the queue, and with some put back the queue still pops
// like the ordered set; every key but those of the last part is told that a later part
// follows. Keeping every key, none and one in three.
TEST(CostQueue, TakesTheLowestKeysInBulkOrderingOnlyTheKeptOnes)
{
    struct SCase
    {
        const char* szCase;
        uint32_t nCostRange;
        bool bEveryMagnitude;
        // A key is kept when its half-edge is a multiple of this (1: all; 0: none).
        uint32_t nKeepEvery;
    };
    const SCase aCases[] = {
        {"few buckets, repeated keys, one in three kept", 40, false, 3},
        {"costs of every magnitude, one in three kept", 1, true, 3},
        {"few buckets, all kept", 40, false, 1},
        {"costs of every magnitude, none kept", 1, true, 0},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.szCase);
        std::mt19937 oRandom(23);
        std::multiset<uint64_t> oReference;
        CCostQueue oQueue;
        oQueue.Reset(16);
        const auto nRandomKey = [&] { return nRandomQueueKey(oRandom, o.nCostRange, o.bEveryMagnitude); };
        const auto bKeep = [&](uint64_t nKey)
        { return o.nKeepEvery != 0 && CCostQueue::nEdgeOf(nKey) % o.nKeepEvery == 0; };
        for (int nStep = 0; nStep < 200; ++nStep)
        {
            PushRandomBatch(oQueue, oReference, oRandom, nRandomKey);
            const size_t nAsked = oRandom() % 300;
            std::vector<uint64_t> an = {7};
            std::vector<CCostQueue::SPart> aoParts(1);
            // Parts run side by side.
            std::atomic<size_t> nPrefetched{0}, nFollowed{0};
            oQueue.TakeLowest(
                nAsked, an, aoParts,
                [&](uint64_t nKey, bool bFollowed)
                {
                    nFollowed.fetch_add(bFollowed, std::memory_order_relaxed);
                    return bKeep(nKey);
                },
                [&](uint64_t) { nPrefetched.fetch_add(1, std::memory_order_relaxed); });
            ASSERT_EQ(an.front(), 7u);
            const size_t nTaken = an.size() - 1;
            ASSERT_GE(nTaken, std::min(nAsked, oReference.size()));
            ASSERT_LE(nPrefetched.load(), nTaken);
            // The parts, after the one that was there, cover what was taken in turn.
            size_t nAt = 1;
            for (size_t p = 1; p < aoParts.size(); ++p)
            {
                const CCostQueue::SPart& oPart = aoParts[p];
                ASSERT_EQ(oPart.nAt, nAt);
                ASSERT_LE(oPart.nKept, oPart.nKeys);
                const auto itBegin = an.begin() + std::ptrdiff_t(oPart.nAt);
                const auto itKeptEnd = itBegin + std::ptrdiff_t(oPart.nKept);
                const auto itEnd = itBegin + std::ptrdiff_t(oPart.nKeys);
                ASSERT_TRUE(std::is_sorted(itBegin, itKeptEnd));
                ASSERT_TRUE(std::all_of(itBegin, itKeptEnd, bKeep));
                ASSERT_TRUE(std::none_of(itKeptEnd, itEnd, bKeep));
                if (p + 1 < aoParts.size() && oPart.nKeys > 0)
                {
                    const CCostQueue::SPart& oNext = aoParts[p + 1];
                    const auto itNext = an.begin() + std::ptrdiff_t(oNext.nAt);
                    ASSERT_LE(*std::max_element(itBegin, itEnd),
                              *std::min_element(itNext, itNext + std::ptrdiff_t(oNext.nKeys)));
                }
                nAt += oPart.nKeys;
            }
            ASSERT_EQ(nAt, an.size());
            // Every part but the last is followed by another.
            ASSERT_EQ(nFollowed.load(), aoParts.size() > 1 ? nTaken - aoParts.back().nKeys : 0);
            // Together the lowest keys there were.
            std::vector<uint64_t> anSorted(an.begin() + 1, an.end());
            std::sort(anSorted.begin(), anSorted.end());
            for (const uint64_t nKey : anSorted)
            {
                ASSERT_EQ(nKey, *oReference.begin());
                oReference.erase(oReference.begin());
            }
            ASSERT_EQ(oQueue.nSize(), oReference.size());
            // What lies above the middle kept key of the last part back, as the decimator puts
            // back what lies beyond its round's last entry.
            if (aoParts.size() > 1 && aoParts.back().nKept > 0)
            {
                const CCostQueue::SPart& oLast = aoParts.back();
                const uint64_t nCut = an[oLast.nAt + oLast.nKept / 2];
                for (size_t i = oLast.nAt; i < oLast.nAt + oLast.nKeys; ++i)
                    if (an[i] > nCut)
                    {
                        oQueue.Append(an[i]);
                        oReference.insert(an[i]);
                    }
                oQueue.Heapify();
            }
            ExpectPopsInOrder(oQueue, oReference, oRandom() % 200);
        }
        ExpectDrainsInOrder(oQueue, oReference);
    }
}

// A take that asks for more than its caller uses, with the parts beyond what a take of the
// smaller number would have moved given back, leaves the queue as that take would: the same
// parts with the same keys, settled (told that a later part follows) as that take's, and the
// same parts in the takes after, through keys put back and pushed; both then pop alike.
TEST(CostQueue, PartsGivenBackLeaveTheQueueAsTheSmallerTake)
{
    for (const SBulkKeys& o : s_aBulkKeys)
    {
        SCOPED_TRACE(o.szCase);
        std::mt19937 oRandom(31);
        CCostQueue oSmall, oLarge;
        oSmall.Reset(16);
        oLarge.Reset(16);
        const auto nRandomKey = [&] { return nRandomQueueKey(oRandom, o.nCostRange, o.bEveryMagnitude); };
        // The parts as (keys, followed keys, the keys sorted), for comparing two takes.
        const auto aPartsOf = [](const std::vector<uint64_t>& an,
                                 const std::vector<CCostQueue::SPart>& aoParts, size_t nParts,
                                 const std::vector<uint8_t>& abFollowed)
        {
            std::vector<std::vector<uint64_t>> aan;
            for (size_t p = 0; p < nParts; ++p)
            {
                std::vector<uint64_t> anPart(an.begin() + std::ptrdiff_t(aoParts[p].nAt),
                                             an.begin() + std::ptrdiff_t(aoParts[p].nAt + aoParts[p].nKeys));
                std::sort(anPart.begin(), anPart.end());
                size_t nFollowed = 0;
                for (size_t k = aoParts[p].nAt; k < aoParts[p].nAt + aoParts[p].nKeys; ++k)
                    nFollowed += abFollowed[k];
                anPart.push_back(nFollowed);
                aan.push_back(std::move(anPart));
            }
            return aan;
        };
        for (int nStep = 0; nStep < 200; ++nStep)
        {
            for (uint32_t i = 0, n = oRandom() % 400; i < n; ++i)
            {
                const uint64_t nKey = nRandomKey();
                oSmall.Push(nKey);
                oLarge.Push(nKey);
            }
            const size_t nAsked = 1 + oRandom() % 300, nMore = nAsked * (1 + oRandom() % 8);
            // Followed marks by place in the list, the keys' places found from the values.
            std::vector<uint64_t> anSmall, anLarge;
            std::vector<CCostQueue::SPart> aoSmall, aoLarge;
            std::vector<uint64_t> anFollowedSmall, anFollowedLarge;
            std::mutex oLock;
            const auto fnKeepInto = [&](std::vector<uint64_t>& anFollowed)
            {
                return [&](uint64_t nKey, bool bFollowed)
                {
                    if (bFollowed)
                    {
                        std::lock_guard<std::mutex> oGuard(oLock);
                        anFollowed.push_back(nKey);
                    }
                    return nKey % 3 == 0;
                };
            };
            oSmall.TakeLowest(nAsked, anSmall, aoSmall, fnKeepInto(anFollowedSmall));
            oLarge.TakeLowest(nMore, anLarge, aoLarge, fnKeepInto(anFollowedLarge), CCostQueue::SNoPrefetch{},
                              nAsked);
            ASSERT_LE(aoSmall.size(), aoLarge.size());
            std::sort(anFollowedSmall.begin(), anFollowedSmall.end());
            std::sort(anFollowedLarge.begin(), anFollowedLarge.end());
            ASSERT_EQ(anFollowedSmall, anFollowedLarge);
            const auto abFollowedAt = [](const std::vector<uint64_t>& an, std::vector<uint64_t> anFollowed)
            {
                std::vector<uint8_t> ab(an.size(), 0);
                for (size_t k = 0; k < an.size(); ++k)
                    if (const auto it = std::find(anFollowed.begin(), anFollowed.end(), an[k]);
                        it != anFollowed.end())
                    {
                        ab[k] = 1;
                        anFollowed.erase(it);
                    }
                return ab;
            };
            ASSERT_EQ(aPartsOf(anSmall, aoSmall, aoSmall.size(), abFollowedAt(anSmall, anFollowedSmall)),
                      aPartsOf(anLarge, aoLarge, aoSmall.size(), abFollowedAt(anLarge, anFollowedLarge)));
            oLarge.ReturnParts(anLarge, aoLarge, aoSmall.size());
            ASSERT_EQ(oSmall.nSize(), oLarge.nSize());
            // The upper half of the last part back into both, as the decimator puts back what
            // lies beyond its round.
            if (!aoSmall.empty())
            {
                const CCostQueue::SPart& oLast = aoSmall.back();
                for (size_t k = oLast.nAt + oLast.nKeys / 2; k < oLast.nAt + oLast.nKeys; ++k)
                {
                    oSmall.Append(anSmall[k]);
                    oLarge.Append(anSmall[k]);
                }
                oSmall.Heapify();
                oLarge.Heapify();
            }
        }
        while (!oSmall.bEmpty())
        {
            ASSERT_FALSE(oLarge.bEmpty());
            ASSERT_EQ(oSmall.nPop(), oLarge.nPop());
        }
        EXPECT_TRUE(oLarge.bEmpty());
    }
}

// Pushing sorted lists in bulk on the pool acts as pushing their keys one by one: keys below,
// into and above the lowest bucket, runs longer than a chunk in one bucket, empty lists, an
// empty queue, chunks freed by earlier refills and bulk takes used again, and bulk takes
// between the pushes.
TEST(CostQueue, BulkPushesOfSortedListsPopLikeAnOrderedSet)
{
    const SBulkKeys aCases[] = {
        {"few buckets, long runs of one bucket", 12, false},
        {"costs of every magnitude", 1, true},
    };
    for (const SBulkKeys& o : aCases)
    {
        SCOPED_TRACE(o.szCase);
        std::mt19937 oRandom(5);
        std::multiset<uint64_t> oReference;
        CCostQueue oQueue;
        oQueue.Reset(16);
        const auto nRandomKey = [&] { return nRandomQueueKey(oRandom, o.nCostRange, o.bEveryMagnitude); };
        std::vector<std::vector<uint64_t>> aanLists(9);
        std::vector<std::vector<uint64_t>*> apLists;
        for (std::vector<uint64_t>& an : aanLists)
            apLists.push_back(&an);
        for (int nStep = 0; nStep < 200; ++nStep)
        {
            for (std::vector<uint64_t>& an : aanLists)
            {
                for (uint32_t i = 0, n = oRandom() % 4 == 0 ? 0 : oRandom() % 240; i < n; ++i)
                {
                    an.push_back(nRandomKey());
                    oReference.insert(an.back());
                }
                std::sort(an.begin(), an.end());
            }
            oQueue.PushSorted(apLists);
            for (const std::vector<uint64_t>& an : aanLists)
                ASSERT_TRUE(an.empty());
            ASSERT_EQ(oQueue.nSize(), oReference.size());
            // Now and then the lowest keys taken in bulk, which picks whole buckets by the
            // counts the bulk push keeps.
            if (nStep % 3 == 1)
            {
                std::vector<uint64_t> an;
                oQueue.TakeLowest(oRandom() % 500, an);
                for (const uint64_t nKey : an)
                {
                    ASSERT_EQ(nKey, *oReference.begin());
                    oReference.erase(oReference.begin());
                }
                ASSERT_EQ(oQueue.nSize(), oReference.size());
            }
            // Drained whole now and then, so that the next bulk push finds an empty queue.
            for (uint32_t i = 0, n = nStep % 10 == 9 ? ~0u : oRandom() % 600; i < n && !oReference.empty();
                 ++i)
            {
                ASSERT_EQ(oQueue.nPop(), *oReference.begin());
                oReference.erase(oReference.begin());
            }
            ASSERT_EQ(oQueue.nSize(), oReference.size());
        }
        ExpectDrainsInOrder(oQueue, oReference);
    }
}
