#pragma once

// A parallel loop over numbered items on a thread pool. The calling thread and at most one
// queued task per worker take items from a shared counter until none is left, so a loop of
// thousands of small items costs a handful of queued tasks, no allocation per item and one
// wait; threads that finish early take more items instead of idling behind a long one.
// The calling thread takes part, so it is one of the loop's threads rather than a sleeper
// that every finished task wakes, and the loop ends even while every worker is busy with
// other work.

#include "Concurrency/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

// Calls fnItem(i) once for every i in [0, nItems) on the pool's workers and the calling
// thread, and returns when every call is done. On a pool worker every item runs inline, in
// order. Otherwise items run in any order and on any thread, and must not wait for one
// another. The first exception thrown by an item is rethrown here once no item runs any
// more; items not yet started are then skipped. Queued tasks that find no item left end
// at once; the loop does not wait for them, nor for other tasks of the caller's group.
template <class F> void YForEachItem(YThreadPool& oPool, uint32_t nItems, F&& fnItem)
{
    if (nItems == 0)
        return;
    if (nItems == 1 || YThreadPool::bOnWorker())
    {
        for (uint32_t i = 0; i < nItems; ++i)
            fnItem(i);
        return;
    }
    // Shared with the queued tasks, which may start after the loop has returned; they
    // then find no item left and never touch fnItem.
    struct SLoop
    {
        std::atomic<uint32_t> nNext{0};
        std::atomic<uint32_t> nDone{0};
        uint32_t nItems = 0;
        std::remove_reference_t<F>* pfnItem = nullptr;
        std::mutex oErrorLock;
        std::exception_ptr poError;

        void Drain()
        {
            for (uint32_t i; (i = nNext.fetch_add(1, std::memory_order_relaxed)) < nItems;)
            {
                try
                {
                    (*pfnItem)(i);
                }
                catch (...)
                {
                    {
                        std::lock_guard oGuard(oErrorLock);
                        if (!poError)
                            poError = std::current_exception();
                    }
                    // Hand out no further item; the skipped ones count as done.
                    const uint32_t nTaken = nNext.exchange(nItems, std::memory_order_relaxed);
                    if (nTaken < nItems)
                        Finish(nItems - nTaken);
                }
                Finish(1);
            }
        }
        void Finish(uint32_t nCount)
        {
            if (nDone.fetch_add(nCount, std::memory_order_acq_rel) + nCount == nItems)
                nDone.notify_all();
        }
    };
    auto poLoop = std::make_shared<SLoop>();
    poLoop->nItems = nItems;
    poLoop->pfnItem = &fnItem;
    const int iGroup = YThreadPool::iCurrentGroup();
    const uint32_t nHelpers = std::min(oPool.nThreadCount(), nItems - 1);
    std::vector<YThreadPool::STask> aoHelpers;
    aoHelpers.reserve(nHelpers);
    for (uint32_t k = 0; k < nHelpers; ++k)
        aoHelpers.push_back(
            YThreadPool::STask{std::make_unique<std::function<void()>>([poLoop] { poLoop->Drain(); }), iGroup});
    oPool.PushEach(aoHelpers);
    poLoop->Drain();
    // The last items are usually under way on other threads and end soon.
    oPool.bSpinWhile([&] { return poLoop->nDone.load(std::memory_order_acquire) < nItems; });
    for (uint32_t n; (n = poLoop->nDone.load(std::memory_order_acquire)) < nItems;)
        poLoop->nDone.wait(n, std::memory_order_acquire);
    if (poLoop->poError)
        std::rethrow_exception(poLoop->poError);
}
