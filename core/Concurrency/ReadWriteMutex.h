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
    // Waits longer than this are worth a line in the log.
    static constexpr int64_t iReportWaitMs = 100;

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
        // Inline: a free lock is taken and given back without a call (voxel writes).
        void lock()
        {
            m_iWaitMs = 0;
            if (!m_poMutex->bTryTakeFreeWrite())
                m_poMutex->WriteLock(this);
        }
        void unlock()
        {
            if (m_iWaitMs > iReportWaitMs)
                UnlockAndReport();
            else
                m_poMutex->WriteUnlock();
        }

    private:
        void UnlockAndReport();
    };

    // Threads asleep in a read or write lock call that have not been granted it yet: lets
    // tests wait until the threads they start are blocked, instead of sleeping.
    int nWaitingThreads() const;

    // How often a blocked thread looks at the lock again without being woken (see
    // WaitUntil); 0 never. Returns the previous period. Lets tests see that releases wake
    // every waiter by themselves.
    static int64_t iSetRecheckMs(int64_t iMs);

    // Changes to what the mutex guards, for readers that read without taking it. Every
    // write lock is a change until its release (a thread's nested locks are one); writers
    // that work without the lock (on data that no other writer touches meanwhile) open a
    // change with BeginChange and close it with EndChange. A reader takes a stamp, reads
    // only when bTakeStamp found no change open, and keeps what it read when
    // bUnchangedSince holds afterwards: then no change touched what it read. Reading
    // memory that a change is freeing is the reader's to survive: the data's owner keeps
    // such memory mapped.
    struct SStamp
    {
        uint64_t nState;
        uint64_t nChanges;
    };
    void BeginChange()
    {
        m_nChanges.fetch_add(nChangeBegun + 1, std::memory_order_relaxed);
        // Orders the count before the change's stores, for readers that fence after loads.
        std::atomic_thread_fence(std::memory_order_release);
    }
    void EndChange() { m_nChanges.fetch_sub(1, std::memory_order_release); }
    bool bTakeStamp(SStamp* poStamp) const
    {
        poStamp->nState = m_nState.load(std::memory_order_acquire);
        poStamp->nChanges = m_nChanges.load(std::memory_order_acquire);
        return !(poStamp->nState & nWriteBit) && uint32_t(poStamp->nChanges) == 0;
    }
    bool bUnchangedSince(const SStamp& oStamp) const
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        return (m_nState.load(std::memory_order_relaxed) >> 32) == (oStamp.nState >> 32) &&
               m_nChanges.load(std::memory_order_relaxed) == oStamp.nChanges;
    }
    // The two steps at once, for a reader that reads before it learns whether a change was
    // open at the stamp (what it read then is as torn as a read a change overtakes, and
    // thrown away alike): one test after the read in place of a test before it and one
    // after, so that nothing the read waits for stands between two reads in flight.
    void TakeStampUnchecked(SStamp* poStamp) const
    {
        poStamp->nState = m_nState.load(std::memory_order_acquire);
        poStamp->nChanges = m_nChanges.load(std::memory_order_acquire);
    }
    bool bStableSince(const SStamp& oStamp) const
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        const uint64_t nState = m_nState.load(std::memory_order_relaxed);
        const uint64_t nChanges = m_nChanges.load(std::memory_order_relaxed);
        return ((oStamp.nState & nWriteBit) | uint32_t(oStamp.nChanges) | ((nState ^ oStamp.nState) >> 32) |
                (nChanges ^ oStamp.nChanges)) == 0;
    }
    // Whether the calling thread holds the write lock.
    bool bWrittenByThisThread() const;

private:
    void ReadLock(CLockSite* poSite);
    void ReadUnlock();
    void WriteLock(CLockSite* poSite);
    bool bTryEnterRead();
    template <class FTry>
    void WaitUntil(std::unique_lock<std::mutex>& oGuard, int* pnWaiting, uint32_t nFlag,
                   std::condition_variable& oCondition, FTry&& fnTry);
    void WakeWaiters();

    // The calling thread: the address of its thread control block, unique among running
    // threads and read without a call.
    static uintptr_t nThisThread() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }

    // Sets the write bit when nobody reads or writes.
    bool bTryTakeWrite()
    {
        uint64_t nState = m_nState.load(std::memory_order_relaxed);
        while ((nState & (nReadersMask | nWriteBit)) == 0)
            if (m_nState.compare_exchange_weak(nState, nState + nWriteBit + nWriteCountOne,
                                               std::memory_order_acquire, std::memory_order_relaxed))
                return true;
        return false;
    }

    // Takes the lock when nobody reads or writes. With no reader counted, the calling
    // thread neither reads (no upgrade) nor writes.
    bool bTryTakeFreeWrite()
    {
        if (!bTryTakeWrite())
            return false;
        m_nWriter.store(nThisThread(), std::memory_order_relaxed);
        m_iWriteDepth = 1;
        return true;
    }

    void WriteUnlock()
    {
        if (m_iWriteDepth >= 2)
        {
            --m_iWriteDepth;
            return;
        }
        m_iWriteDepth = 0;
        m_nWriter.store(0, std::memory_order_relaxed);
        // While the write bit is set only the writing thread changes the state word, so a
        // plain store releases it: unlike a locked instruction it does not wait for the
        // writer's stores to reach the cache, so that the misses of successive writes
        // overlap. The bit goes, the write count moves on.
        constexpr uint64_t nRelease = nWriteCountOne - nWriteBit;
        m_nState.store(m_nState.load(std::memory_order_relaxed) + nRelease, std::memory_order_release);
        // Without a fence the flags may be read while the store is still on its way: a
        // thread that raised its flag just then sees the release by itself (WaitUntil).
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (m_nWaitFlags.load(std::memory_order_relaxed))
            WakeWaiters();
    }

    // The state word: the number of reading threads (a writer that upgraded not counted
    // while it waits) and the write bit. Readers enter and leave with one atomic operation
    // on it when nobody writes; while the write bit is set only the writing thread changes
    // it (its own reads). A thread's own read depth lives in a thread-local cache, not in
    // the mutex. The high 32 bits count write locks taken and released (two per write),
    // so that readers without the lock see a write that began and ended while they read.
    static constexpr uint64_t nWriteBit = uint64_t(1) << 30;
    static constexpr uint64_t nReadersMask = nWriteBit - 1;
    static constexpr uint64_t nWriteCountOne = uint64_t(1) << 32;
    std::atomic<uint64_t> m_nState{0};
    std::atomic<uintptr_t> m_nWriter{0}; // the writing thread while the write bit is set
    // Which kinds of thread wait (flags below), for releasing threads; changed under m_oLock.
    static constexpr uint32_t nWriterWaits = 1;
    static constexpr uint32_t nReaderWaits = 2;
    std::atomic<uint32_t> m_nWaitFlags{0};
    int m_iWriteDepth = 0; // touched only by the writing thread
    static constexpr uint64_t nChangeBegun = uint64_t(1) << 32;
    std::atomic<uint64_t> m_nChanges{0};
    // Guarded by m_oLock.
    int m_nWaitingWriters = 0;
    int m_nBlockedReaders = 0;
    int m_nSleeping = 0;     // of those, the ones asleep
    uint32_t m_nWakeups = 0; // releases that let blocked readers enter
    mutable std::mutex m_oLock;
    std::condition_variable m_oReaderCondition;
    std::condition_variable m_oWriterCondition;
};
