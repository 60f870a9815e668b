#pragma once

// A recursive read-write lock for shared objects (bricks, instances, recipes), with wait
// diagnostics: a lock whose wait exceeded 100 ms leaves one line in the log.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class YReadWriteMutex
{
public:
    // Milliseconds of a monotonic clock; the lock classes time waits and holds with it.
    using FClock = int64_t (*)();

    YReadWriteMutex() = default;
    YReadWriteMutex(const YReadWriteMutex&) = delete;
    YReadWriteMutex& operator=(const YReadWriteMutex&) = delete;

    // The text after the last slash or backslash; the whole text when it holds neither.
    static std::string strGetFileName(const char* pszPath);

    // Installs the clock of the lock diagnostics (nullptr restores the steady clock) and
    // returns the one it replaced; lets tests drive the 100 ms rule with chosen times.
    static FClock pfnSetClock(FClock pfnClock);
    static int64_t iNowMs();

    // What a lock site records: where it locks, and how long it waited and held. The
    // clock is read only once a wait has begun: an uncontended lock costs no clock read,
    // and its wait and hold times stay 0.
    class CLockSite
    {
    public:
        int64_t iWaitTime() const { return m_iWaitMs; }
        int64_t iHoldTime() const { return m_iHoldMs; }

    protected:
        friend class YReadWriteMutex;
        CLockSite(YReadWriteMutex& oMutex, const char* pszFile, int iLine)
            : m_poMutex(&oMutex), m_pszFile(pszFile), m_iLine(iLine)
        {
        }
        // Called by the mutex just before the thread blocks, and once it holds the lock.
        void BeginWait() { m_iStartMs = iNowMs(); }
        void EndWait()
        {
            const int64_t iNow = iNowMs();
            m_iWaitMs = iNow - m_iStartMs;
            m_iStartMs = iNow;
        }

        YReadWriteMutex* m_poMutex;
        const char* m_pszFile;
        int m_iLine;
        int64_t m_iStartMs = 0;
        int64_t m_iWaitMs = 0;
        int64_t m_iHoldMs = 0;
    };

    // Scoped read lock of a lock site, used through std::lock_guard:
    //   YReadWriteMutex::CReadLock oRead(oMutex, __FILE__, __LINE__);
    //   std::lock_guard oGuard(oRead);
    class CReadLock : public CLockSite
    {
    public:
        CReadLock(YReadWriteMutex& oMutex, const char* pszFile, int iLine) : CLockSite(oMutex, pszFile, iLine)
        {
        }
        void lock();
        void unlock();
    };

    // Scoped write lock of a lock site; the same shape as CReadLock. A thread that holds
    // a read lock may take it (upgrade); the thread's read lock stays after the release.
    class CWriteLock : public CLockSite
    {
    public:
        CWriteLock(YReadWriteMutex& oMutex, const char* pszFile, int iLine)
            : CLockSite(oMutex, pszFile, iLine)
        {
        }
        void lock();
        void unlock();
    };

    // Threads blocked in a read or write lock call that have not been granted it yet: lets
    // tests wait until the threads they start are blocked, instead of sleeping.
    int nWaitingThreads() const;

private:
    void ReadLock(CLockSite* poSite);
    void ReadUnlock();
    void WriteLock(CLockSite* poSite);
    void WriteUnlock();
    bool bTryTakeWrite();

    // The state word: the number of reading threads (a writer that upgraded not counted
    // while it waits), the write bit, and the bits telling releasing threads that a writer
    // or a reader waits. Readers enter and leave with one atomic operation on it when nobody writes;
    // writers change it only under m_oLock, so that every wait sees its changes. A
    // thread's own read depth lives in a thread-local cache, not in the mutex.
    static constexpr uint32_t nReaderWaitsBit = 1u << 29;
    static constexpr uint32_t nWriteBit = 1u << 30;
    static constexpr uint32_t nWriterWaitsBit = 1u << 31;
    static constexpr uint32_t nReadersMask = nReaderWaitsBit - 1;
    std::atomic<uint32_t> m_nState{0};
    std::atomic<uint32_t> m_nWriter{0}; // the writing thread while the write bit is set
    int m_iWriteDepth = 0;              // touched only by the writing thread
    // Guarded by m_oLock.
    int m_nWaitingWriters = 0;
    int m_nBlockedReaders = 0;
    mutable std::mutex m_oLock;
    std::condition_variable m_oReaderCondition;
    std::condition_variable m_oWriterCondition;
};
