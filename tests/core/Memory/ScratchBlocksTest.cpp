#include "Memory/ScratchBlocks.h"
#include "Memory/MemManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

namespace
{

constexpr size_t nStretch = size_t(2) << 20;

// Each test starts and ends without idle blocks, so that one's blocks are not another's.
class ScratchBlocks : public ::testing::Test
{
protected:
    void SetUp() override { YMemManager::poGlobal()->ReleaseAll(); }
    void TearDown() override { YMemManager::poGlobal()->ReleaseAll(); }
};

// A block given back is what the next taker that fits in it gets, on another thread, with
// the bytes it held: its pages stayed mapped.
TEST_F(ScratchBlocks, AGivenBackBlockServesTheNextTakerOnAnyThread)
{
    YScratchBlock o = YScratchBlock::oTake(3 * nStretch / 2);
    ASSERT_TRUE(o);
    EXPECT_EQ(o.nBytes(), 2 * nStretch);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(o.pData()) % nStretch, 0u);
    std::byte* const p = o.pData();
    std::memset(p, 0x5A, o.nBytes());
    o.Release();
    EXPECT_FALSE(o);
    EXPECT_EQ(YScratchBlock::lnIdleBytes(), 2 * nStretch);

    std::byte* pAgain = nullptr;
    bool bSameBytes = false;
    std::thread(
        [&]
        {
            const YScratchBlock oAgain = YScratchBlock::oTake(nStretch);
            pAgain = oAgain.pData();
            bSameBytes = oAgain.nBytes() == 2 * nStretch && oAgain.pData()[0] == std::byte{0x5A} &&
                         oAgain.pData()[oAgain.nBytes() - 1] == std::byte{0x5A};
            EXPECT_EQ(YScratchBlock::lnIdleBytes(), 0u);
        })
        .join();
    EXPECT_EQ(pAgain, p);
    EXPECT_TRUE(bSameBytes);
    // A taker that needs more than any idle block gets a fresh one.
    const YScratchBlock oSmall = YScratchBlock::oTake(nStretch);
    const YScratchBlock oLarger = YScratchBlock::oTake(3 * nStretch + 1);
    EXPECT_EQ(oLarger.nBytes(), 4 * nStretch);
    EXPECT_NE(oLarger.pData(), oSmall.pData());
}

// Idle blocks stay within the cap, and the budget frees them as expendable memory; a heap
// array a block adopted is freed, never kept.
TEST_F(ScratchBlocks, IdleBlocksStayWithinTheCapAndTheBudgetFreesThem)
{
    YScratchBlock oBeyond = YScratchBlock::oTake(YScratchBlock::lnIdleCap + 1);
    oBeyond.Release();
    EXPECT_EQ(YScratchBlock::lnIdleBytes(), 0u);

    YScratchBlock aoBlocks[3] = {YScratchBlock::oTake(YScratchBlock::lnIdleCap / 2),
                                 YScratchBlock::oTake(YScratchBlock::lnIdleCap / 4),
                                 YScratchBlock::oTake(YScratchBlock::lnIdleCap / 2)};
    for (YScratchBlock& o : aoBlocks)
        o.Release();
    // The oldest went to make room for the last.
    EXPECT_EQ(YScratchBlock::lnIdleBytes(), 3 * YScratchBlock::lnIdleCap / 4);

    YScratchBlock::oAdopt(std::make_unique<std::byte[]>(1000), 1000).Release();
    EXPECT_EQ(YScratchBlock::lnIdleBytes(), 3 * YScratchBlock::lnIdleCap / 4);

    YMemManager::poGlobal()->ReleaseAll();
    EXPECT_EQ(YScratchBlock::lnIdleBytes(), 0u);
}

} // namespace
