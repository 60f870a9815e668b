// A block of a few megabytes freed on a pool thread is served again from that thread's heap:
// the next task that needs as much touches no fresh pages. Counted in page faults, not time.

#include "Concurrency/ThreadPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool bHeapReplaced = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool bHeapReplaced = true;
#else
constexpr bool bHeapReplaced = false;
#endif
#else
constexpr bool bHeapReplaced = false;
#endif

// Keeps the blocks' writes from being optimized away with the blocks.
char* volatile g_pHeapReuseSink = nullptr;

long nThreadFaults()
{
    rusage o{};
    getrusage(RUSAGE_THREAD, &o);
    return o.ru_minflt;
}

void TouchFreshBlock(size_t nBytes)
{
    std::unique_ptr<char[]> p(new char[nBytes]);
    std::memset(p.get(), 1, nBytes);
    g_pHeapReuseSink = p.get();
}

} // namespace

TEST(PoolHeapReuse, ABlockFreedOnAWorkerIsReusedWithoutFreshPages)
{
    if (bHeapReplaced)
        GTEST_SKIP() << "the sanitizer's own heap holds freed blocks back on purpose";
    constexpr size_t nBytes = size_t(4) << 20; // 1024 pages of 4 KiB
    YThreadPool* poPool = YThreadPool::poGlobal();
    long anFaults[3] = {-1, -1, -1};
    poPool->AddWork(
        [&]
        {
            TouchFreshBlock(nBytes); // the worker's heap grows once
            for (long& n : anFaults)
            {
                const long nBefore = nThreadFaults();
                TouchFreshBlock(nBytes);
                n = nThreadFaults() - nBefore;
            }
        });
    poPool->WaitForWork(false);
    for (long n : anFaults)
    {
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 64) << "a reused 4 MiB block faulted pages afresh";
    }
}

// The same across a pause in which the pool fell asleep: the next task goes to the worker
// that ran the last one, and its block comes from that worker's heap, not fresh pages.
TEST(PoolHeapReuse, ABlockFreedBeforeAPauseIsReusedByTheNextTask)
{
    if (bHeapReplaced)
        GTEST_SKIP() << "the sanitizer's own heap holds freed blocks back on purpose";
    constexpr size_t nBytes = size_t(4) << 20;
    YThreadPool* poPool = YThreadPool::poGlobal();
    std::vector<long> anFaults;
    for (int i = 0; i < 8; ++i)
    {
        // Longer than the workers' idle spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        poPool->AddWork(
            [&]
            {
                const long nBefore = nThreadFaults();
                TouchFreshBlock(nBytes);
                anFaults.push_back(nThreadFaults() - nBefore);
            });
        poPool->WaitForWork(false);
    }
    // The first task may meet a worker whose heap never held such a block; a loaded
    // machine may let another worker take a task now and then.
    int nFresh = 0;
    for (size_t i = 1; i < anFaults.size(); ++i)
        nFresh += anFaults[i] >= 64;
    EXPECT_LE(nFresh, 3) << "tasks after a pause faulted their blocks in afresh";
}
