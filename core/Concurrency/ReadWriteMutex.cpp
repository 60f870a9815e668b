#include "Concurrency/ReadWriteMutex.h"

#include "Platform/Process.h"
#include "Runtime/LogFile.h"

#include <atomic>
#include <chrono>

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

int YReadWriteMutex::nWaitingThreads()
{
    std::lock_guard oGuard(m_oLock);
    return m_nWaitingReaders + m_nWaitingWriters;
}

void YReadWriteMutex::ReadLock()
{
    const uint32_t nThread = nThisThread();
    std::unique_lock oGuard(m_oLock);
    // Waiting writers do not hold new readers back: a thread that reads may be deep in
    // recursive reads that another of its own locks depends on.
    ++m_nWaitingReaders;
    m_oReaderCondition.wait(oGuard, [&] { return m_iWriteDepth == 0 || m_nWriter == nThread; });
    --m_nWaitingReaders;
    int& iDepth = m_aReaders[nThread];
    if (iDepth == 0)
        ++m_nReadingThreads;
    ++iDepth;
}

void YReadWriteMutex::ReadUnlock()
{
    const uint32_t nThread = nThisThread();
    std::unique_lock oGuard(m_oLock);
    auto it = m_aReaders.find(nThread);
    // An unlock without a matching lock must not drive the counts negative.
    if (it == m_aReaders.end() || it->second == 0)
        return;
    if (--it->second == 0)
        --m_nReadingThreads;
    if (m_nReadingThreads == 0 && m_iWriteDepth == 0 && m_nWaitingWriters > 0)
    {
        oGuard.unlock();
        m_oWriterCondition.notify_one();
    }
}

void YReadWriteMutex::WriteLock()
{
    const uint32_t nThread = nThisThread();
    std::unique_lock oGuard(m_oLock);
    if (m_iWriteDepth > 0 && m_nWriter == nThread)
    {
        ++m_iWriteDepth;
        return;
    }
    // An upgrading reader does not wait for its own read lock.
    auto it = m_aReaders.find(nThread);
    const bool bUpgrade = it != m_aReaders.end() && it->second > 0;
    if (bUpgrade)
        --m_nReadingThreads;
    ++m_nWaitingWriters;
    m_oWriterCondition.wait(oGuard, [&] { return m_nReadingThreads == 0 && m_iWriteDepth == 0; });
    --m_nWaitingWriters;
    if (bUpgrade)
        m_nReadingThreads = 1;
    m_nWriter = nThread;
    m_iWriteDepth = 1;
}

void YReadWriteMutex::WriteUnlock()
{
    std::unique_lock oGuard(m_oLock);
    if (m_iWriteDepth >= 2)
    {
        --m_iWriteDepth;
        return;
    }
    m_iWriteDepth = 0;
    const bool bWriterWaits = m_nWaitingWriters > 0;
    // A waiting writer gets the lock first; but while the releasing thread still reads
    // (an upgrade, or a read taken inside the write) that writer cannot enter, and readers
    // blocked by the write may enter now: waking only the writer would leave them asleep
    // although nobody writes.
    const bool bReadersMayEnter = !bWriterWaits || m_nReadingThreads > 0;
    oGuard.unlock();
    if (bWriterWaits)
        m_oWriterCondition.notify_one();
    if (bReadersMayEnter)
        m_oReaderCondition.notify_all();
}

void YReadWriteMutex::CReadLock::lock()
{
    m_iStartMs = iNowMs();
    m_poMutex->ReadLock();
    const int64_t iNow = iNowMs();
    m_iWaitMs = iNow - m_iStartMs;
    m_iStartMs = iNow;
}

void YReadWriteMutex::CReadLock::unlock()
{
    m_iHoldMs = iNowMs() - m_iStartMs;
    m_poMutex->ReadUnlock();
    if (m_iWaitMs > iReportWaitMs)
        LogWait("Read", m_pszFile, m_iLine, m_iWaitMs, m_iHoldMs);
}

void YReadWriteMutex::CWriteLock::lock()
{
    m_iStartMs = iNowMs();
    m_poMutex->WriteLock();
    const int64_t iNow = iNowMs();
    m_iWaitMs = iNow - m_iStartMs;
    m_iStartMs = iNow;
}

void YReadWriteMutex::CWriteLock::unlock()
{
    m_iHoldMs = iNowMs() - m_iStartMs;
    m_poMutex->WriteUnlock();
    if (m_iWaitMs > iReportWaitMs)
        LogWait("Write", m_pszFile, m_iLine, m_iWaitMs, m_iHoldMs);
}
