#include "Concurrency/ReadWriteMutex.h"

#include "Platform/Process.h"
#include "Runtime/LogFile.h"

#include <atomic>
#include <chrono>
#include <vector>

namespace
{

int64_t iSteadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<YReadWriteMutex::FClock> s_pfnClock{&iSteadyNowMs};

// Asked on every lock: the system call is made once per thread.
uint32_t nThisThread()
{
    thread_local const uint32_t t_nThread = uint32_t(Kv::Platform::nCurrentThreadId());
    return t_nThread;
}

// Waits longer than this are worth a line in the log.
constexpr int64_t iReportWaitMs = 100;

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

void YReadWriteMutex::ReadLock(CLockSite* poSite)
{
    if (int* piDepth = piFindDepth(this))
    {
        // Already counted among the readers: only the depth grows.
        ++*piDepth;
        return;
    }
    uint64_t nState = m_nState.load(std::memory_order_relaxed);
    for (;;)
    {
        if (!(nState & nWriteBit))
        {
            if (m_nState.compare_exchange_weak(nState, nState + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed))
                break;
            continue;
        }
        if (m_nWriter.load(std::memory_order_relaxed) == nThisThread())
        {
            // The writer reads its own object.
            m_nState.fetch_add(1, std::memory_order_acquire);
            break;
        }
        // Waiting writers do not hold new readers back: a thread that reads may be deep in
        // recursive reads that another of its own locks depends on.
        std::unique_lock oGuard(m_oLock);
        if (m_nBlockedReaders++ == 0)
            m_nState.fetch_or(nReaderWaitsBit);
        if (m_nState.load() & nWriteBit)
        {
            poSite->BeginWait();
            m_oReaderCondition.wait(oGuard, [&] { return !(m_nState.load() & nWriteBit); });
            // Writers set the write bit only under m_oLock, which this thread holds.
            m_nState.fetch_add(1, std::memory_order_acquire);
            if (--m_nBlockedReaders == 0)
                m_nState.fetch_and(~nReaderWaitsBit);
            oGuard.unlock();
            poSite->EndWait();
            break;
        }
        if (--m_nBlockedReaders == 0)
            m_nState.fetch_and(~nReaderWaitsBit);
        nState = m_nState.load(std::memory_order_relaxed);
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
    const uint64_t nState = m_nState.fetch_sub(1, std::memory_order_release) - 1;
    if ((nState & nReadersMask) == 0 && !(nState & nWriteBit) && (nState & nWriterWaitsBit))
    {
        // Notifying under the lock: a writer between its test and its wait holds it.
        std::lock_guard oGuard(m_oLock);
        m_oWriterCondition.notify_one();
    }
}

bool YReadWriteMutex::bTryTakeWrite()
{
    uint64_t nState = m_nState.load(std::memory_order_relaxed);
    while ((nState & (nReadersMask | nWriteBit)) == 0)
        if (m_nState.compare_exchange_weak(nState, nState + nWriteBit + nWriteCountOne, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            return true;
    return false;
}

void YReadWriteMutex::WriteLock(CLockSite* poSite)
{
    const uint32_t nThread = nThisThread();
    if ((m_nState.load(std::memory_order_relaxed) & nWriteBit) &&
        m_nWriter.load(std::memory_order_relaxed) == nThread)
    {
        ++m_iWriteDepth;
        return;
    }
    const int* piDepth = piFindDepth(this);
    const bool bUpgrade = piDepth && *piDepth > 0;
    // Nobody reads or writes: the lock is taken without the inner mutex.
    if (!bUpgrade && bTryTakeWrite())
    {
        m_nWriter.store(nThread, std::memory_order_relaxed);
        m_iWriteDepth = 1;
        return;
    }
    std::unique_lock oGuard(m_oLock);
    // An upgrading reader does not wait for its own read lock.
    if (bUpgrade)
        m_nState.fetch_sub(1, std::memory_order_relaxed);
    if (!bTryTakeWrite())
    {
        poSite->BeginWait();
        if (m_nWaitingWriters++ == 0)
            m_nState.fetch_or(nWriterWaitsBit);
        m_oWriterCondition.wait(oGuard, [&] { return bTryTakeWrite(); });
        if (--m_nWaitingWriters == 0)
            m_nState.fetch_and(~nWriterWaitsBit);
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

void YReadWriteMutex::WriteUnlock()
{
    if (m_iWriteDepth >= 2)
    {
        --m_iWriteDepth;
        return;
    }
    m_iWriteDepth = 0;
    m_nWriter.store(0, std::memory_order_relaxed);
    // The write bit is set: subtracting it clears it, and the write count moves on.
    constexpr uint64_t nRelease = nWriteCountOne - nWriteBit;
    const uint64_t nState = m_nState.fetch_add(nRelease, std::memory_order_release) + nRelease;
    // Threads that block set their bit under m_oLock before they test the write bit: with
    // neither bit set, nobody waits for this release.
    if (!(nState & (nWriterWaitsBit | nReaderWaitsBit)))
        return;
    std::unique_lock oGuard(m_oLock);
    const bool bWriterWaits = m_nWaitingWriters > 0;
    // A waiting writer gets the lock first; but while the releasing thread still reads
    // (an upgrade, or a read taken inside the write) that writer cannot enter, and readers
    // blocked by the write may enter now: waking only the writer would leave them asleep
    // although nobody writes.
    const bool bReadersMayEnter =
        m_nBlockedReaders > 0 && (!bWriterWaits || (m_nState.load() & nReadersMask) > 0);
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
    return m_nBlockedReaders + m_nWaitingWriters;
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

void YReadWriteMutex::CWriteLock::lock()
{
    m_iWaitMs = 0;
    m_poMutex->WriteLock(this);
}

void YReadWriteMutex::CWriteLock::unlock()
{
    if (m_iWaitMs > iReportWaitMs)
    {
        m_iHoldMs = iNowMs() - m_iStartMs;
        m_poMutex->WriteUnlock();
        LogWait("Write", m_pszFile, m_iLine, m_iWaitMs, m_iHoldMs);
        return;
    }
    m_poMutex->WriteUnlock();
}
