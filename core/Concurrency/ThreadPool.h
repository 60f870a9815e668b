#pragma once

// The process's pool of worker threads. Every task belongs to the group of the thread that
// queued it, so a submitter waits only for its own tasks. Code already running on a worker
// runs further work inline: nested parallel code never waits for the pool it occupies.

#include "Concurrency/Spin.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class YThreadPool
{
public:
    // Thread index of the main thread once it has been marked; other threads outside the
    // pool carry nThreadIndexNone, workers their position 0..n-1.
    static constexpr unsigned nMainThreadMark = 0xFFFFFFFEu;
    static constexpr unsigned nThreadIndexNone = 0xFFFFFFFFu;

    struct STask
    {
        std::unique_ptr<std::function<void()>> poFunction;
        int iGroup = 0; // OS thread id of the submitter
    };

    // The process pool: created on first use with the application environment's thread
    // count (chosen and stored there when it is 0), never replaced.
    static YThreadPool* poGlobal();

    explicit YThreadPool(int iCount);
    ~YThreadPool();
    YThreadPool(const YThreadPool&) = delete;
    YThreadPool& operator=(const YThreadPool&) = delete;

    // At least 2 workers. Shrinking detaches the surplus workers, which end after their
    // current task.
    void SetThreadCount(unsigned nCount);
    unsigned nThreadCount() const;

    static void MarkMainThread();
    static unsigned iCurrentThreadIndex();
    static bool bOnWorker() { return iCurrentThreadIndex() < nMainThreadMark; }

    // On a worker runs the work at once; elsewhere queues it in the caller's group.
    // Work that can fail (a brick task meeting std::bad_alloc) catches its own failure and
    // marks its operation as failed; an exception that still escapes a task is reported
    // with YSetError and the task counts as finished, so that no waiter hangs.
    template <class F, class... A> void AddWork(F&& fnWork, A&&... aArgs)
    {
        auto fnBound = std::bind(std::forward<F>(fnWork), std::forward<A>(aArgs)...);
        if (bOnWorker())
        {
            fnBound();
            return;
        }
        Push(STask{std::make_unique<std::function<void()>>(std::move(fnBound)), iCurrentGroup()});
    }

    // Splits [iStart, iStart + iCount) into one chunk per worker and calls
    // fnWork(aArgs..., chunk start, chunk length, chunk number) for each.
    template <class F, class... A> void AddWorkBatch(int iStart, int iCount, F&& fnWork, A&&... aArgs)
    {
        auto fnChunk = [fnWork = std::forward<F>(fnWork),
                        ... aArgs = std::forward<A>(aArgs)](int iChunkStart, int iLength, int iChunk) mutable
        { std::invoke(fnWork, aArgs..., iChunkStart, iLength, iChunk); };
        ForEachChunk(iStart, iCount, nThreadCount(),
                     [&](int iChunkStart, int iLength, int iChunk)
                     {
                         if (bOnWorker())
                             fnChunk(iChunkStart, iLength, iChunk);
                         else
                             Push(STask{std::make_unique<std::function<void()>>(
                                            [fnChunk, iChunkStart, iLength, iChunk]() mutable
                                            { fnChunk(iChunkStart, iLength, iChunk); }),
                                        iCurrentGroup()});
                     });
    }

    // Like AddWork, but a submitter outside the pool first waits until its group has fewer
    // tasks pending than there are workers.
    template <class F, class... A> void AddSynchronousWork(F&& fnWork, A&&... aArgs)
    {
        if (!bOnWorker())
            WaitForGroupBelow(nThreadCount(), iCurrentGroup());
        AddWork(std::forward<F>(fnWork), std::forward<A>(aArgs)...);
    }

    // The chunks of a batch: count below the worker count gives one chunk of everything,
    // otherwise n-1 chunks of count / n and a last chunk with the rest.
    static void ForEachChunk(int iStart, int iCount, unsigned nWorkers,
                             const std::function<void(int, int, int)>& fnChunk);

    void Push(STask oTask);
    // Queues every task under one hold of the queue and wakes sleeping workers once.
    void PushEach(std::vector<STask>& aoTasks);

    // Whether idle threads spin a moment before they sleep: only when the process has a
    // core for every worker and the submitter, so that a spinner never takes the core of
    // the thread it waits for.
    bool bSpinsWhenIdle() const { return m_bSpin.load(std::memory_order_relaxed); }

    // Spins while fnBusy() holds, for at most the idle spin time; returns whether fnBusy()
    // ended. Waking a sleeping thread costs tens of microseconds, and hundreds on a virtual
    // machine whose idle cores the host has parked; the steps of a parallel operation, and
    // the operations of a chain, follow one another more closely than that. The spin yields
    // its core once it has lasted a moment, so other threads lose little to it.
    template <class P> bool bSpinWhile(P&& fnBusy) const
    {
        return bSpinsWhenIdle() ? YSpin::bWhile(fnBusy, nIdleSpin) : !fnBusy();
    }

    // Returns at once on a worker. Otherwise waits for every pending task (bAll) or for
    // the caller's own group.
    void WaitForWork(bool bAll);
    void WaitForGroupBelow(unsigned nLimit, int iGroup);

    // The group of tasks queued by the calling thread.
    static int iCurrentGroup();

    // Tasks queued or running and not yet finished.
    unsigned nPending() const;
    unsigned nGroupPending(int iGroup) const;

private:
    static constexpr std::chrono::milliseconds nIdleSpin{10};

    void WorkerMain(unsigned nIndex, std::shared_ptr<std::atomic<bool>> pbStop);
    // Queues the tasks (moved from) under one hold of the queue lock.
    void Enqueue(STask* aoTasks, size_t nCount);
    bool bTryPopTask(STask& oTask);
    // Wakes up to nCount sleeping workers.
    void WakeSleepers(unsigned nCount);
    void RunTask(STask& oTask);

    std::vector<std::thread> m_aWorkers;
    std::vector<std::shared_ptr<std::atomic<bool>>> m_aStopFlags;
    std::mutex m_oWorkersLock; // guards the two lists above
    std::atomic<bool> m_bStop{false};
    std::atomic<unsigned> m_nWorkerCount{0};
    std::atomic<bool> m_bSpin{false};
    // Workers let go by shrinking still use the pool until they end; the destructor waits
    // for them (guarded by m_oQueueLock, signalled on m_oDoneCondition).
    unsigned m_nDetachedRunning = 0;

    // A sleeping worker waits on a condition of its own, so that a push can wake the one
    // that went to sleep last: that worker's heap still holds the memory its last task
    // freed, and its caches the data. Waking the longest sleeper instead, as one shared
    // condition does, sends work that follows a pause to the coldest worker every time,
    // where it faults in fresh pages.
    struct SSleeper
    {
        std::condition_variable oWake;
        bool bWoken = false; // guarded by m_oIdleLock
    };
    // Wakes every sleeping worker, for a stop or a shrink; the caller holds m_oIdleLock.
    void WakeEverySleeper();

    // A push takes this mutex before it wakes a worker, so the test for a task and the
    // sleep of a worker cannot miss it.
    std::mutex m_oIdleLock;
    // The sleeping workers, guarded by m_oIdleLock: the last one went to sleep last.
    std::vector<std::shared_ptr<SSleeper>> m_apSleepers;

    // Guards the task list, the pending count and the group map. Innermost: nothing is
    // called out while it is held.
    mutable std::mutex m_oQueueLock;
    std::condition_variable m_oDoneCondition;
    std::deque<STask> m_aTasks;
    // The length of m_aTasks, for spinning workers to watch without the lock.
    std::atomic<unsigned> m_nQueued{0};
    unsigned m_nPending = 0;
    std::map<int, unsigned> m_aGroupCounts;
};
