#include "Platform/HeapReuse.h"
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

// Population maps every whole page of the range, those not yet mapped zeroed, and leaves
// those mapped already with what they hold, in runs of either kind and across more than one
// window of its look at the mapping.
TEST(Platform, PopulatePagesMapsEveryWholePageAndKeepsWhatMappedOnesHold)
{
    constexpr size_t nPage = 4096, nPages = 4096 + 96;
    void* const pMapping =
        mmap(nullptr, nPages * nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pMapping, MAP_FAILED);
    unsigned char* const pb = static_cast<unsigned char*>(pMapping);
#ifdef MADV_POPULATE_WRITE
    if (madvise(pb + (nPages - 1) * nPage, nPage, MADV_POPULATE_WRITE) != 0)
    {
        munmap(pMapping, nPages * nPage);
        GTEST_SKIP() << "the system cannot populate pages";
    }
#else
    munmap(pMapping, nPages * nPage);
    GTEST_SKIP() << "the system cannot populate pages";
#endif
    // Written before: every fifth page from the second on, and a run across the window border.
    std::vector<bool> abWritten(nPages, false);
    for (size_t i = 1; i < nPages - 1; ++i)
        abWritten[i] = i % 5 == 1 || (i >= 4090 && i < 4100);
    for (size_t i = 0; i < nPages; ++i)
        if (abWritten[i])
            std::memset(pb + i * nPage, int(i % 251) + 1, nPage);
    // From within page 0 to the end: page 0 is not whole.
    PopulatePages(pb + 100, nPages * nPage - 100);
    std::vector<unsigned char> abMapped(nPages);
    ASSERT_EQ(mincore(pMapping, nPages * nPage, abMapped.data()), 0);
    size_t nWrong = 0;
    for (size_t i = 1; i < nPages; ++i)
    {
        const unsigned char nExpected = abWritten[i] ? (unsigned char)(i % 251 + 1) : 0;
        nWrong +=
            (abMapped[i] & 1) == 0 || pb[i * nPage] != nExpected || pb[i * nPage + nPage - 1] != nExpected;
    }
    EXPECT_EQ(nWrong, 0u);
    munmap(pMapping, nPages * nPage);
}
