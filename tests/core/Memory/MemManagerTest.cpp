/*
 * Checks when the memory budget asks its holders to give memory back, whom it asks first and when
 * it stops. A test sets total RAM and private memory in a fake probe, registers holders where it
 * needs them, and runs CheckLimit or ReleaseAll. A holder that gives up a piece lowers the probe's
 * private figure, which is how the budget sees progress. The outcome is read from a shared list of
 * calls, the captured log lines, or counters in the threaded test's own holders. The call list,
 * the interactive flag and the reported figures outlive a test, so the fixture resets or restores
 * them.
 */
#include "Memory/MemManager.h"
#include "Memory/LargeAllocator.h"
#include "Runtime/AppEnvironment.h"
#include "support/LogCapture.h"
#include "support/MemoryProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr uint64_t MB = 1ull << 20;

using TestSupport::CFakeMemoryProbe;

// Calls of bReleaseExpendable, by holder name, in order.
std::mutex s_oCallsLock;
std::vector<std::string> s_aCalls;

// A holder with a fixed piece size whose memory exists only as numbers: giving up a piece lowers
// its count and the probe's private figure by the same amount, so the two stay in step.
class CHolder : public IYLargeAllocator
{
public:
    CHolder(std::string strName, float fPriority, int nPieces, uint64_t lnPiece, CFakeMemoryProbe* poProbe,
            bool bFrees = true)
        : m_strName(std::move(strName)), m_fPriority(fPriority), m_nPieces(nPieces), m_lnPiece(lnPiece),
          m_poProbe(poProbe), m_bFrees(bFrees)
    {
        // Registered last, once the fields that the budget's questions read are set.
        RegisterWithBudget();
    }
    // Unregisters here rather than leaving it to the base, because the overrides and fields must
    // still exist for as long as the budget may call them.
    ~CHolder() override { UnregisterFromBudget(); }
    uint64_t lnExpendableRAMUsage() override { return uint64_t(m_nPieces.load()) * m_lnPiece; }
    uint64_t lnEssentialRAMUsage() override { return m_lnEssential; }
    // Notes the name before looking at the pieces, so refused calls are listed too: a holder with
    // 3 pieces that is asked until it refuses appears 4 times.
    bool bReleaseExpendable() override
    {
        {
            std::lock_guard o(s_oCallsLock);
            s_aCalls.push_back(m_strName);
        }
        if (!m_bFrees)
            return true; // claims success, frees nothing
        if (m_nPieces == 0)
            return false;
        --m_nPieces;
        m_poProbe->m_lnPrivate -= m_lnPiece;
        return true;
    }
    float fRelativePriority() const override { return m_fPriority; }

    std::string m_strName;
    float m_fPriority;
    std::atomic<int> m_nPieces;
    uint64_t m_lnPiece;
    uint64_t m_lnEssential = 0;
    // Not owned. The fixture's probe outlives the holders, which are locals of the test bodies.
    CFakeMemoryProbe* m_poProbe;
    bool m_bFrees;
};

class MemManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bOldInteractive = YAppEnvironment::oGlobal().bInteractive();
        // Without this, a limit or high mark reported by an earlier test could suppress the lines
        // this one expects.
        YMemManager::ResetReportedFigures();
        Clear();
    }
    void TearDown() override { YAppEnvironment::oGlobal().SetInteractive(m_bOldInteractive); }
    void Clear()
    {
        m_oLog.Clear();
        std::lock_guard c(s_oCallsLock);
        s_aCalls.clear();
    }
    std::vector<std::string> aLines() const { return m_oLog.aTexts("MemManager"); }
    static std::vector<std::string> aCalls()
    {
        std::lock_guard o(s_oCallsLock);
        return s_aCalls;
    }
    // Interactive: the limit is half the RAM.
    void SetMachine(uint64_t lnRAMMB, uint64_t lnPrivateMB, bool bInteractive)
    {
        m_poProbe->m_lnTotal = lnRAMMB * MB;
        m_poProbe->m_lnPrivate = lnPrivateMB * MB;
        YAppEnvironment::oGlobal().SetInteractive(bInteractive);
    }

    TestSupport::CLogCapture m_oLog;
    TestSupport::CScopedMemoryProbe m_oProbe;
    // Initialised from m_oProbe, so it must stay declared after it.
    CFakeMemoryProbe* m_poProbe = &m_oProbe.oProbe();
    bool m_bOldInteractive = false;
};

using TLines = std::vector<std::string>;

} // namespace

TEST_F(MemManagerTest, InteractiveLimitIsLoggedOnlyWhenItChanges)
{
    SetMachine(32768, 1000, true);
    YMemManager::CheckLimit();
    EXPECT_EQ(aLines(),
              (TLines{"Current allocation limit: 16384 MB", "Process memory usage high mark: 1000 MB"}));
    Clear();
    YMemManager::CheckLimit();
    // The drop from 1000 to 900 MB logs nothing, yet the last usage must still follow it.
    m_poProbe->m_lnPrivate = 900 * MB; // below the high mark, limit unchanged
    YMemManager::CheckLimit();
    EXPECT_EQ(aLines(), TLines{});
    EXPECT_EQ(YMemManager::poGlobal()->lnLastUsageMB(), 900u);
}

// The expected limits fit total RAM less a quarter of private memory: 8192 - 400 / 4 = 8092, then
// 8192 - 800 / 4 = 7992. An unchanged figure in between logs nothing.
TEST_F(MemManagerTest, NonInteractiveLimitFollowsPrivateMemory)
{
    SetMachine(8192, 400, false);
    YMemManager::CheckLimit();
    EXPECT_EQ(aLines(),
              (TLines{"Current allocation limit: 8092 MB", "Process memory usage high mark: 400 MB"}));
    Clear();
    YMemManager::CheckLimit();
    EXPECT_EQ(aLines(), TLines{});
    m_poProbe->m_lnPrivate = 800 * MB;
    YMemManager::CheckLimit();
    EXPECT_EQ(aLines(),
              (TLines{"Current allocation limit: 7992 MB", "Process memory usage high mark: 800 MB"}));
}

TEST_F(MemManagerTest, LowPriorityHolderGivesFirst)
{
    SetMachine(4096, 2048 + 450, true); // limit 2048 MB, 450 MB over
    CHolder oCache("cache", 0.4f, 10, 100 * MB, m_poProbe);
    CHolder oStorage("storage", 400.0f, 10, 100 * MB, m_poProbe);
    oStorage.m_lnEssential = 300 * MB;
    YMemManager::CheckLimit();
    // Four pieces leave 2098 MB, still over 2048; the fifth brings 1998 MB and ends the check.
    // Storage is never asked, though it holds just as much expendable memory.
    EXPECT_EQ(aCalls(), (TLines{"cache", "cache", "cache", "cache", "cache"}));
    // The expendable 2000 MB is the sum over both holders, 10 pieces of 100 MB each, taken before
    // the releases.
    EXPECT_EQ(aLines(),
              (TLines{"Current allocation limit: 2048 MB", "Process memory usage high mark: 2498 MB",
                      "Allocation limit (2048 MB) reached, 2000 MB expendable, 300 MB essential",
                      "Process memory usage reduced from 2498 MB to 1998 MB"}));
    EXPECT_EQ(YMemManager::poGlobal()->lnLastUsageMB(), 1998u);
}

TEST_F(MemManagerTest, TiesGoToTheHolderRegisteredFirst)
{
    // 2298 MB takes three pieces to get under 2048 MB: 2198, 2098, 1998. That is just enough calls
    // to show the order.
    SetMachine(4096, 2048 + 250, true);
    CHolder oFirst("first", 1.0f, 4, 100 * MB, m_poProbe);
    CHolder oSecond("second", 1.0f, 4, 100 * MB, m_poProbe);
    YMemManager::CheckLimit();
    // Equal scores: the first; then the second holds the larger share; then equal again.
    EXPECT_EQ(aCalls(), (TLines{"first", "second", "first"}));
}

// Being 952 MB over the limit is not enough by itself: with zero expendable bytes the holder is
// not called and the "reached" line is left out.
TEST_F(MemManagerTest, NothingExpendableMeansNoReleaseAndNoLimitLine)
{
    SetMachine(4096, 3000, true);
    CHolder oEmpty("empty", 0.4f, 0, 100 * MB, m_poProbe);
    YMemManager::CheckLimit();
    EXPECT_EQ(aCalls(), TLines{});
    EXPECT_EQ(aLines(),
              (TLines{"Current allocation limit: 2048 MB", "Process memory usage high mark: 3000 MB"}));
}

TEST_F(MemManagerTest, HolderThatFreesNothingDoesNotLoopForever)
{
    SetMachine(4096, 3000, true);
    // Its expendable figure stays at 500 MB whatever it returns, and its low priority puts it
    // first in line, so a check that trusted the return value would ask it forever.
    CHolder oLiar("liar", 0.01f, 5, 100 * MB, m_poProbe, false);
    CHolder oHonest("honest", 1.0f, 3, 100 * MB, m_poProbe);
    YMemManager::CheckLimit();
    // The liar is asked once; then the honest holder gives all it has and the check ends
    // still over the limit.
    EXPECT_EQ(aCalls(), (TLines{"liar", "honest", "honest", "honest"}));
    // Three pieces bring 3000 MB down to 2700 MB, which is still above the limit of 2048 MB.
    EXPECT_EQ(oHonest.lnExpendableRAMUsage(), 0u);

    Clear();
    YMemManager::poGlobal()->ReleaseAll(); // must end as well
    // The honest holder has nothing left and refuses its single call; the liar is again dropped
    // after one call that frees nothing.
    EXPECT_EQ(aCalls(), (TLines{"liar", "honest"}));
}

TEST_F(MemManagerTest, ReleaseAllEmptiesEveryHolderEvenUnderTheLimit)
{
    SetMachine(65536, 100, true);
    CHolder oA("a", 0.4f, 3, MB, m_poProbe);
    CHolder oB("b", 400.0f, 2, MB, m_poProbe);
    YMemManager::poGlobal()->ReleaseAll();
    EXPECT_EQ(oA.lnExpendableRAMUsage(), 0u);
    EXPECT_EQ(oB.lnExpendableRAMUsage(), 0u);
    // The last call to each holder is the one that returns false: 3 pieces make 4 calls, 2 pieces
    // make 3.
    EXPECT_EQ(aCalls(), (TLines{"a", "a", "a", "a", "b", "b", "b"}));
}

TEST_F(MemManagerTest, DestroyedHolderIsNoLongerAsked)
{
    SetMachine(4096, 2048 + 150, true);
    CHolder oStays("stays", 400.0f, 5, 100 * MB, m_poProbe);
    {
        CHolder oGone("gone", 0.4f, 5, 100 * MB, m_poProbe);
    }
    YMemManager::CheckLimit();
    // The destroyed holder had the lower priority and would have been asked first. The remaining
    // one brings 2198 MB to 1998 MB in two calls.
    EXPECT_EQ(aCalls(), (TLines{"stays", "stays"}));
}

// Holders come and go on several threads while checks run on others: a holder is never
// asked once it has left, and every piece a check frees shows in the memory figure.
TEST_F(MemManagerTest, ChecksAndRegistrationsFromManyThreads)
{
    const uint64_t lnStart = 2049 * MB; // 1 MB over the limit: no check can free enough
    SetMachine(4096, 2049, true);

    // Holders of 1-byte pieces that stay allocated after they leave, so that a call after
    // leaving is seen rather than undefined.
    class CLeavingHolder : public IYLargeAllocator
    {
    public:
        explicit CLeavingHolder(CFakeMemoryProbe* poProbe) : m_poProbe(poProbe) { RegisterWithBudget(); }
        // Runs after Leave() has already unregistered the holder, so unregistering twice must be
        // harmless.
        ~CLeavingHolder() override { UnregisterFromBudget(); }
        void Leave()
        {
            UnregisterFromBudget();
            // Set only after unregistering has returned; set earlier, it would count calls that
            // were still allowed.
            m_bLeft = true;
        }
        uint64_t lnExpendableRAMUsage() override { return uint64_t(m_nPieces.load()); }
        uint64_t lnEssentialRAMUsage() override { return 0; }
        bool bReleaseExpendable() override
        {
            if (m_bLeft)
                ++m_nCallsAfterLeaving;
            int n = m_nPieces;
            // Takes one piece even when several threads compete: a failed exchange reloads n, and
            // the loop ends with a piece taken or with n at 0.
            while (n > 0 && !m_nPieces.compare_exchange_weak(n, n - 1))
                ;
            if (n == 0)
                return false;
            m_poProbe->m_lnPrivate -= 1;
            ++m_nFreed;
            return true;
        }
        float fRelativePriority() const override { return 1.0f; }

        CFakeMemoryProbe* m_poProbe;
        // 300 holders of 50 one-byte pieces free at most 15000 bytes, far less than the 1048576
        // bytes of excess, so checks remain over the limit throughout.
        std::atomic<int> m_nPieces{50};
        std::atomic<bool> m_bLeft{false};
        std::atomic<int> m_nCallsAfterLeaving{0};
        std::atomic<int> m_nFreed{0};
    };

    constexpr int nPerThread = 100;
    // Sized in advance so that the threads fill separate slots without a lock or a reallocation;
    // thread 2, for example, writes 200 to 299.
    std::vector<std::unique_ptr<CLeavingHolder>> aHolders(3 * nPerThread);
    std::vector<std::thread> aThreads;
    for (int t = 0; t < 3; ++t)
        aThreads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < nPerThread; ++i)
                {
                    auto& poHolder = aHolders[size_t(t * nPerThread + i)];
                    poHolder = std::make_unique<CLeavingHolder>(m_poProbe);
                    YMemManager::CheckLimit();
                    poHolder->Leave();
                }
            });
    for (int i = 0; i < 200; ++i)
        YMemManager::CheckLimit();
    for (std::thread& o : aThreads)
        o.join();

    uint64_t lnFreed = 0;
    for (const auto& poHolder : aHolders)
    {
        EXPECT_EQ(poHolder->m_nCallsAfterLeaving, 0);
        lnFreed += uint64_t(poHolder->m_nFreed);
    }
    EXPECT_GT(lnFreed, 0u) << "the checks ran over the limit and freed pieces";
    EXPECT_EQ(m_poProbe->m_lnPrivate, lnStart - lnFreed);
    // Nobody is registered any more.
    Clear();
    YMemManager::CheckLimit();
    EXPECT_EQ(aCalls(), TLines{});
}
