/*
 * Exercises YThreadPool and YForEachItem with GoogleTest: how work is split into chunks, how many
 * workers a pool keeps, who waits for whom, in what order tasks run, and what happens to
 * exceptions. Tests pin workers down with CGate, which lets a test wait until tasks really occupy
 * workers before it checks anything, and RunWithDeadline turns a hang into a failed run. Tasks
 * capture locals of the test by reference, so results are read after WaitForWork or a similar
 * wait. WaitForWork(false) covers the work submitted by the calling thread, WaitForWork(true) that
 * of other submitters too, so which thread submits and which waits matters throughout.
 */
#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Error.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

namespace
{

// A gate that tasks wait at until the test opens it.
class CGate
{
public:
    void Wait()
    {
        std::unique_lock o(m_oLock);
        ++m_nWaiting;
        // The condition serves two kinds of waiters, tasks in Wait and tests in WaitForWaiters, so
        // arrivals are announced with notify_all; notify_one could pick another task and leave the
        // test asleep.
        m_oCondition.notify_all();
        // The predicate also covers a gate that was opened earlier: a late task passes straight
        // through.
        m_oCondition.wait(o, [this] { return m_bOpen; });
    }
    void Open()
    {
        std::lock_guard o(m_oLock);
        // Nothing closes the gate again, so each gate serves one blocking phase.
        m_bOpen = true;
        m_oCondition.notify_all();
    }
    // Returns once at least n calls of Wait have begun. Tests use it to know that n workers are
    // occupied, which a sleep could not guarantee.
    void WaitForWaiters(int n)
    {
        std::unique_lock o(m_oLock);
        m_oCondition.wait(o, [&] { return m_nWaiting >= n; });
    }

private:
    std::mutex m_oLock;
    std::condition_variable m_oCondition;
    bool m_bOpen = false;
    // Counts arrivals and never falls, not even after Open, so it is not the number of tasks
    // blocked right now.
    int m_nWaiting = 0;
};

// Runs fn on a thread of its own and fails (instead of hanging the suite) when it does not
// end in time.
void RunWithDeadline(const std::function<void()>& fn, std::chrono::seconds oDeadline, const char* pszWhat)
{
    std::packaged_task<void()> oTask(fn);
    std::future<void> oDone = oTask.get_future();
    // fn runs on a fresh thread, so work it adds belongs to that thread's group. A matching
    // WaitForWork(false) has to be called inside fn, not by the test after the return.
    std::thread oThread(std::move(oTask));
    if (oDone.wait_for(oDeadline) != std::future_status::ready)
    {
        std::fprintf(stderr, "%s did not end in time (lost wake-up or deadlock)\n", pszWhat);
        // Ends the process without running destructors. Returning would destroy a joinable
        // std::thread, which calls std::terminate, and the stuck thread still uses the test's
        // locals.
        std::_Exit(3);
    }
    oThread.join();
}

using TChunk = std::tuple<int, int, int>;

} // namespace

TEST(ThreadPool, ChunkingTable)
{
    struct SCase
    {
        int iStart, iCount;
        unsigned nWorkers;
        std::vector<TChunk> aChunks;
    };
    // Each expected chunk is start, length, chunk number. The length is iCount / nWorkers rounded
    // down and the last chunk takes the remainder: 10 items on 4 workers give 2, 2, 2 and 10 - 6 =
    // 4. With fewer items than workers there is one chunk with everything, as for 6 on 7, and with
    // no items there is no chunk.
    const SCase aCases[] = {
        {10, 10, 4, {{10, 2, 0}, {12, 2, 1}, {14, 2, 2}, {16, 4, 3}}},
        {0, 3, 4, {{0, 3, 0}}},
        {5, 0, 4, {}},
        {0, 8, 4, {{0, 2, 0}, {2, 2, 1}, {4, 2, 2}, {6, 2, 3}}},
        {-3, 4, 4, {{-3, 1, 0}, {-2, 1, 1}, {-1, 1, 2}, {0, 1, 3}}},
        {100, 11, 2, {{100, 5, 0}, {105, 6, 1}}},
        {0, 1, 7, {{0, 1, 0}}},
        {0, 6, 7, {{0, 6, 0}}},
    };
    for (const SCase& o : aCases)
    {
        std::vector<TChunk> aChunks;
        // The chunks are compared unsorted, so this also checks that they are visited in ascending
        // order.
        YThreadPool::ForEachChunk(o.iStart, o.iCount, o.nWorkers,
                                  [&](int s, int n, int k) { aChunks.emplace_back(s, n, k); });
        EXPECT_EQ(aChunks, o.aChunks) << o.iStart << " " << o.iCount << " on " << o.nWorkers;
    }

    // Through a pool: every index once, chunk numbers as the table says, leading arguments
    // passed first.
    YThreadPool oPool(4);
    std::mutex oLock;
    std::vector<TChunk> aSeen;
    std::vector<int> aHits(10, 0);
    // The trailing 10 arrives in the callback as iBase, ahead of the chunk's own three arguments.
    // It maps the indices 10 to 19 onto the slots 0 to 9 of aHits.
    oPool.AddWorkBatch(
        10, 10,
        [&](int iBase, int s, int n, int k)
        {
            std::lock_guard g(oLock);
            aSeen.emplace_back(s, n, k);
            for (int i = s; i < s + n; ++i)
                ++aHits[size_t(i - iBase)];
        },
        10);
    oPool.WaitForWork(false);
    // Workers may finish chunks in any order; tuples sort by start first, which restores the order
    // of the table.
    std::sort(aSeen.begin(), aSeen.end());
    EXPECT_EQ(aSeen, (std::vector<TChunk>{{10, 2, 0}, {12, 2, 1}, {14, 2, 2}, {16, 4, 3}}));
    EXPECT_EQ(aHits, std::vector<int>(10, 1));
}

TEST(ThreadPool, AtLeastTwoWorkers)
{
    // Requests of 0 and 1 are raised to 2, while 2 and 5 are taken as they are. SetThreadCount has
    // to keep the same lower bound when it shrinks a pool.
    for (int iCount : {0, 1, 2, 5})
    {
        YThreadPool oPool(iCount);
        EXPECT_EQ(oPool.nThreadCount(), unsigned(std::max(2, iCount)));
        oPool.SetThreadCount(1);
        EXPECT_EQ(oPool.nThreadCount(), 2u);
        oPool.SetThreadCount(0);
        EXPECT_EQ(oPool.nThreadCount(), 2u);
    }
}

TEST(ThreadPool, GlobalPoolTakesAndStoresThreadCount)
{
    // Has to be read before poGlobal(), which replaces a stored 0 by a count of its own.
    const int iBefore = YAppEnvironment::oGlobal().iThreadCount();
    YThreadPool* poPool = YThreadPool::poGlobal();
    ASSERT_EQ(poPool, YThreadPool::poGlobal());
    const int iIdeal = QThread::idealThreadCount();
    // A stored count other than 0 is kept. Otherwise one thread is left free: an ideal count of 8
    // gives 7, and 2 gives 1. In the latter case the setting stays 1 while the pool still has two
    // workers, hence the max below.
    const int iExpected = iBefore != 0 ? iBefore : (iIdeal > 2 ? iIdeal - 1 : 1);
    EXPECT_EQ(YAppEnvironment::oGlobal().iThreadCount(), iExpected);
    EXPECT_EQ(poPool->nThreadCount(), unsigned(std::max(2, iExpected)));
}

TEST(ThreadPool, GroupsAreIsolatedBetweenSubmitters)
{
    YThreadPool oPool(3);
    CGate oGate;
    std::thread oA([&] { oPool.AddWork([&] { oGate.Wait(); }); });
    // The submitter can end while its task is still blocked, because AddWork does not wait for the
    // task.
    oA.join();
    oGate.WaitForWaiters(1);

    std::atomic<int> nDone{0};
    RunWithDeadline(
        [&]
        {
            for (int i = 0; i < 20; ++i)
                oPool.AddWork([&] { ++nDone; });
            oPool.WaitForWork(false); // only this thread's group
        },
        10s, "waiting for the own group");
    EXPECT_EQ(nDone, 20);
    // The count includes tasks that are already running, not just queued ones.
    EXPECT_EQ(oPool.nPending(), 1u) << "thread A's task is still running";
    oGate.Open();
    // Waits across groups, since the gated task belongs to thread A. The gate must be open by now
    // or this would never return, and the task must have left oGate before the gate is destroyed.
    oPool.WaitForWork(true);
    EXPECT_EQ(oPool.nPending(), 0u);
}

TEST(ThreadPool, NestedWorkRunsInlineWithoutDeadlock)
{
    YThreadPool oPool(2);
    std::atomic<int> nLeaves{0};
    std::atomic<int> nNotInline{0};
    RunWithDeadline(
        [&]
        {
            // More outer tasks than workers, each nesting a batch and single work, and
            // waiting for the pool it occupies.
            for (int iOuter = 0; iOuter < 6; ++iOuter)
                oPool.AddWork(
                    [&]
                    {
                        // A plain bool is enough because nested work is expected to run on this
                        // same thread before AddWork returns. Were it queued instead, both workers
                        // could end up waiting for tasks that no free worker can take.
                        bool bRan = false;
                        oPool.AddWork([&] { bRan = true; });
                        if (!bRan)
                            ++nNotInline;
                        oPool.AddWorkBatch(0, 10,
                                           [&](int, int n, int)
                                           {
                                               for (int i = 0; i < n; ++i)
                                                   ++nLeaves;
                                           });
                        oPool.AddSynchronousWork([&] { ++nLeaves; });
                        // Both kinds of wait must return here although the calling task is itself
                        // still pending; counting itself would make it wait forever.
                        oPool.WaitForWork(false);
                        oPool.WaitForWork(true);
                    });
            oPool.WaitForWork(false);
        },
        10s, "nested work");
    EXPECT_EQ(nNotInline, 0);
    // Each of the 6 outer tasks adds 10 leaves through the batch and 1 through the synchronous
    // call, 66 in total.
    EXPECT_EQ(nLeaves, 6 * 11);
}

TEST(ThreadPool, StressManyTinyTasksWithIdleWorkers)
{
    YThreadPool oPool(3);
    std::atomic<long> nSum{0};
    RunWithDeadline(
        [&]
        {
            for (int iRound = 0; iRound < 3000; ++iRound)
            {
                const int nTasks = 1 + iRound % 4;
                // Rounds submit 1, 2, 3 and 4 tasks in turn. The index is captured by value, as
                // the loop moves on before the task runs.
                for (int i = 0; i < nTasks; ++i)
                    oPool.AddWork([&nSum, i] { nSum += i + 1; });
                // Draining the group in each round makes the workers run out of work thousands of
                // times, which is where a wake-up could get lost.
                oPool.WaitForWork(false);
                // Now and then let every worker fall asleep before the next push.
                if (iRound % 200 == 0)
                    std::this_thread::sleep_for(2ms);
            }
        },
        30s, "stress loop");
    // Four rounds add 1 + 3 + 6 + 10 = 20, and 3000 rounds hold 750 such cycles, so the sum comes
    // to 15000.
    long nExpected = 0;
    for (int iRound = 0; iRound < 3000; ++iRound)
        for (int i = 0; i < 1 + iRound % 4; ++i)
            nExpected += i + 1;
    EXPECT_EQ(nSum, nExpected);
    EXPECT_EQ(oPool.nPending(), 0u);
}

// A batch wakes one sleeping worker and the woken pass the wake on: every task of a batch
// as large as the pool must find a worker of its own, or the tasks below, which wait for
// one another, never end. Rounds alternate between workers asleep and workers still awake.
TEST(ThreadPool, ABatchReachesEverySleepingWorker)
{
    constexpr unsigned nWorkers = 5;
    YThreadPool oPool{int(nWorkers)};
    RunWithDeadline(
        [&]
        {
            for (int iRound = 0; iRound < 40; ++iRound)
            {
                if (iRound % 2 == 0)
                    std::this_thread::sleep_for(20ms);
                std::atomic<unsigned> nArrived{0};
                std::vector<YThreadPool::STask> aoTasks;
                // The tasks are built by hand for PushEach, so each must carry the current group
                // itself; WaitForWork(false) below relies on it to cover them.
                for (unsigned k = 0; k < nWorkers; ++k)
                    aoTasks.push_back(YThreadPool::STask{std::make_unique<std::function<void()>>(
                                                             [&nArrived, nWorkers]
                                                             {
                                                                 ++nArrived;
                                                                 // Holds the worker until all five tasks have
                                                                 // started. With only four workers awake the count
                                                                 // would stay at 4 and the deadline would strike.
                                                                 while (nArrived.load() < nWorkers)
                                                                     std::this_thread::yield();
                                                             }),
                                                         YThreadPool::iCurrentGroup()});
                oPool.PushEach(aoTasks);
                EXPECT_TRUE(aoTasks.empty());
                // nArrived lives for one round and the tasks refer to it, so they must be finished
                // before the round ends.
                oPool.WaitForWork(false);
                EXPECT_EQ(nArrived.load(), nWorkers);
            }
        },
        60s, "batch of sleeping workers");
    EXPECT_EQ(oPool.nPending(), 0u);
}

// Work queued after a pause goes to the worker that went to sleep last, whose heap and
// caches still hold what the previous task used, not to the longest sleeper: with one
// shared condition every such task would land on another worker than the one before.
TEST(ThreadPool, WorkAfterAPauseWakesTheWorkerThatSleptLast)
{
    YThreadPool oPool(4);
    std::vector<unsigned> anWorker;
    RunWithDeadline(
        [&]
        {
            for (int i = 0; i < 10; ++i)
            {
                // Longer than the idle spin: every worker is asleep when the task comes.
                std::this_thread::sleep_for(40ms);
                // No lock is needed: there is one task at a time, and it is waited for before the
                // next is added.
                oPool.AddWork([&anWorker] { anWorker.push_back(YThreadPool::iCurrentThreadIndex()); });
                oPool.WaitForWork(false);
            }
        },
        30s, "single tasks after pauses");
    ASSERT_EQ(anWorker.size(), 10u);
    // A loaded machine may let a woken worker lose a race for the task now and then.
    int nSameAsBefore = 0;
    // Ten tasks form nine neighbouring pairs, of which three may differ. A single stray costs two
    // pairs, as in 0, 0, 1, 0, where both 0-1 and 1-0 differ.
    for (size_t i = 1; i < anWorker.size(); ++i)
        nSameAsBefore += anWorker[i] == anWorker[i - 1];
    EXPECT_GE(nSameAsBefore, 6) << "tasks after a pause wandered between workers";
}

TEST(ThreadPool, MainThreadTasksGoFirst)
{
    YThreadPool oPool(2);
    CGate oHold, oRelease;
    std::mutex oLock;
    std::vector<int> aOrder;
    auto fnRecord = [&](int i)
    {
        std::lock_guard g(oLock);
        aOrder.push_back(i);
    };
    // One worker blocked for the whole test, the other until the queue is filled.
    std::thread(
        [&]
        {
            // Two gates, so that one worker can be released later while the other stays blocked.
            oPool.AddWork([&] { oHold.Wait(); });
            oPool.AddWork([&] { oRelease.Wait(); });
        })
        .join();
    oHold.WaitForWaiters(1);
    oRelease.WaitForWaiters(1);
    std::thread(
        [&]
        {
            oPool.AddWork(fnRecord, 1);
            oPool.AddWork(fnRecord, 2);
        })
        .join();
    std::thread(
        [&]
        {
            // The mark changes the thread index of the calling thread. A short-lived thread takes
            // it, which leaves the test's own thread unmarked, as ThreadIndices expects.
            YThreadPool::MarkMainThread();
            EXPECT_EQ(YThreadPool::iCurrentThreadIndex(), YThreadPool::nMainThreadMark);
            oPool.AddWork(fnRecord, 10);
            oPool.AddWork(fnRecord, 11);
        })
        .join();
    // Frees a single worker, so the four records run one after another and their order shows the
    // order of the queue.
    oRelease.Open();
    // Polls until just the task at oHold is left. WaitForWork(true) would block on that task, and
    // WaitForWork(false) would not cover work that other threads submitted.
    while (oPool.nPending() > 1)
        std::this_thread::sleep_for(1ms);
    oHold.Open();
    oPool.WaitForWork(true);
    // Main-thread tasks before the others, several of them newest first.
    EXPECT_EQ(aOrder, (std::vector<int>{11, 10, 1, 2}));
}

TEST(ThreadPool, ThreadIndices)
{
    EXPECT_EQ(YThreadPool::iCurrentThreadIndex(), YThreadPool::nThreadIndexNone);
    YThreadPool oPool(3);
    std::mutex oLock;
    std::vector<unsigned> aIndices;
    CGate oGate;
    std::thread(
        [&]
        {
            for (int i = 0; i < 3; ++i)
                oPool.AddWork(
                    [&]
                    {
                        {
                            // The lock is released before the gate. Held across it, it would keep
                            // the other tasks from arriving, and WaitForWaiters(3) would never
                            // return.
                            std::lock_guard g(oLock);
                            aIndices.push_back(YThreadPool::iCurrentThreadIndex());
                        }
                        // Keeps each worker busy until three tasks have started, so no worker can
                        // take two of them and report its index twice.
                        oGate.Wait();
                    });
        })
        .join();
    oGate.WaitForWaiters(3);
    oGate.Open();
    oPool.WaitForWork(true);
    std::sort(aIndices.begin(), aIndices.end());
    EXPECT_EQ(aIndices, (std::vector<unsigned>{0, 1, 2}));
}

TEST(ThreadPool, SynchronousWorkWaitsForAFreeSlot)
{
    YThreadPool oPool(2);
    CGate oGate;
    std::atomic<bool> bReturned{false};
    std::thread oSubmitter(
        [&]
        {
            oPool.AddWork([&] { oGate.Wait(); });
            oPool.AddWork([&] { oGate.Wait(); });
            // Both workers are held at the gate, so this call cannot return before one of their
            // tasks ends.
            oPool.AddSynchronousWork([] {});
            bReturned = true;
            oPool.WaitForWork(false);
        });
    oGate.WaitForWaiters(2);
    // Gives the submitter time to get past the synchronous call if it wrongly did not block;
    // without the pause the check could pass too early.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(bReturned) << "two pending tasks on two workers must block the submitter";
    oGate.Open();
    oSubmitter.join();
    EXPECT_TRUE(bReturned);
}

TEST(ThreadPool, ThrowingTaskIsReportedAndWaitersWake)
{
    YThreadPool oPool(2);
    std::atomic<int> nAfter{0};
    RunWithDeadline(
        [&]
        {
            oPool.AddWork([] { throw std::runtime_error("brick exploded"); });
            // An int is not derived from std::exception, so the pool has to catch more than that
            // type.
            oPool.AddWork([] { throw 42; });
            // Returns only if a throwing task is still counted as finished.
            oPool.WaitForWork(false);
            for (int i = 0; i < 10; ++i)
                oPool.AddWork([&] { ++nAfter; });
            oPool.WaitForWork(false);
        },
        10s, "waiting after a throwing task");
    EXPECT_EQ(nAfter, 10);
    EXPECT_EQ(oPool.nPending(), 0u);
    // The error is read on the test's thread although the tasks threw on workers.
    const QString strError = strYLastError(false);
    EXPECT_TRUE(strError.contains("thread pool")) << strError.toStdString();
}

TEST(ThreadPool, DestructionJoinsWorkersAndShrunkWorkers)
{
    std::atomic<int> nFinished{0};
    {
        YThreadPool oPool(4);
        CGate oGate;
        std::thread(
            [&]
            {
                for (int i = 0; i < 4; ++i)
                    oPool.AddWork(
                        [&]
                        {
                            oGate.Wait();
                            // Keeps the tasks running after the gate opens, so that the pool's
                            // destructor is likely to meet unfinished work.
                            std::this_thread::sleep_for(20ms);
                            ++nFinished;
                        });
            })
            .join();
        oGate.WaitForWaiters(4);
        // Must return while all four tasks are still blocked: if it waited for the workers it lets
        // go, Open below would never be reached.
        oPool.SetThreadCount(2); // two running workers are let go
        EXPECT_EQ(oPool.nThreadCount(), 2u);
        oGate.Open();
    }
    EXPECT_EQ(nFinished, 4) << "the pool must outlast every worker that was still running";
}

// The item loop: every item exactly once, whatever the item and worker counts, and done
// when the call returns.
TEST(ThreadPool, ItemLoopRunsEveryItemOnce)
{
    for (unsigned nWorkers : {2u, 5u})
    {
        YThreadPool oPool{int(nWorkers)};
        // The counts lie below, at and just above the worker counts 2 and 5, followed by large
        // ones.
        for (uint32_t nItems : {0u, 1u, 2u, 5u, 6u, 1000u, 100000u})
        {
            // The counters are atomic so that an item wrongly run by two workers at once would
            // still show up as 2.
            std::vector<std::atomic<int>> anRuns(nItems);
            YForEachItem(oPool, nItems, [&](uint32_t i) { anRuns[i].fetch_add(1, std::memory_order_relaxed); });
            int nWrong = 0;
            // Sums up the mismatches so that a failure gives one message instead of up to 100000.
            for (uint32_t i = 0; i < nItems; ++i)
                nWrong += anRuns[i].load() != 1;
            EXPECT_EQ(nWrong, 0) << nWorkers << " workers, " << nItems << " items";
        }
    }
}

// On a worker the loop runs inline and in order; from outside it ends even while every
// worker is held by another submitter's tasks.
TEST(ThreadPool, ItemLoopInlineOnWorkersAndWithBusyWorkers)
{
    YThreadPool oPool(2);
    std::vector<uint32_t> anOrder;
    std::atomic<int> nOtherThreads{0};
    oPool.AddWork(
        [&]
        {
            const auto oThread = std::this_thread::get_id();
            YForEachItem(oPool, 50,
                         [&](uint32_t i)
                         {
                             nOtherThreads += std::this_thread::get_id() != oThread;
                             // Unlocked on purpose of the inline rule: the items run one by one on
                             // the thread that called the loop.
                             anOrder.push_back(i);
                         });
        });
    oPool.WaitForWork(false);
    ASSERT_EQ(anOrder.size(), 50u);
    for (uint32_t i = 0; i < 50; ++i)
        EXPECT_EQ(anOrder[i], i);
    EXPECT_EQ(nOtherThreads, 0);

    CGate oGate;
    std::thread(
        [&]
        {
            for (int i = 0; i < 2; ++i)
                oPool.AddWork([&] { oGate.Wait(); });
        })
        .join();
    oGate.WaitForWaiters(2);
    std::atomic<int> nRun{0};
    // With both workers held, the calling thread has to run the 300 items itself.
    RunWithDeadline([&] { YForEachItem(oPool, 300, [&](uint32_t) { ++nRun; }); }, 10s, "item loop with busy workers");
    EXPECT_EQ(nRun, 300);
    oGate.Open();
    oPool.WaitForWork(true);
}

// An item's exception reaches the caller once nothing runs any more; no item runs twice and
// the pool stays usable.
TEST(ThreadPool, ItemLoopRethrowsTheFirstException)
{
    YThreadPool oPool(3);
    for (int iRound = 0; iRound < 20; ++iRound)
    {
        std::vector<std::atomic<int>> anRuns(2000);
        std::atomic<int> nRunning{0};
        bool bCaught = false;
        try
        {
            YForEachItem(oPool, 2000,
                         [&](uint32_t i)
                         {
                             ++nRunning;
                             anRuns[i].fetch_add(1);
                             // Moves the failing item from 7 in the first round to 1907 in the
                             // last, always within the 2000 items.
                             const bool bThrow = i == uint32_t(100 * iRound + 7);
                             // Lowered before the throw, so the failing item does not count as
                             // running when the handler checks for 0.
                             --nRunning;
                             if (bThrow)
                                 throw std::runtime_error("item failed");
                         });
        }
        catch (const std::runtime_error&)
        {
            bCaught = true;
            EXPECT_EQ(nRunning, 0);
        }
        EXPECT_TRUE(bCaught) << iRound;
        int nTwice = 0;
        // Looks for more than one run rather than for exactly one, because items may be left out
        // after the failure.
        for (auto& n : anRuns)
            nTwice += n.load() > 1;
        EXPECT_EQ(nTwice, 0);
        EXPECT_EQ(anRuns[size_t(100 * iRound + 7)].load(), 1);
    }
    std::atomic<int> nAfter{0};
    YForEachItem(oPool, 64, [&](uint32_t) { ++nAfter; });
    EXPECT_EQ(nAfter, 64);
}
