// A block of a few megabytes freed on a pool thread is served again from that thread's heap:
// the next task that needs as much touches no fresh pages. Counted in page faults, not time.

#include "Concurrency/ThreadPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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
