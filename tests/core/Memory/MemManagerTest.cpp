#include "Memory/MemManager.h"
#include "Memory/LargeAllocator.h"
#include "Platform/MemoryProbe.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/LogFile.h"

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

// Machine figures chosen by the test; freeing a piece lowers the private memory.
class CFakeProbe : public Kv::Platform::IMemoryProbe
{
public:
    uint64_t lnTotalPhysical() const override { return m_lnTotal; }
    uint64_t lnPrivateBytes() const override { return m_lnPrivate; }
    std::atomic<uint64_t> m_lnTotal{0};
    std::atomic<uint64_t> m_lnPrivate{0};
};

std::mutex s_oLinesLock;
std::vector<std::string> s_aLines;
void CollectLine(const char* psz)
{
    std::lock_guard o(s_oLinesLock);
    s_aLines.emplace_back(psz);
}

// Calls of bReleaseExpendable, by holder name, in order.
std::mutex s_oCallsLock;
std::vector<std::string> s_aCalls;

class CHolder : public IYLargeAllocator
{
public:
    CHolder(std::string strName, float fPriority, int nPieces, uint64_t lnPiece, CFakeProbe* poProbe,
            bool bFrees = true)
        : m_strName(std::move(strName)), m_fPriority(fPriority), m_nPieces(nPieces), m_lnPiece(lnPiece),
          m_poProbe(poProbe), m_bFrees(bFrees)
    {
        RegisterWithBudget();
    }
    ~CHolder() override { UnregisterFromBudget(); }
    uint64_t lnExpendableRAMUsage() override { return uint64_t(m_nPieces.load()) * m_lnPiece; }
    uint64_t lnEssentialRAMUsage() override { return m_lnEssential; }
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
    CFakeProbe* m_poProbe;
    bool m_bFrees;
};

class MemManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_poProbe = std::make_shared<CFakeProbe>();
        m_poOldProbe = Kv::Platform::poSetMemoryProbe(m_poProbe);
        m_bOldInteractive = YAppEnvironment::oGlobal().bInteractive();
        YLogFile::poGlobal()->SetCallback(&CollectLine);
        YMemManager::ResetReportedFigures();
        Clear();
    }
    void TearDown() override
    {
        YLogFile::poGlobal()->SetCallback(nullptr);
        YAppEnvironment::oGlobal().SetInteractive(m_bOldInteractive);
        Kv::Platform::poSetMemoryProbe(m_poOldProbe);
    }
    static void Clear()
    {
        std::lock_guard o(s_oLinesLock);
        s_aLines.clear();
        std::lock_guard c(s_oCallsLock);
        s_aCalls.clear();
    }
    static std::vector<std::string> aLines()
    {
        std::lock_guard o(s_oLinesLock);
        std::vector<std::string> a;
        for (const std::string& s : s_aLines)
            if (s.rfind("[MemManager  ] ", 0) == 0)
                a.push_back(s.substr(15));
        return a;
    }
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

    std::shared_ptr<CFakeProbe> m_poProbe;
    std::shared_ptr<Kv::Platform::IMemoryProbe> m_poOldProbe;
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
    m_poProbe->m_lnPrivate = 900 * MB; // below the high mark, limit unchanged
    YMemManager::CheckLimit();
    EXPECT_EQ(aLines(), TLines{});
    EXPECT_EQ(YMemManager::poGlobal()->lnLastUsageMB(), 900u);
}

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
    CHolder oCache("cache", 0.4f, 10, 100 * MB, m_poProbe.get());
    CHolder oStorage("storage", 400.0f, 10, 100 * MB, m_poProbe.get());
    oStorage.m_lnEssential = 300 * MB;
    YMemManager::CheckLimit();
    EXPECT_EQ(aCalls(), (TLines{"cache", "cache", "cache", "cache", "cache"}));
    EXPECT_EQ(aLines(),
              (TLines{"Current allocation limit: 2048 MB", "Process memory usage high mark: 2498 MB",
                      "Allocation limit (2048 MB) reached, 2000 MB expendable, 300 MB essential",
                      "Process memory usage reduced from 2498 MB to 1998 MB"}));
    EXPECT_EQ(YMemManager::poGlobal()->lnLastUsageMB(), 1998u);
}

TEST_F(MemManagerTest, TiesGoToTheHolderRegisteredFirst)
{
    SetMachine(4096, 2048 + 250, true);
    CHolder oFirst("first", 1.0f, 4, 100 * MB, m_poProbe.get());
    CHolder oSecond("second", 1.0f, 4, 100 * MB, m_poProbe.get());
    YMemManager::CheckLimit();
    // Equal scores: the first; then the second holds the larger share; then equal again.
    EXPECT_EQ(aCalls(), (TLines{"first", "second", "first"}));
}

TEST_F(MemManagerTest, NothingExpendableMeansNoReleaseAndNoLimitLine)
{
    SetMachine(4096, 3000, true);
    CHolder oEmpty("empty", 0.4f, 0, 100 * MB, m_poProbe.get());
    YMemManager::CheckLimit();
    EXPECT_EQ(aCalls(), TLines{});
    EXPECT_EQ(aLines(),
              (TLines{"Current allocation limit: 2048 MB", "Process memory usage high mark: 3000 MB"}));
}

TEST_F(MemManagerTest, HolderThatFreesNothingDoesNotLoopForever)
{
    SetMachine(4096, 3000, true);
    CHolder oLiar("liar", 0.01f, 5, 100 * MB, m_poProbe.get(), false);
    CHolder oHonest("honest", 1.0f, 3, 100 * MB, m_poProbe.get());
    YMemManager::CheckLimit();
    // The liar is asked once; then the honest holder gives all it has and the check ends
    // still over the limit.
    EXPECT_EQ(aCalls(), (TLines{"liar", "honest", "honest", "honest"}));
    EXPECT_EQ(oHonest.lnExpendableRAMUsage(), 0u);

    Clear();
    YMemManager::poGlobal()->ReleaseAll(); // must end as well
    EXPECT_EQ(aCalls(), (TLines{"liar", "honest"}));
}

TEST_F(MemManagerTest, ReleaseAllEmptiesEveryHolderEvenUnderTheLimit)
{
    SetMachine(65536, 100, true);
    CHolder oA("a", 0.4f, 3, MB, m_poProbe.get());
    CHolder oB("b", 400.0f, 2, MB, m_poProbe.get());
    YMemManager::poGlobal()->ReleaseAll();
    EXPECT_EQ(oA.lnExpendableRAMUsage(), 0u);
    EXPECT_EQ(oB.lnExpendableRAMUsage(), 0u);
    EXPECT_EQ(aCalls(), (TLines{"a", "a", "a", "a", "b", "b", "b"}));
}

TEST_F(MemManagerTest, DestroyedHolderIsNoLongerAsked)
{
    SetMachine(4096, 2048 + 150, true);
    CHolder oStays("stays", 400.0f, 5, 100 * MB, m_poProbe.get());
    {
        CHolder oGone("gone", 0.4f, 5, 100 * MB, m_poProbe.get());
    }
    YMemManager::CheckLimit();
    EXPECT_EQ(aCalls(), (TLines{"stays", "stays"}));
}

// Holders come and go on several threads while checks run on others.
TEST_F(MemManagerTest, ChecksAndRegistrationsFromManyThreads)
{
    SetMachine(4096, 2048 + 1, true);
    std::atomic<bool> bStop{false};
    std::vector<std::thread> aThreads;
    for (int t = 0; t < 3; ++t)
        aThreads.emplace_back(
            [&]
            {
                while (!bStop)
                {
                    CHolder oHolder("h", 1.0f, 50, 1, m_poProbe.get());
                    YMemManager::CheckLimit();
                }
            });
    for (int i = 0; i < 200; ++i)
        YMemManager::CheckLimit();
    bStop = true;
    for (std::thread& o : aThreads)
        o.join();
    SUCCEED();
}
