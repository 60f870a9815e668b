#include "Platform/MemoryProbe.h"
#include "Platform/OSInfo.h"
#include "Platform/Process.h"
#include "support/MemoryProbe.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <thread>
#include <vector>

using namespace Kv::Platform;

TEST(Platform, ExecutablePathIsThisTest)
{
    std::filesystem::path oPath = oExecutablePath();
    ASSERT_TRUE(oPath.is_absolute());
    EXPECT_TRUE(std::filesystem::exists(oPath));
    EXPECT_EQ(oPath.filename(), "test_core");
}

TEST(Platform, ThreadIdsDifferBetweenThreads)
{
    uint64_t nMain = nCurrentThreadId();
    uint64_t nOther = 0;
    std::thread oThread([&] { nOther = nCurrentThreadId(); });
    oThread.join();
    EXPECT_NE(nMain, 0u);
    EXPECT_NE(nOther, 0u);
    EXPECT_NE(nMain, nOther);
    EXPECT_EQ(nMain, nCurrentThreadId());
}

TEST(Platform, RealMemoryFigures)
{
    uint64_t lnTotal = lnTotalPhysicalMemory();
    EXPECT_GT(lnTotal, uint64_t(256) << 20);

    // Touching 64 MiB of fresh memory must show in the private figure. Fresh pages come from
    // the system itself: once the pool has set the heap to keep freed blocks, the allocator may
    // hand out memory an earlier case freed, which is resident already.
    uint64_t lnBefore = lnPrivateMemory();
    const size_t nBytes = size_t(64) << 20;
    void* p = mmap(nullptr, nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    std::memset(p, 1, nBytes);
    uint64_t lnAfter = lnPrivateMemory();
    munmap(p, nBytes);
    EXPECT_GT(lnBefore, 0u);
    EXPECT_GE(lnAfter, lnBefore + nBytes / 2);
    EXPECT_LT(lnAfter, lnTotal);
}

TEST(Platform, FakedMemoryFigures)
{
    auto poOld = poSetMemoryProbe(
        std::make_shared<TestSupport::CFakeMemoryProbe>(uint64_t(8) << 30, uint64_t(3) << 30));
    EXPECT_EQ(lnTotalPhysicalMemory(), uint64_t(8) << 30);
    EXPECT_EQ(lnPrivateMemory(), uint64_t(3) << 30);
    poSetMemoryProbe(nullptr);
    EXPECT_NE(lnPrivateMemory(), uint64_t(3) << 30);
    EXPECT_NE(dynamic_cast<CSystemMemoryProbe*>(poMemoryProbe().get()), nullptr);
    EXPECT_NE(dynamic_cast<CSystemMemoryProbe*>(poOld.get()), nullptr);
}

TEST(Platform, PrivateBytesFromStatusText)
{
    struct SCase
    {
        const char* pszStatus;
        uint64_t lnExpected;
    };
    const SCase aCases[] = {
        {"Name:\tx\nRssAnon:\t    1024 kB\nVmSwap:\t       2 kB\n", (1024 + 2) * 1024},
        {"RssAnon:\t10 kB\n", 10 * 1024},
        {"VmSwap:\t3 kB", 3 * 1024},
        {"RssAnonX:\t10 kB\nRssFile:\t99 kB\n", 0},
        {"RssAnon:\tgarbage\n", 0},
        {"", 0},
    };
    for (const SCase& o : aCases)
        EXPECT_EQ(lnPrivateBytesFromStatus(o.pszStatus), o.lnExpected) << o.pszStatus;
}

TEST(Platform, OSNameAndVersion)
{
    EXPECT_EQ(strOSName(), "Linux");
    QString strVersion = strOSVersion();
    EXPECT_FALSE(strVersion.isEmpty());
    EXPECT_TRUE(strVersion.contains(QRegularExpression("^.+ \\d+\\.\\d+\\.\\d+$")))
        << strVersion.toStdString();

    EXPECT_EQ(strVersionTriple("6.1.0-27-amd64"), "6.1.0");
    EXPECT_EQ(strVersionTriple("5.15"), "5.15.0");
    EXPECT_EQ(strVersionTriple("unknown"), "0.0.0");
}
