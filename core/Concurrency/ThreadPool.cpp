#include "Concurrency/ThreadPool.h"

#include "Concurrency/BriefLock.h"

#include "Platform/HeapReuse.h"
#include "Platform/Process.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Error.h"

#include <QString>
#include <QThread>

#include <exception>

#include <unistd.h>

namespace
{

thread_local unsigned t_nThreadIndex = YThreadPool::nThreadIndexNone;

} // namespace

YThreadPool* YThreadPool::poGlobal()
{
    static YThreadPool* s_poPool = []
    {
        Kv::Platform::KeepFreedBlocksForReuse();
        int iCount = YAppEnvironment::oGlobal().iThreadCount();
        if (iCount == 0)
        {
            const int iIdeal = QThread::idealThreadCount();
            iCount = iIdeal > 2 ? iIdeal - 1 : 1;
            YAppEnvironment::oGlobal().SetThreadCount(iCount);
        }
        // Destroyed at exit only by the process that started its workers: a child of
        // fork() that exits has none of them, and its copies of their locks and wait
        // states would leave the destructor waiting for ever.
        static YThreadPool* s_poOwned = new YThreadPool(iCount);
        static const struct SOwner
        {
            pid_t nProcess = getpid();
            ~SOwner()
            {
                if (getpid() == nProcess)
                    delete s_poOwned;
            }
        } s_oOwner;
        return s_poOwned;
    }();
    return s_poPool;
}

YThreadPool::YThreadPool(int iCount)
{
    SetThreadCount(iCount <= 0 ? 1u : unsigned(iCount));
}

YThreadPool::~YThreadPool()
{
    m_bStop = true;
    {
        std::lock_guard oIdle(m_oIdleLock);
        WakeEverySleeper();
    }
    std::vector<std::thread> aWorkers;
    {
        std::lock_guard oWorkers(m_oWorkersLock);
        aWorkers.swap(m_aWorkers);
    }
    for (std::thread& oWorker : aWorkers)
        if (oWorker.joinable())
            oWorker.join();
    std::unique_lock oQueue(m_oQueueLock);
    m_oDoneCondition.wait(oQueue, [this] { return m_nDetachedRunning == 0; });
}

void YThreadPool::SetThreadCount(unsigned nCount)
{
    if (nCount < 2)
        nCount = 2;
    std::lock_guard oWorkers(m_oWorkersLock);
    if (m_bStop || m_aWorkers.size() == nCount)
        return;
    if (m_aWorkers.size() < nCount)
    {
        for (unsigned n = unsigned(m_aWorkers.size()); n < nCount; ++n)
        {
            auto pbStop = std::make_shared<std::atomic<bool>>(false);
            m_aStopFlags.push_back(pbStop);
            m_aWorkers.emplace_back(&YThreadPool::WorkerMain, this, n, pbStop);
        }
    }
    else
    {
        for (size_t n = m_aWorkers.size(); n-- > nCount;)
        {
            {
                std::lock_guard oQueue(m_oQueueLock);
                ++m_nDetachedRunning;
            }
            *m_aStopFlags[n] = true;
            m_aWorkers[n].detach();
        }
        {
            std::lock_guard oIdle(m_oIdleLock);
            WakeEverySleeper();
        }
        m_aWorkers.resize(nCount);
        m_aStopFlags.resize(nCount);
    }
    m_nWorkerCount = nCount;
    m_bSpin = Kv::Platform::nUsableCores() > nCount;
}

unsigned YThreadPool::nThreadCount() const
{
    return m_nWorkerCount;
}

void YThreadPool::MarkMainThread()
{
    t_nThreadIndex = nMainThreadMark;
}

unsigned YThreadPool::iCurrentThreadIndex()
{
    return t_nThreadIndex;
}

int YThreadPool::iCurrentGroup()
{
    thread_local const int t_iGroup = int(Kv::Platform::nCurrentThreadId());
    return t_iGroup;
}

void YThreadPool::ForEachChunk(int iStart, int iCount, unsigned nWorkers,
                               const std::function<void(int, int, int)>& fnChunk)
{
    if (iCount <= 0 || nWorkers == 0)
        return;
    const int n = int(nWorkers);
    const int iChunk = iCount / n;
    int iRemaining = iCount;
    for (int k = 0; k < n; ++k)
    {
        const bool bTakesRest = iChunk == 0 || k == n - 1;
        const int iLength = bTakesRest ? iRemaining : iChunk;
        fnChunk(iStart, iLength, k);
        if (bTakesRest)
            break;
        iStart += iLength;
        iRemaining -= iLength;
    }
}

void YThreadPool::Enqueue(STask* aoTasks, size_t nCount)
{
    TYBriefLockGuard oQueue(m_oQueueLock);
    // Work from the user interface thread goes first.
    const bool bFront = t_nThreadIndex == nMainThreadMark;
    for (size_t i = 0; i < nCount; ++i)
    {
        ++m_aGroupCounts[aoTasks[i].iGroup];
        if (bFront)
            m_aTasks.push_front(std::move(aoTasks[i]));
        else
            m_aTasks.push_back(std::move(aoTasks[i]));
    }
    m_nPending += unsigned(nCount);
    m_nQueued.store(unsigned(m_aTasks.size()), std::memory_order_relaxed);
}

void YThreadPool::Push(STask oTask)
{
    Enqueue(&oTask, 1);
    WakeSleepers(1);
}

void YThreadPool::PushEach(std::vector<STask>& aoTasks)
{
    if (aoTasks.empty())
        return;
    Enqueue(aoTasks.data(), aoTasks.size());
    aoTasks.clear();
    // One worker is woken here and passes the wake on (see WorkerMain): waking a thread
    // costs its waker a system call that, on a virtual machine, can take longer than a
    // task, and the submitter should start on its own share first.
    WakeSleepers(1);
}

void YThreadPool::WakeSleepers(unsigned nCount)
{
    // Callers wake one or two.
    constexpr unsigned nMost = 2;
    std::shared_ptr<SSleeper> apWoken[nMost];
    unsigned nWoken = 0;
    {
        // Taking the lock orders this after any worker's look at the queue: a worker that
        // found it empty is on the list and waiting by now.
        TYBriefLockGuard oIdle(m_oIdleLock);
        while (nWoken < std::min(nCount, nMost) && !m_apSleepers.empty())
        {
            apWoken[nWoken] = std::move(m_apSleepers.back());
            m_apSleepers.pop_back();
            apWoken[nWoken++]->bWoken = true;
        }
    }
    // Outside the lock, so that the woken worker does not block on it at once; the shared
    // pointer keeps its condition alive even if the worker has ended meanwhile.
    for (unsigned n = 0; n < nWoken; ++n)
        apWoken[n]->oWake.notify_one();
}

void YThreadPool::WakeEverySleeper()
{
    for (const std::shared_ptr<SSleeper>& poSleeper : m_apSleepers)
    {
        poSleeper->bWoken = true;
        poSleeper->oWake.notify_one();
    }
    m_apSleepers.clear();
}

void YThreadPool::WaitForWork(bool bAll)
{
    if (bOnWorker())
        return;
    std::unique_lock oQueue(m_oQueueLock);
    if (bAll)
    {
        m_oDoneCondition.wait(oQueue, [this] { return m_nPending == 0; });
        return;
    }
    unsigned& nGroup = m_aGroupCounts[iCurrentGroup()];
    m_oDoneCondition.wait(oQueue, [&nGroup] { return nGroup == 0; });
}

void YThreadPool::WaitForGroupBelow(unsigned nLimit, int iGroup)
{
    std::unique_lock oQueue(m_oQueueLock);
    unsigned& nGroup = m_aGroupCounts[iGroup];
    m_oDoneCondition.wait(oQueue, [&] { return nGroup < nLimit; });
}

unsigned YThreadPool::nPending() const
{
    std::lock_guard oQueue(m_oQueueLock);
    return m_nPending;
}

unsigned YThreadPool::nGroupPending(int iGroup) const
{
    std::lock_guard oQueue(m_oQueueLock);
    auto it = m_aGroupCounts.find(iGroup);
    return it == m_aGroupCounts.end() ? 0 : it->second;
}

bool YThreadPool::bTryPopTask(STask& oTask)
{
    TYBriefLockGuard oQueue(m_oQueueLock);
    if (m_aTasks.empty())
        return false;
    oTask = std::move(m_aTasks.front());
    m_aTasks.pop_front();
    m_nQueued.store(unsigned(m_aTasks.size()), std::memory_order_relaxed);
    return true;
}

void YThreadPool::RunTask(STask& oTask)
{
    // Work that can fail catches its own failure and marks its operation as failed; this
    // is the last resort that keeps an escaped exception from ending the process and the
    // group's waiters from waiting forever.
    try
    {
        (*oTask.poFunction)();
    }
    catch (const std::exception& oError)
    {
        YSetError(
            QStringLiteral("A task of the thread pool failed: %1").arg(QString::fromUtf8(oError.what())));
    }
    catch (...)
    {
        YSetError(QStringLiteral("A task of the thread pool failed with an unknown exception"));
    }
    // The function (and whatever it captured) goes before its group is told: a waiter
    // that wakes may free what the captures refer to.
    oTask.poFunction.reset();
    {
        TYBriefLockGuard oQueue(m_oQueueLock);
        --m_nPending;
        --m_aGroupCounts[oTask.iGroup];
        m_oDoneCondition.notify_all();
    }
}

void YThreadPool::WorkerMain(unsigned nIndex, std::shared_ptr<std::atomic<bool>> pbStop)
{
    t_nThreadIndex = nIndex;
    const auto poSelf = std::make_shared<SSleeper>();
    STask oTask;
    bool bHasTask = bTryPopTask(oTask);
    for (;;)
    {
        while (bHasTask)
        {
            RunTask(oTask);
            if (*pbStop)
                break;
            bHasTask = bTryPopTask(oTask);
        }
        if (*pbStop)
            break;
        bSpinWhile([&] { return m_nQueued.load(std::memory_order_relaxed) == 0 && !m_bStop && !*pbStop; });
        if (m_nQueued.load(std::memory_order_relaxed) != 0 && bTryPopTask(oTask))
        {
            bHasTask = true;
            continue;
        }
        {
            std::unique_lock oIdle(m_oIdleLock);
            while (!m_bStop && !*pbStop)
            {
                if (bTryPopTask(oTask))
                {
                    bHasTask = true;
                    break;
                }
                poSelf->bWoken = false;
                m_apSleepers.push_back(poSelf);
                poSelf->oWake.wait(oIdle, [&] { return poSelf->bWoken; });
            }
        }
        if (!bHasTask)
            break;
        // Woken for queued work: wake two more while tasks wait, so that a batch reaches
        // every sleeping worker in a few rounds rather than one at a time.
        if (m_nQueued.load(std::memory_order_relaxed) != 0)
            WakeSleepers(2);
    }
    if (*pbStop)
    {
        // Let go by a shrink: tell a destructor that may be waiting that this worker no
        // longer touches the pool. Notifying under the lock keeps the pool alive until
        // this thread has let go of it.
        std::lock_guard oQueue(m_oQueueLock);
        --m_nDetachedRunning;
        m_oDoneCondition.notify_all();
    }
}
