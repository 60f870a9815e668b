#pragma once

// A recursive read-write lock for shared objects (bricks, instances, recipes), with wait
// diagnostics: a lock whose wait exceeded 100 ms leaves one line in the log.

#include <condition_variable>
#include <cstdint>
#include <map>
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

    // Threads inside a read or write lock call that have not been granted it yet: lets tests
    // wait until the threads they start are blocked, instead of sleeping.
    int nWaitingThreads();

    // What a lock site records: where it locks, and how long it waited and held.
    class CLockSite
    {
    public:
        int64_t iWaitTime() const { return m_iWaitMs; }
        int64_t iHoldTime() const { return m_iHoldMs; }

    protected:
        CLockSite(YReadWriteMutex& oMutex, const char* pszFile, int iLine)
            : m_poMutex(&oMutex), m_pszFile(pszFile), m_iLine(iLine)
        {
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

private:
    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    // All fields below are guarded by m_oLock.
    std::map<uint32_t, int> m_aReaders; // read depth per thread; entries stay at 0
    int m_nReadingThreads = 0;          // threads with read depth > 0, less an upgraded writer
    int m_nWaitingWriters = 0;
    int m_nWaitingReaders = 0;
    int m_iWriteDepth = 0;
    uint32_t m_nWriter = 0;
    std::mutex m_oLock;
    std::condition_variable m_oReaderCondition;
    std::condition_variable m_oWriterCondition;
};
