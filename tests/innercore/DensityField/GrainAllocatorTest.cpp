/*
 * Checks the block allocator through its public calls: which page and slot a block gets, when a
 * page is current, spare or deleted, and what compaction, cloning and refused pages do to blocks
 * already held. Tests own SGrainBlock records; the allocator fills them on allocation, rewrites
 * them when compaction moves a block and clears their data pointer on free. Contents are checked
 * by writing a pattern with Stamp and testing it later with bStampIntact. Page failures come from
 * a process-wide gate driven by one flag, so a test that installs the gate must put both back
 * before it ends.
 */
#include "SparseGrid/GrainAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

using Kv::CGrainAllocator;
using Kv::SGrainBlock;

namespace
{
// Fills a grain's block with a pattern derived from its index, so moved blocks can be
// checked byte for byte.
void Stamp(SGrainBlock& oGrain, uint32_t nBlockSize, uint32_t nSeed)
{
    auto* pn = static_cast<uint32_t*>(oGrain.m_pData);
    // Word i holds seed * multiplier + i, modulo 2^32. The multiplier is odd, so two different
    // seeds differ at every word position, and a block swapped with another or shifted by a word
    // fails the check.
    for (uint32_t i = 0; i < nBlockSize / 4; ++i)
        pn[i] = nSeed * 2654435761u + i;
}

// Only meaningful with the same block size and seed that were given to Stamp.
bool bStampIntact(const SGrainBlock& oGrain, uint32_t nBlockSize, uint32_t nSeed)
{
    const auto* pn = static_cast<const uint32_t*>(oGrain.m_pData);
    for (uint32_t i = 0; i < nBlockSize / 4; ++i)
        if (pn[i] != nSeed * 2654435761u + i)
            return false;
    return true;
}

// Read by the page gate below. While it is true, an allocator that needs a new page is refused
// one.
bool s_bAllocatorRefusesPages = false;
bool bAllocatorPageGate()
{
    return !s_bAllocatorRefusesPages;
}
} // namespace

TEST(GrainAllocator, NewAllocatorHandsOutPageOneFromSlotZero)
{
    for (uint32_t nElement : {1u, 2u, 4u})
    {
        CGrainAllocator oAlloc(nElement);
        ASSERT_TRUE(oAlloc.bValid());
        EXPECT_EQ(nElement * 4096u, oAlloc.nBlockSize());
        EXPECT_EQ(4096u / nElement, oAlloc.nBlocksPerPage());
        // A new allocator starts with two pages: page 1 is current and page 0 is the spare, which
        // is why the first block comes from page 1.
        EXPECT_EQ(2u, oAlloc.nPagesInUse());
        EXPECT_EQ(1u, oAlloc.nPartialCount());
        EXPECT_EQ(1u, oAlloc.nSpareCount());
        EXPECT_EQ(1u, oAlloc.nCurrentPage());

        SGrainBlock a, b;
        ASSERT_TRUE(oAlloc.bAllocate(&a));
        ASSERT_TRUE(oAlloc.bAllocate(&b));
        EXPECT_EQ(1, a.m_nPage);
        EXPECT_EQ(0, a.m_nSlot);
        EXPECT_EQ(1, b.m_nPage);
        EXPECT_EQ(1, b.m_nSlot);
        // Slot 0 starts on a 4 KiB boundary; each next slot one colour step further on.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a.m_pData) % 4096);
        EXPECT_EQ(static_cast<uint8_t*>(a.m_pData) + oAlloc.nBlockSize() + CGrainAllocator::nColourStep,
                  b.m_pData);
        oAlloc.Free(&a);
        oAlloc.Free(&b);
        // Free nulls the pointer in the caller's record. Later tests use this to tell which
        // records still hold a block, and they hand records that are already empty to Free again
        // in their final loops.
        EXPECT_EQ(nullptr, a.m_pData);
        EXPECT_EQ(2u, oAlloc.oStatistics().nAllocations);
        EXPECT_EQ(2u, oAlloc.oStatistics().nFrees);
    }
}

// The same position in 64 blocks handed out one after the other lies in 64 different
// cache lines of a 4 KiB stretch (a loop along x reads one row from each grain); blocks stay
// aligned to a cache line and do not overlap, on every page and for every element size.
TEST(GrainAllocator, ConsecutiveBlocksStartInDifferentCacheSets)
{
    for (uint32_t nElement : {1u, 2u, 4u})
    {
        CGrainAllocator oAlloc(nElement);
        ASSERT_TRUE(oAlloc.bValid());
        // The extra 64 blocks carry the run on to a second page. The blocks per page (4096, 2048
        // or 1024) are multiples of 64, so no group of 64 below straddles two pages.
        std::vector<SGrainBlock> aGrains(oAlloc.nBlocksPerPage() + 64);
        for (auto& oGrain : aGrains)
            ASSERT_TRUE(oAlloc.bAllocate(&oGrain));
        std::vector<std::pair<uintptr_t, uint16_t>> aStarts;
        for (const auto& oGrain : aGrains)
        {
            const uintptr_t n = reinterpret_cast<uintptr_t>(oGrain.m_pData);
            EXPECT_EQ(0u, n % 64);
            aStarts.emplace_back(n, oGrain.m_nPage);
        }
        for (size_t i = 0; i + 64 <= aGrains.size(); i += 64)
        {
            std::set<uintptr_t> oLines;
            // The offset within 4 KiB divided by 64 is a line number from 0 to 63. A start at
            // offset 4160 gives 64 / 64 = 1. Sixty-four distinct numbers mean that every line is
            // used once.
            for (size_t k = i; k < i + 64; ++k)
                oLines.insert(aStarts[k].first % 4096 / 64);
            EXPECT_EQ(64u, oLines.size()) << nElement << " " << i;
        }
        // Once sorted by address, checking neighbours is enough to rule out any overlap. This has
        // to follow the cache line check, which needs the order of allocation.
        std::sort(aStarts.begin(), aStarts.end());
        for (size_t i = 0; i + 1 < aStarts.size(); ++i)
            EXPECT_LE(aStarts[i].first + oAlloc.nBlockSize(), aStarts[i + 1].first) << nElement << " " << i;
        // Every byte of every block can be written (the last slot of a page included).
        for (uint32_t i = 0; i < aGrains.size(); ++i)
            std::memset(aGrains[i].m_pData, int(i & 255), oAlloc.nBlockSize());
        // Reading back waits until every block has been written, so a block that ran into its
        // neighbour would show the neighbour's value in its first or last byte.
        for (uint32_t i = 0; i < aGrains.size(); ++i)
        {
            const uint8_t* p = static_cast<const uint8_t*>(aGrains[i].m_pData);
            ASSERT_EQ(uint8_t(i & 255), p[0]) << i;
            ASSERT_EQ(uint8_t(i & 255), p[oAlloc.nBlockSize() - 1]) << i;
        }
        for (auto& oGrain : aGrains)
            oAlloc.Free(&oGrain);
    }
}

TEST(GrainAllocator, FullPageSwitchesToSpareThenCreatesPages)
{
    CGrainAllocator oAlloc(2);
    // With 2-byte elements a page has 2048 slots, so this fills two pages and puts one block on a
    // third.
    std::vector<SGrainBlock> aGrains(2048 * 2 + 1);
    for (uint32_t i = 0; i < 2048; ++i)
    {
        ASSERT_TRUE(oAlloc.bAllocate(&aGrains[i]));
    }
    // Taking the last slot does not switch pages: the full page 1 stays current until the next
    // allocation needs room.
    EXPECT_EQ(1u, oAlloc.nCurrentPage());
    EXPECT_EQ(1u, oAlloc.nSpareCount());

    ASSERT_TRUE(oAlloc.bAllocate(&aGrains[2048]));
    EXPECT_EQ(0, aGrains[2048].m_nPage);
    EXPECT_EQ(0, aGrains[2048].m_nSlot);
    EXPECT_EQ(0u, oAlloc.nSpareCount());
    EXPECT_EQ(0u, oAlloc.nPartialCount());

    for (uint32_t i = 2049; i < 4096; ++i)
    {
        ASSERT_TRUE(oAlloc.bAllocate(&aGrains[i]));
    }
    ASSERT_TRUE(oAlloc.bAllocate(&aGrains[4096]));
    EXPECT_EQ(2, aGrains[4096].m_nPage);
    EXPECT_EQ(3u, oAlloc.nPagesInUse());
    // The two switches are from page 1 to 0 and from page 0 to 2. Starting on page 1 is not
    // counted.
    EXPECT_EQ(2u, oAlloc.oStatistics().nPageSwitches);

    for (auto& oGrain : aGrains)
        oAlloc.Free(&oGrain);
}

TEST(GrainAllocator, EmptiedPagesAreKeptAsTwoSparesThenDeletedAndTheirNumbersReused)
{
    CGrainAllocator oAlloc(2);
    // Pages 1, 0, 2, 3, 4 full, page 5 current with one block.
    const uint32_t nPer = 2048;
    std::vector<SGrainBlock> aGrains(nPer * 5 + 1);
    for (auto& oGrain : aGrains)
    {
        ASSERT_TRUE(oAlloc.bAllocate(&oGrain));
    }
    ASSERT_EQ(6u, oAlloc.nPagesInUse());
    ASSERT_EQ(5u, oAlloc.nCurrentPage());
    ASSERT_EQ(0u, oAlloc.nSpareCount());

    // Goes by the page number in each record and skips records whose block is already gone, so
    // each call frees just the blocks still held on that page.
    auto FreePage = [&](uint32_t nPage)
    {
        for (auto& oGrain : aGrains)
            if (oGrain.m_pData && oGrain.m_nPage == nPage)
                oAlloc.Free(&oGrain);
    };
    FreePage(2);
    EXPECT_EQ(1u, oAlloc.nSpareCount());
    EXPECT_TRUE(oAlloc.bPageExists(2));
    FreePage(3);
    EXPECT_EQ(2u, oAlloc.nSpareCount());
    EXPECT_TRUE(oAlloc.bPageExists(3));
    // Pages 2 and 3 already fill the two spare places, so page 4 is deleted when it empties. That
    // makes three pages emptied, one deleted, and 6 - 1 = 5 left in use.
    FreePage(4);
    EXPECT_EQ(2u, oAlloc.nSpareCount());
    EXPECT_FALSE(oAlloc.bPageExists(4));
    EXPECT_EQ(5u, oAlloc.nPagesInUse());
    EXPECT_EQ(1u, oAlloc.oStatistics().nPagesDeleted);
    EXPECT_EQ(3u, oAlloc.oStatistics().nPagesEmptied);

    // Fill the current page and both spares; the next page created takes number 4 again.
    std::vector<SGrainBlock> aMore(nPer * 3);
    for (auto& oGrain : aMore)
    {
        ASSERT_TRUE(oAlloc.bAllocate(&oGrain));
    }
    // The current page had 2047 free slots and the two spares 4096, together 6143. The last of the
    // 6144 blocks above therefore already opened page 4, and this one lands on the same page.
    SGrainBlock oNext;
    ASSERT_TRUE(oAlloc.bAllocate(&oNext));
    EXPECT_EQ(4, oNext.m_nPage);

    oAlloc.Free(&oNext);
    for (auto& oGrain : aMore)
        oAlloc.Free(&oGrain);
    for (auto& oGrain : aGrains)
        oAlloc.Free(&oGrain);
}

namespace
{

// Three full pages thinned to 1, 5 and all but 8 blocks compact into the fullest.
void CompactsSparsePages(uint32_t nElement)
{
    SCOPED_TRACE(nElement);
    CGrainAllocator oAlloc(nElement);
    const uint32_t nPer = 4096 / nElement;
    const uint32_t nBlock = oAlloc.nBlockSize();
    std::vector<SGrainBlock> aGrains(nPer * 3);
    for (auto& oGrain : aGrains)
    {
        ASSERT_TRUE(oAlloc.bAllocate(&oGrain));
    }
    // Pages 1, 0, 2 full. Leave 1 block on page 1, 5 on page 0 and all but 8 on page 2.
    std::vector<uint32_t> anKeep = {1, 5, nPer - 8};
    // Listed in the order in which the pages were filled, matching anKeep entry by entry.
    const uint16_t anPages[3] = {1, 0, 2};
    std::vector<SGrainBlock*> apKept;
    for (int p = 0; p < 3; ++p)
    {
        uint32_t nKept = 0;
        for (auto& oGrain : aGrains)
        {
            if (!oGrain.m_pData || oGrain.m_nPage != anPages[p])
                continue;
            // The first blocks found on the page stay and the rest are freed. Pointers to the kept
            // records are collected because compaction will change those records in place.
            if (nKept < anKeep[p])
            {
                ++nKept;
                apKept.push_back(&oGrain);
            }
            else
            {
                oAlloc.Free(&oGrain);
            }
        }
    }
    // The seed is the position in apKept, which the check after compaction uses again to prove
    // that each record still leads to its own data.
    for (size_t i = 0; i < apKept.size(); ++i)
        Stamp(*apKept[i], nBlock, uint32_t(i));
    ASSERT_EQ(1u, oAlloc.nUsedSlots(1));
    ASSERT_EQ(5u, oAlloc.nUsedSlots(0));
    ASSERT_EQ(nPer - 8, oAlloc.nUsedSlots(2));

    // Page 2 has 8 free slots and the other two pages hold 1 + 5 = 6 blocks, so all of them fit.
    // With 2-byte elements page 2 goes from 2040 to 2046 used slots.
    ASSERT_TRUE(oAlloc.bCompact());
    EXPECT_EQ(nPer - 2, oAlloc.nUsedSlots(2));
    EXPECT_EQ(0u, oAlloc.nUsedSlots(1));
    EXPECT_EQ(0u, oAlloc.nUsedSlots(0));
    EXPECT_EQ(uint64_t(nPer - 2), oAlloc.nUsedBlocks());
    for (size_t i = 0; i < apKept.size(); ++i)
    {
        // bCompact takes no arguments, yet the records show the new page. The allocator thus knows
        // where each record lives, and a record must stay at its address while it holds a block.
        EXPECT_EQ(2, apKept[i]->m_nPage);
        EXPECT_TRUE(bStampIntact(*apKept[i], nBlock, uint32_t(i))) << i;
    }
    // Two spares at most besides the current page.
    EXPECT_LE(oAlloc.nSpareCount(), 2u);
    EXPECT_LE(oAlloc.nPagesInUse(), 3u);
    for (SGrainBlock* po : apKept)
        oAlloc.Free(po);
}

} // namespace

TEST(GrainAllocator, CompactionPacksSparsePagesIntoTheFullestAndKeepsValues)
{
    for (uint32_t nElement : {2u, 4u})
        CompactsSparsePages(nElement);
}

TEST(GrainAllocator, CompactionStopsWhereBlocksNoLongerFit)
{
    CGrainAllocator oAlloc(2);
    const uint32_t nPer = 2048;
    std::vector<SGrainBlock> aGrains(nPer * 3);
    for (auto& oGrain : aGrains)
    {
        ASSERT_TRUE(oAlloc.bAllocate(&oGrain));
    }
    // Page 1 keeps 1000, page 0 keeps 1500, page 2 stays full: only the 1000 can move
    // (into page 0's 548 free slots they do not fit), so nothing moves.
    const uint32_t anKeep[3] = {1000, 1500, 2048};
    const uint16_t anPages[3] = {1, 0, 2};
    for (int p = 0; p < 3; ++p)
    {
        uint32_t nKept = 0;
        // The counter comes last in the condition, so it advances only for blocks held on this
        // page. With a limit of 1000, counts 0 to 999 are kept and the block that sees 1000 is the
        // first to be freed.
        for (auto& oGrain : aGrains)
            if (oGrain.m_pData && oGrain.m_nPage == anPages[p] && nKept++ >= anKeep[p])
                oAlloc.Free(&oGrain);
    }
    // True does not mean that something moved. A false return is what a refusal gives, as for an
    // allocator with clone marks set.
    ASSERT_TRUE(oAlloc.bCompact());
    EXPECT_EQ(1000u, oAlloc.nUsedSlots(1));
    EXPECT_EQ(1500u, oAlloc.nUsedSlots(0));
    EXPECT_EQ(2048u, oAlloc.nUsedSlots(2));
    for (auto& oGrain : aGrains)
        oAlloc.Free(&oGrain);
}

TEST(GrainAllocator, CloneCopiesPagesAndRefusesCompactionUntilMarksClear)
{
    CGrainAllocator oSource(2);
    std::vector<SGrainBlock> aGrains(3000);
    for (uint32_t i = 0; i < aGrains.size(); ++i)
    {
        ASSERT_TRUE(oSource.bAllocate(&aGrains[i]));
        Stamp(aGrains[i], oSource.nBlockSize(), i);
    }
    // Punches 1000 holes. Page 1 keeps 1365 blocks and page 0 keeps 635, which would fit into the
    // 683 free slots of page 1, so the later compactions have blocks to move.
    for (uint32_t i = 0; i < aGrains.size(); i += 3)
        oSource.Free(&aGrains[i]);

    std::vector<SGrainBlock> aCopies(aGrains.size());
    {
        // The copy constructor copies the page contents and marks both sides. Blocks are then
        // taken over by page and slot number, so neither side may compact until the marks clear,
        // or those numbers would no longer match.
        CGrainAllocator oClone(oSource);
        ASSERT_TRUE(oClone.bValid());
        EXPECT_TRUE(oClone.bCloneMark());
        EXPECT_TRUE(oSource.bClonedFromMark());
        EXPECT_TRUE(oClone.bIsCloneInProgressOf(&oSource));
        EXPECT_FALSE(oSource.bIsCloneInProgressOf(&oClone));
        EXPECT_FALSE(oSource.bCompact());
        EXPECT_FALSE(oClone.bCompact());
        EXPECT_EQ(oSource.nPagesInUse(), oClone.nPagesInUse());
        EXPECT_EQ(oSource.nCurrentPage(), oClone.nCurrentPage());
        EXPECT_EQ(oSource.nUsedBlocks(), oClone.nUsedBlocks());

        for (uint32_t i = 0; i < aGrains.size(); ++i)
            if (aGrains[i].m_pData)
            {
                // Ties a new record to the same page and slot in the clone. The data is already
                // there from the constructor, at a different address.
                oClone.AdoptBlock(&aCopies[i], aGrains[i].m_nPage, aGrains[i].m_nSlot);
                EXPECT_NE(aGrains[i].m_pData, aCopies[i].m_pData);
                ASSERT_TRUE(bStampIntact(aCopies[i], oClone.nBlockSize(), i)) << i;
            }
        // One call on the clone clears the marks on both allocators.
        oClone.ClearCloneMarks();
        EXPECT_FALSE(oSource.bClonedFromMark());
        EXPECT_FALSE(oClone.bCloneMark());

        // The clone is a working allocator of its own: it compacts and hands out blocks
        // where the source does.
        EXPECT_TRUE(oClone.bCompact());
        for (uint32_t i = 0; i < aCopies.size(); ++i)
            if (aCopies[i].m_pData)
            {
                ASSERT_TRUE(bStampIntact(aCopies[i], oClone.nBlockSize(), i)) << i;
            }
        for (auto& oCopy : aCopies)
            oClone.Free(&oCopy);
        EXPECT_EQ(0u, oClone.nUsedBlocks());
    }
    // The clone compacted, freed its blocks and was destroyed before this, and the source must
    // still hold its own data unchanged.
    EXPECT_TRUE(oSource.bCompact());
    for (uint32_t i = 0; i < aGrains.size(); ++i)
        if (aGrains[i].m_pData)
        {
            ASSERT_TRUE(bStampIntact(aGrains[i], oSource.nBlockSize(), i));
        }
    for (auto& oGrain : aGrains)
        oSource.Free(&oGrain);
}

TEST(GrainAllocator, FailedPageAllocationLeavesTheGrainWithoutData)
{
    CGrainAllocator oAlloc(2);
    // Fills page 1 and the spare, so the next allocation cannot succeed without a new page.
    std::vector<SGrainBlock> aGrains(2048 * 2);
    for (auto& oGrain : aGrains)
    {
        ASSERT_TRUE(oAlloc.bAllocate(&oGrain));
    }
    const uint64_t nAllocations = oAlloc.oStatistics().nAllocations;

    // The gate is static and applies to every allocator. The previous one is returned so that it
    // can be restored.
    auto pfnOld = CGrainAllocator::pfnSetPageGate(&bAllocatorPageGate);
    s_bAllocatorRefusesPages = true;
    SGrainBlock oGrain;
    EXPECT_FALSE(oAlloc.bAllocate(&oGrain));
    EXPECT_EQ(nullptr, oGrain.m_pData);
    EXPECT_EQ(nAllocations, oAlloc.oStatistics().nAllocations);
    // A clone that cannot get its pages is not valid.
    {
        CGrainAllocator oClone(oAlloc);
        EXPECT_FALSE(oClone.bValid());
        // The marks are cleared for a failed clone too, which leaves the source unmarked as
        // checked below.
        oClone.ClearCloneMarks();
    }
    EXPECT_FALSE(oAlloc.bClonedFromMark());
    s_bAllocatorRefusesPages = false;
    CGrainAllocator::pfnSetPageGate(pfnOld);

    // The refused record and the allocator both remain usable: the same call succeeds once pages
    // are granted again.
    EXPECT_TRUE(oAlloc.bAllocate(&oGrain));
    oAlloc.Free(&oGrain);
    for (auto& o : aGrains)
        oAlloc.Free(&o);
}

// Runs of allocations and frees under one hold of the lock hand out and take back exactly
// what the same calls one at a time would, and a run stops at the first grain that cannot
// have a block.
TEST(GrainAllocator, RunsMatchSingleCallsAndStopAtTheFirstRefusal)
{
    CGrainAllocator oRun(2), oSingle(2);
    const uint32_t n = 2048 + 100; // fills page 1, then takes the spare
    std::vector<SGrainBlock> aRun(n), aSingle(n);
    std::vector<SGrainBlock*> apoRun(n);
    for (uint32_t i = 0; i < n; ++i)
        apoRun[i] = &aRun[i];
    ASSERT_EQ(n, oRun.nAllocateEach(apoRun.data(), n));
    for (auto& oGrain : aSingle)
    {
        ASSERT_TRUE(oSingle.bAllocate(&oGrain));
    }
    std::vector<SGrainBlock*> apoFree;
    for (uint32_t i = 0; i < n; ++i)
    {
        ASSERT_EQ(aSingle[i].m_nPage, aRun[i].m_nPage) << i;
        ASSERT_EQ(aSingle[i].m_nSlot, aRun[i].m_nSlot) << i;
        // Frees 683 of the 2048 blocks on page 1 and all 100 on page 0, so the comparison covers a
        // page with holes as well as one that becomes empty. Both allocators free in the same
        // order.
        if (i % 3 == 0 || i >= 2048)
        {
            apoFree.push_back(&aRun[i]);
            oSingle.Free(&aSingle[i]);
        }
    }
    SGrainBlock oWithout; // grains without a block are passed over
    apoFree.push_back(&oWithout);
    oRun.FreeEach(apoFree.data(), uint32_t(apoFree.size()));
    for (SGrainBlock* po : apoFree)
        EXPECT_EQ(nullptr, po->m_pData);
    EXPECT_EQ(oSingle.oStatistics().nAllocations, oRun.oStatistics().nAllocations);
    EXPECT_EQ(oSingle.oStatistics().nFrees, oRun.oStatistics().nFrees);
    EXPECT_EQ(oSingle.nPartialCount(), oRun.nPartialCount());
    EXPECT_EQ(oSingle.nSpareCount(), oRun.nSpareCount());
    EXPECT_EQ(oSingle.nCurrentPage(), oRun.nCurrentPage());
    for (uint32_t nPage = 0; nPage < 3; ++nPage)
        EXPECT_EQ(oSingle.nUsedSlots(nPage), oRun.nUsedSlots(nPage)) << nPage;

    // Without new pages a fresh allocator has page 1 and the spare: 4096 blocks.
    CGrainAllocator oFull(2);
    // Four more than the two pages can hold, so the run must stop at index 4096.
    std::vector<SGrainBlock> aFull(4100);
    std::vector<SGrainBlock*> apoFull(aFull.size());
    for (size_t i = 0; i < aFull.size(); ++i)
        apoFull[i] = &aFull[i];
    auto pfnOld = CGrainAllocator::pfnSetPageGate(&bAllocatorPageGate);
    s_bAllocatorRefusesPages = true;
    // The result is the number of leading records that got a block. The records after them keep a
    // null pointer.
    EXPECT_EQ(4096u, oFull.nAllocateEach(apoFull.data(), uint32_t(apoFull.size())));
    s_bAllocatorRefusesPages = false;
    CGrainAllocator::pfnSetPageGate(pfnOld);
    for (size_t i = 4096; i < aFull.size(); ++i)
        EXPECT_EQ(nullptr, aFull[i].m_pData);
    EXPECT_EQ(4096u, oFull.oStatistics().nAllocations);
    // All 4100 records are passed, but the four without a block are not counted as frees.
    oFull.FreeEach(apoFull.data(), uint32_t(apoFull.size()));
    EXPECT_EQ(4096u, oFull.oStatistics().nFrees);
    for (size_t i = 0; i < aSingle.size(); ++i)
        if (aSingle[i].m_pData)
            oSingle.Free(&aSingle[i]);
    for (size_t i = 0; i < aRun.size(); ++i)
        oRun.Free(&aRun[i]);
}
