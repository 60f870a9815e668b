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
// the thread's last read lock on it ends. Threads hold few locks at once.
class CReadDepths
{
public:
    int* piFind(const YReadWriteMutex* poMutex)
    {
        for (SEntry& o : m_aEntries)
            if (o.poMutex == poMutex)
                return &o.iDepth;
        return nullptr;
    }
    int& riInsert(const YReadWriteMutex* poMutex)
    {
        m_aEntries.push_back({poMutex, 0});
        return m_aEntries.back().iDepth;
    }
    void Erase(const YReadWriteMutex* poMutex)
    {
        for (SEntry& o : m_aEntries)
            if (o.poMutex == poMutex)
            {
                o = m_aEntries.back();
                m_aEntries.pop_back();
                return;
            }
    }

private:
    struct SEntry
    {
        const YReadWriteMutex* poMutex;
        int iDepth;
    };
    std::vector<SEntry> m_aEntries;
};

CReadDepths& oReadDepths()
{
    thread_local CReadDepths t_o;
    return t_o;
}
} // namespace

void YReadWriteMutex::ReadLock(CLockSite* poSite)
{
    CReadDepths& oDepths = oReadDepths();
    if (int* piDepth = oDepths.piFind(this))
    {
        // Already counted among the readers: only the depth grows.
        ++*piDepth;
        return;
    }
    const uint32_t nThread = nThisThread();
    uint32_t nState = m_nState.load(std::memory_order_relaxed);
    for (;;)
    {
        if ((nState & nWriteBit) && m_nWriter.load(std::memory_order_relaxed) == nThread)
        {
            // The writer reads its own object.
            m_nState.fetch_add(1, std::memory_order_acquire);
            break;
        }
        if (nState & nWriteBit)
        {
            // Waiting writers do not hold new readers back: a thread that reads may be deep
            // in recursive reads that another of its own locks depends on.
            std::unique_lock oGuard(m_oLock);
            if (m_nState.load() & nWriteBit)
            {
                poSite->BeginWait();
                ++m_nBlockedReaders;
                m_oReaderCondition.wait(oGuard, [&] { return !(m_nState.load() & nWriteBit); });
                --m_nBlockedReaders;
                // Writers set the write bit only under m_oLock, which this thread holds.
                m_nState.fetch_add(1, std::memory_order_acquire);
                oGuard.unlock();
                poSite->EndWait();
                break;
            }
            nState = m_nState.load(std::memory_order_relaxed);
            continue;
        }
        if (m_nState.compare_exchange_weak(nState, nState + 1, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            break;
    }
    oDepths.riInsert(this) = 1;
}

void YReadWriteMutex::ReadUnlock()
{
    CReadDepths& oDepths = oReadDepths();
    int* piDepth = oDepths.piFind(this);
    // An unlock without a matching lock must not drive the counts negative.
    if (!piDepth)
        return;
    if (--*piDepth > 0)
        return;
    oDepths.Erase(this);
    const uint32_t nState = m_nState.fetch_sub(1, std::memory_order_release) - 1;
    if ((nState & nReadersMask) == 0 && !(nState & nWriteBit) && (nState & nWriterWaitsBit))
    {
        // Notifying under the lock: a writer between its test and its wait holds it.
        std::lock_guard oGuard(m_oLock);
        m_oWriterCondition.notify_one();
    }
}

bool YReadWriteMutex::bTryTakeWrite()
{
    uint32_t nState = m_nState.load(std::memory_order_relaxed);
    while ((nState & (nReadersMask | nWriteBit)) == 0)
        if (m_nState.compare_exchange_weak(nState, nState | nWriteBit, std::memory_order_acquire,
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
    std::unique_lock oGuard(m_oLock);
    // An upgrading reader does not wait for its own read lock.
    const int* piDepth = oReadDepths().piFind(this);
    const bool bUpgrade = piDepth && *piDepth > 0;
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
    std::unique_lock oGuard(m_oLock);
    m_iWriteDepth = 0;
    m_nWriter.store(0, std::memory_order_relaxed);
    const uint32_t nState = m_nState.fetch_and(~nWriteBit, std::memory_order_release) & ~nWriteBit;
    const bool bWriterWaits = m_nWaitingWriters > 0;
    // A waiting writer gets the lock first; but while the releasing thread still reads
    // (an upgrade, or a read taken inside the write) that writer cannot enter, and readers
    // blocked by the write may enter now: waking only the writer would leave them asleep
    // although nobody writes.
    const bool bReadersMayEnter = m_nBlockedReaders > 0 && (!bWriterWaits || (nState & nReadersMask) > 0);
    oGuard.unlock();
    if (bWriterWaits)
        m_oWriterCondition.notify_one();
    if (bReadersMayEnter)
        m_oReaderCondition.notify_all();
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
