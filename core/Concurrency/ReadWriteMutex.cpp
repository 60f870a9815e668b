#include "Concurrency/ReadWriteMutex.h"

#include "Concurrency/Spin.h"
#include "Runtime/LogFile.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

int64_t iSteadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<YReadWriteMutex::FClock> s_pfnClock{&iSteadyNowMs};

constexpr int64_t iReportWaitMs = YReadWriteMutex::iReportWaitMs;

// How long a thread that begins to wait keeps trying before it sleeps, and how often a
// sleeping one looks again unbidden (see WaitUntil).
constexpr auto oSpinTime = std::chrono::microseconds(20);
std::atomic<int64_t> s_iRecheckMs{1};

void LogWait(const char* pszKind, const char* pszFile, int iLine, int64_t iWaitMs, int64_t iHoldMs)
{
    const std::string strFile = YReadWriteMutex::strGetFileName(pszFile);
    YLogFile::poGlobal()->Log("Synchro", "%s lock in %s @ %d: Wait time: %d ms, Lock time: %d ms", pszKind,
                              strFile.c_str(), iLine, int(iWaitMs), int(iHoldMs));
}

} // namespace

std::string YReadWriteMutex::strGetFileName(const char* pszPath)
{
    if (!pszPath)
        return {};
    const char* pszName = pszPath;
    for (const char* p = pszPath; *p; ++p)
        if (*p == '/' || *p == '\\')
            pszName = p + 1;
    return std::string(pszName);
}

YReadWriteMutex::FClock YReadWriteMutex::pfnSetClock(FClock pfnClock)
{
    return s_pfnClock.exchange(pfnClock ? pfnClock : &iSteadyNowMs);
}

int64_t YReadWriteMutex::iNowMs()
{
    return s_pfnClock.load()();
}

int64_t YReadWriteMutex::iSetRecheckMs(int64_t iMs)
{
    return s_iRecheckMs.exchange(iMs);
}

namespace
{
// The read depths of the calling thread, per mutex it reads; a mutex leaves the list when
// the thread's last read lock on it ends. Threads hold few read locks at once: the first
// few entries live in a plain array in thread storage (trivial, so no initialisation
// guard), the rest in a vector. The library may be loaded after start-up (by a managed
// host), so the array stays in the default thread-storage model.
struct SReadDepth
{
    const YReadWriteMutex* poMutex;
    int iDepth;
};

constexpr int nInlineDepths = 16;

struct SReadDepths
{
    SReadDepth a[nInlineDepths];
    int n;
};

thread_local SReadDepths t_oDepths;

std::vector<SReadDepth>& aMoreDepths()
{
    thread_local std::vector<SReadDepth> t_a;
    return t_a;
}

int* piFindDepth(const YReadWriteMutex* poMutex)
{
    SReadDepths& o = t_oDepths;
    for (int i = 0; i < o.n; ++i)
        if (o.a[i].poMutex == poMutex)
            return &o.a[i].iDepth;
    if (o.n == nInlineDepths)
        for (SReadDepth& oMore : aMoreDepths())
            if (oMore.poMutex == poMutex)
                return &oMore.iDepth;
    return nullptr;
}

void AddDepth(const YReadWriteMutex* poMutex)
{
    SReadDepths& o = t_oDepths;
    if (o.n < nInlineDepths)
        o.a[o.n++] = {poMutex, 1};
    else
        aMoreDepths().push_back({poMutex, 1});
}

void EraseDepth(const YReadWriteMutex* poMutex)
{
    SReadDepths& o = t_oDepths;
    if (o.n == nInlineDepths)
    {
        std::vector<SReadDepth>& aMore = aMoreDepths();
        for (SReadDepth& oMore : aMore)
            if (oMore.poMutex == poMutex)
            {
                oMore = aMore.back();
                aMore.pop_back();
                return;
            }
    }
    for (int i = 0; i < o.n; ++i)
        if (o.a[i].poMutex == poMutex)
        {
            const bool bWasFull = o.n == nInlineDepths;
            o.a[i] = o.a[--o.n];
            // Keep the array full while entries wait in the vector.
            if (bWasFull && !aMoreDepths().empty())
            {
                o.a[o.n++] = aMoreDepths().back();
                aMoreDepths().pop_back();
            }
            return;
        }
}
} // namespace

// A thread that waits raises its kind's flag (under m_oLock) and then tests the lock; a
// releasing writer stores the state word and then reads the flags. A writer's release is
// a plain store with no fence (a fence would wait for the writer's stores to reach the
// cache): it may read the flags before its store is seen, miss a flag raised just then and
// wake nobody, while that waiter's test still saw the lock held. Such a store reaches the
// cache as soon as the stores before it have (well under a microsecond): the waiter keeps
// trying for a while before it sleeps, and while it sleeps it looks again now and then, so
// that it never depends on that release's wake-up. Every other release reads the raised
// flag and wakes it. fnTry(bRecheck) tries to take the lock; bRecheck when the thread
// looks again unbidden. Returns with m_oLock held, once fnTry succeeded.
template <class FTry>
void YReadWriteMutex::WaitUntil(std::unique_lock<std::mutex>& oGuard, int* pnWaiting, uint32_t nFlag,
                                std::condition_variable& oCondition, FTry&& fnTry)
{
    if ((*pnWaiting)++ == 0)
        m_nWaitFlags.fetch_or(nFlag);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    bool bDone = fnTry(false);
    if (!bDone)
    {
        oGuard.unlock();
        bDone = YSpin::bWhile([&] { return !fnTry(false); }, oSpinTime);
        oGuard.lock();
    }
    if (!bDone && !(bDone = fnTry(false)))
    {
        ++m_nSleeping;
        do
        {
            // A release that woke the thread's kind counts even when the wait ended by
            // its time just then.
            const uint32_t nWakeups = m_nWakeups;
            const int64_t iRecheckMs = s_iRecheckMs.load(std::memory_order_relaxed);
            if (iRecheckMs > 0)
                oCondition.wait_for(oGuard, std::chrono::milliseconds(iRecheckMs));
            else
                oCondition.wait(oGuard);
            bDone = fnTry(m_nWakeups == nWakeups);
        } while (!bDone);
        --m_nSleeping;
    }
    if (--*pnWaiting == 0)
        m_nWaitFlags.fetch_and(~nFlag);
}

bool YReadWriteMutex::bTryEnterRead()
{
    uint64_t nState = m_nState.load(std::memory_order_relaxed);
    while (!(nState & nWriteBit))
        if (m_nState.compare_exchange_weak(nState, nState + 1, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            return true;
    return false;
}

void YReadWriteMutex::ReadLock(CLockSite* poSite)
{
    if (int* piDepth = piFindDepth(this))
    {
        // Already counted among the readers: only the depth grows.
        ++*piDepth;
        return;
    }
    if (!bTryEnterRead())
    {
        if (m_nWriter.load(std::memory_order_relaxed) == nThisThread())
            // The writer reads its own object.
            m_nState.fetch_add(1, std::memory_order_acquire);
        else
        {
            // Waiting writers do not hold new readers back: a thread that reads may be deep in
            // recursive reads that another of its own locks depends on.
            // Entering is one step with the test of the write bit: a writer may take the
            // lock without m_oLock between a test and an increment.
            std::unique_lock oGuard(m_oLock);
            if (!bTryEnterRead())
            {
                poSite->BeginWait();
                // Asleep, a reader enters when a release wakes it; looking again unbidden,
                // only when no writer waits (who would have been woken first).
                WaitUntil(oGuard, &m_nBlockedReaders, nReaderWaits, m_oReaderCondition,
                          [&](bool bRecheck)
                          { return (!bRecheck || m_nWaitingWriters == 0) && bTryEnterRead(); });
                oGuard.unlock();
                poSite->EndWait();
            }
        }
    }
    AddDepth(this);
}

void YReadWriteMutex::ReadUnlock()
{
    int* piDepth = piFindDepth(this);
    // An unlock without a matching lock must not drive the counts negative.
    if (!piDepth)
        return;
    if (--*piDepth > 0)
        return;
    EraseDepth(this);
    // A locked instruction, ordered before the load of the flags as a waiting writer's
    // fence orders its flag before its test of the state word.
    const uint64_t nState = m_nState.fetch_sub(1) - 1;
    if ((nState & nReadersMask) == 0 && !(nState & nWriteBit) && (m_nWaitFlags.load() & nWriterWaits))
    {
        // Notifying under the lock: a writer between its test and its wait holds it.
        std::lock_guard oGuard(m_oLock);
        m_oWriterCondition.notify_one();
    }
}

void YReadWriteMutex::WriteLock(CLockSite* poSite)
{
    const uintptr_t nThread = nThisThread();
    if ((m_nState.load(std::memory_order_relaxed) & nWriteBit) &&
        m_nWriter.load(std::memory_order_relaxed) == nThread)
    {
        ++m_iWriteDepth;
        return;
    }
    const int* piDepth = piFindDepth(this);
    const bool bUpgrade = piDepth && *piDepth > 0;
    // Nobody reads or writes: the lock is taken without the inner mutex.
    if (!bUpgrade && bTryTakeFreeWrite())
        return;
    std::unique_lock oGuard(m_oLock);
    // An upgrading reader does not wait for its own read lock.
    if (bUpgrade)
        m_nState.fetch_sub(1, std::memory_order_relaxed);
    if (!bTryTakeWrite())
    {
        poSite->BeginWait();
        WaitUntil(oGuard, &m_nWaitingWriters, nWriterWaits, m_oWriterCondition,
                  [&](bool) { return bTryTakeWrite(); });
        m_nWriter.store(nThread, std::memory_order_relaxed);
        m_iWriteDepth = 1;
        if (bUpgrade)
            m_nState.fetch_add(1, std::memory_order_relaxed);
        oGuard.unlock();
        poSite->EndWait();
        return;
    }
    m_nWriter.store(nThread, std::memory_order_relaxed);
    m_iWriteDepth = 1;
    // Its own read lock counts again.
    if (bUpgrade)
        m_nState.fetch_add(1, std::memory_order_relaxed);
}

void YReadWriteMutex::WakeWaiters()
{
    std::unique_lock oGuard(m_oLock);
    const bool bWriterWaits = m_nWaitingWriters > 0;
    // A waiting writer gets the lock first; but while the releasing thread still reads
    // (an upgrade, or a read taken inside the write) that writer cannot enter, and readers
    // blocked by the write may enter now: waking only the writer would leave them asleep
    // although nobody writes.
    const bool bReadersMayEnter =
        m_nBlockedReaders > 0 && (!bWriterWaits || (m_nState.load() & nReadersMask) > 0);
    if (bReadersMayEnter)
        ++m_nWakeups;
    oGuard.unlock();
    if (bWriterWaits)
        m_oWriterCondition.notify_one();
    if (bReadersMayEnter)
        m_oReaderCondition.notify_all();
}

bool YReadWriteMutex::bWrittenByThisThread() const
{
    return (m_nState.load(std::memory_order_relaxed) & nWriteBit) &&
           m_nWriter.load(std::memory_order_relaxed) == nThisThread();
}

int YReadWriteMutex::nWaitingThreads() const
{
    std::lock_guard oGuard(m_oLock);
    return m_nSleeping;
}

void YReadWriteMutex::CReadLock::lock()
{
    m_iWaitMs = 0;
    m_poMutex->ReadLock(this);
}

void YReadWriteMutex::CReadLock::unlock()
{
    if (m_iWaitMs > iReportWaitMs)
    {
        m_iHoldMs = iNowMs() - m_iStartMs;
        m_poMutex->ReadUnlock();
        LogWait("Read", m_pszFile, m_iLine, m_iWaitMs, m_iHoldMs);
        return;
    }
    m_poMutex->ReadUnlock();
}

void YReadWriteMutex::CWriteLock::UnlockAndReport()
{
    m_iHoldMs = iNowMs() - m_iStartMs;
    m_poMutex->WriteUnlock();
    LogWait("Write", m_pszFile, m_iLine, m_iWaitMs, m_iHoldMs);
}
