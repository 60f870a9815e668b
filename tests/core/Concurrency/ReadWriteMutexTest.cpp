#include "Concurrency/ReadWriteMutex.h"
#include "support/LogCapture.h"
#include "support/ScriptedClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{

using CRead = YReadWriteMutex::CReadLock;
using CWrite = YReadWriteMutex::CWriteLock;

// Events of a scenario in the order they happened.
class CEventLog
{
public:
    void Add(const std::string& str)
    {
        std::lock_guard o(m_oLock);
        m_aEvents.push_back(str);
    }
    std::vector<std::string> aEvents()
    {
        std::lock_guard o(m_oLock);
        return m_aEvents;
    }
    // Position of an event; -1 when it did not happen.
    int iIndex(const std::string& str)
    {
        std::lock_guard o(m_oLock);
        for (size_t i = 0; i < m_aEvents.size(); ++i)
            if (m_aEvents[i] == str)
                return int(i);
        return -1;
    }

private:
    std::mutex m_oLock;
    std::vector<std::string> m_aEvents;
};

// Until nThreads threads are blocked in the mutex's lock calls (at most 10 s, a hung test).
void WaitUntilBlocked(YReadWriteMutex& oMutex, int nThreads)
{
    for (int i = 0; i < 10000 && oMutex.nWaitingThreads() < nThreads; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(oMutex.nWaitingThreads(), nThreads);
}

// Until fnDone holds (at most 10 s).
void WaitFor(const std::function<bool()>& fnDone)
{
    for (int i = 0; i < 10000 && !fnDone(); ++i)
        std::this_thread::sleep_for(1ms);
}

// True when another thread can take the write lock at once (nobody else holds anything).
// fnRelease lets the caller free the lock after a failed try, so that the writer ends.
bool bWriteFreeFromOtherThread(YReadWriteMutex& oMutex, const std::function<void()>& fnRelease = {})
{
    std::atomic<bool> bDone{false};
    std::thread oOther(
        [&]
        {
            CWrite oWrite(oMutex, __FILE__, __LINE__);
            std::lock_guard oGuard(oWrite);
            bDone = true;
        });
    WaitFor([&] { return bDone || oMutex.nWaitingThreads() > 0; });
    const bool bFree = bDone;
    if (fnRelease)
        fnRelease();
    oOther.join();
    return bFree;
}

// This test program runs without blocked threads looking at a lock again unbidden: a
// release that fails to wake a waiter hangs its test instead of passing a millisecond late.
class CNoRecheck : public ::testing::Environment
{
public:
    void SetUp() override { YReadWriteMutex::iSetRecheckMs(0); }
};
const ::testing::Environment* const s_poNoRecheck = ::testing::AddGlobalTestEnvironment(new CNoRecheck);

// Busy for about iMicroseconds, holding whatever the caller holds.
void Hold(int iMicroseconds)
{
    const auto oEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(iMicroseconds);
    while (std::chrono::steady_clock::now() < oEnd)
    {
    }
}

// Runs fn holding a read lock and the write lock taken over it (an upgrade).
template <class F> void UnderUpgrade(YReadWriteMutex& oMutex, F&& fn)
{
    CRead r(oMutex, __FILE__, __LINE__);
    std::lock_guard gr(r);
    CWrite w(oMutex, __FILE__, __LINE__);
    std::lock_guard gw(w);
    fn();
}

} // namespace

TEST(ReadWriteMutex, FileNameOfLockSite)
{
    const std::pair<const char*, const char*> aCases[] = {
        {"C:\\Sources\\Engine\\Field.cpp", "Field.cpp"},
        {"a/b.h", "b.h"},
        {"/home/dev/core/Brick.cpp", "Brick.cpp"},
        {"Bare.cpp", "Bare.cpp"},
        {"dir/", ""},
    };
    for (const auto& [pszPath, pszName] : aCases)
        EXPECT_EQ(YReadWriteMutex::strGetFileName(pszPath), pszName) << pszPath;
}

TEST(ReadWriteMutex, RecursiveReadsAndWritesRelease)
{
    YReadWriteMutex oMutex;
    {
        CRead a(oMutex, __FILE__, __LINE__), b(oMutex, __FILE__, __LINE__), c(oMutex, __FILE__, __LINE__);
        std::lock_guard ga(a), gb(b), gc(c);
    }
    EXPECT_TRUE(bWriteFreeFromOtherThread(oMutex)) << "three reads released leave no reader behind";

    // The writer reads and writes again without waiting; the first write release keeps
    // the lock, the second frees it.
    CWrite oOuter(oMutex, __FILE__, __LINE__);
    oOuter.lock();
    {
        CRead oRead(oMutex, __FILE__, __LINE__);
        std::lock_guard gRead(oRead);
        CWrite oInner(oMutex, __FILE__, __LINE__);
        oInner.lock();
        oInner.unlock();
        std::atomic<bool> bReaderIn{false};
        std::thread oReader(
            [&]
            {
                CRead o(oMutex, __FILE__, __LINE__);
                std::lock_guard g(o);
                bReaderIn = true;
            });
        WaitUntilBlocked(oMutex, 1);
        EXPECT_FALSE(bReaderIn) << "inner write release must keep the lock";
        oOuter.unlock();
        oReader.join();
        EXPECT_TRUE(bReaderIn);
    }
    EXPECT_TRUE(bWriteFreeFromOtherThread(oMutex));
}

// Readers without the lock keep what they read only when no write was open at their stamp
// and none began since: a write that began and ended in between is seen as well.
TEST(ReadWriteMutex, StampsSeeEveryChange)
{
    YReadWriteMutex oMutex;
    YReadWriteMutex::SStamp oStamp;
    const std::vector<std::pair<const char*, std::function<void()>>> aChanges = {
        {"write lock", [&] { CWrite o(oMutex, __FILE__, __LINE__); std::lock_guard g(o); }},
        {"nested write locks",
         [&]
         {
             CWrite a(oMutex, __FILE__, __LINE__), b(oMutex, __FILE__, __LINE__);
             std::lock_guard ga(a), gb(b);
         }},
        {"upgrade of a read", [&] { UnderUpgrade(oMutex, [] {}); }},
        {"change without the lock",
         [&]
         {
             oMutex.BeginChange();
             oMutex.EndChange();
         }},
    };
    for (const auto& [pszChange, fnChange] : aChanges)
    {
        ASSERT_TRUE(oMutex.bTakeStamp(&oStamp)) << pszChange;
        EXPECT_TRUE(oMutex.bUnchangedSince(oStamp)) << pszChange;
        fnChange();
        EXPECT_FALSE(oMutex.bUnchangedSince(oStamp)) << pszChange;
        // A read lock is no change.
        ASSERT_TRUE(oMutex.bTakeStamp(&oStamp)) << pszChange;
        {
            CRead r(oMutex, __FILE__, __LINE__);
            std::lock_guard g(r);
            EXPECT_TRUE(oMutex.bTakeStamp(&oStamp)) << pszChange;
        }
        EXPECT_TRUE(oMutex.bUnchangedSince(oStamp)) << pszChange;
    }

    // While a change is open no stamp is good, also where two writers without the lock
    // overlap and the first one is done.
    CWrite oWrite(oMutex, __FILE__, __LINE__);
    oWrite.lock();
    EXPECT_FALSE(oMutex.bTakeStamp(&oStamp));
    EXPECT_TRUE(oMutex.bWrittenByThisThread());
    oWrite.unlock();
    EXPECT_FALSE(oMutex.bWrittenByThisThread());
    oMutex.BeginChange();
    oMutex.BeginChange();
    oMutex.EndChange();
    EXPECT_FALSE(oMutex.bTakeStamp(&oStamp));
    oMutex.EndChange();
    EXPECT_TRUE(oMutex.bTakeStamp(&oStamp));
    EXPECT_TRUE(bWriteFreeFromOtherThread(oMutex)) << "the write count leaves the lock free";
}

// The one-step check after the read (single voxel reads) keeps a read exactly when the two
// steps would: no change open at the stamp and none since. Each case sets up the moment of
// the stamp, then what happens before the check; both forms watch the same moments.
TEST(ReadWriteMutex, OneStepStampAgreesWithTwoSteps)
{
    YReadWriteMutex oMutex;
    CWrite oWrite(oMutex, __FILE__, __LINE__);
    auto Write = [&] { std::lock_guard g(oWrite); };
    struct SCase
    {
        const char* pszName;
        std::function<void()> fnAtStamp, fnBetween;
        bool bKept;
    };
    auto Nothing = [] {};
    const std::vector<SCase> aCases = {
        {"nothing", Nothing, Nothing, true},
        {"a read lock between", Nothing,
         [&]
         {
             CRead r(oMutex, __FILE__, __LINE__);
             std::lock_guard g(r);
         },
         true},
        {"a write between", Nothing, Write, false},
        {"an upgrade between", Nothing, [&] { UnderUpgrade(oMutex, [] {}); }, false},
        {"a change without the lock between", Nothing,
         [&]
         {
             oMutex.BeginChange();
             oMutex.EndChange();
         },
         false},
        {"stamp inside this thread's write, checked inside", [&] { oWrite.lock(); }, Nothing, false},
        {"stamp inside this thread's write, checked after", [&] { oWrite.lock(); }, [&] { oWrite.unlock(); },
         false},
        {"stamp inside a change, checked after", [&] { oMutex.BeginChange(); }, [&] { oMutex.EndChange(); },
         false},
        {"stamp inside the second of two changes", [&]
         {
             oMutex.BeginChange();
             oMutex.BeginChange();
             oMutex.EndChange();
         },
         [&] { oMutex.EndChange(); }, false},
    };
    for (const SCase& o : aCases)
    {
        o.fnAtStamp();
        YReadWriteMutex::SStamp oTwo, oOne;
        const bool bTaken = oMutex.bTakeStamp(&oTwo);
        oMutex.TakeStampUnchecked(&oOne);
        o.fnBetween();
        const bool bTwoSteps = bTaken && oMutex.bUnchangedSince(oTwo);
        EXPECT_EQ(bTwoSteps, o.bKept) << o.pszName;
        EXPECT_EQ(oMutex.bStableSince(oOne), bTwoSteps) << o.pszName;
        if (oMutex.bWrittenByThisThread())
            oWrite.unlock();
    }
    EXPECT_TRUE(bWriteFreeFromOtherThread(oMutex));
}

TEST(ReadWriteMutex, UnlockWithoutLockChangesNothing)
{
    YReadWriteMutex oMutex;
    CRead oStray(oMutex, __FILE__, __LINE__);
    oStray.unlock(); // never locked on this thread
    {
        CRead o(oMutex, __FILE__, __LINE__);
        std::lock_guard g(o);
    }
    oStray.unlock(); // entry at depth 0 now
    EXPECT_TRUE(bWriteFreeFromOtherThread(oMutex));

    // A stray unlock on another thread must not release a reader's lock.
    CRead oHeld(oMutex, __FILE__, __LINE__);
    oHeld.lock();
    std::thread([&] { CRead(oMutex, __FILE__, __LINE__).unlock(); }).join();
    EXPECT_FALSE(bWriteFreeFromOtherThread(oMutex, [&] { oHeld.unlock(); }));
}

TEST(ReadWriteMutex, NewReaderEntersWhileWriterWaits)
{
    YReadWriteMutex oMutex;
    CEventLog oLog;
    CRead oFirst(oMutex, __FILE__, __LINE__);
    oFirst.lock();
    std::thread oWriter(
        [&]
        {
            CWrite o(oMutex, __FILE__, __LINE__);
            std::lock_guard g(o);
            oLog.Add("writer in");
        });
    WaitUntilBlocked(oMutex, 1);
    std::atomic<bool> bLeave{false};
    std::thread oSecond(
        [&]
        {
            CRead o(oMutex, __FILE__, __LINE__);
            std::lock_guard g(o);
            oLog.Add("second reader in");
            while (!bLeave)
                std::this_thread::sleep_for(1ms);
            oLog.Add("second reader out");
        });
    WaitFor([&] { return oLog.iIndex("second reader in") >= 0; });
    EXPECT_EQ(oLog.iIndex("second reader in"), 0) << "a waiting writer must not hold a new reader back";
    oLog.Add("first reader out");
    oFirst.unlock();
    EXPECT_EQ(oMutex.nWaitingThreads(), 1) << "the writer waits for every reader";
    bLeave = true;
    oSecond.join();
    oWriter.join();
    EXPECT_GT(oLog.iIndex("writer in"), oLog.iIndex("second reader out"));
}

TEST(ReadWriteMutex, TwoUpgradersServedOneAfterTheOther)
{
    YReadWriteMutex oMutex;
    CEventLog oLog;
    std::atomic<int> nInside{0};
    std::atomic<int> nMaxInside{0};
    std::atomic<int> nReading{0};
    auto fnUpgrader = [&](const std::string& strName)
    {
        CRead oRead(oMutex, __FILE__, __LINE__);
        oRead.lock();
        ++nReading;
        while (nReading < 2) // both read before either upgrades
            std::this_thread::sleep_for(1ms);
        {
            CWrite oWrite(oMutex, __FILE__, __LINE__);
            std::lock_guard g(oWrite);
            oLog.Add(strName + " write in");
            nMaxInside = std::max(nMaxInside.load(), ++nInside);
            std::this_thread::sleep_for(20ms);
            --nInside;
            oLog.Add(strName + " write out");
        }
        std::this_thread::sleep_for(20ms);
        oLog.Add(strName + " read out");
        oRead.unlock();
    };
    std::thread a(fnUpgrader, "a"), b(fnUpgrader, "b");
    a.join();
    b.join();
    EXPECT_EQ(nMaxInside, 1);
    const std::vector<std::string> aEvents = oLog.aEvents();
    ASSERT_EQ(aEvents.size(), 6u);
    const std::string strFirst = aEvents[0].substr(0, 1);
    const std::string strSecond = strFirst == "a" ? "b" : "a";
    // The second upgrader writes only after the first released its write and read locks.
    EXPECT_GT(oLog.iIndex(strSecond + " write in"), oLog.iIndex(strFirst + " read out"));
    EXPECT_GT(oLog.iIndex(strFirst + " read out"), oLog.iIndex(strFirst + " write out"));
}

TEST(ReadWriteMutex, WriteReleaseWakesWaitingWriterBeforeReaders)
{
    YReadWriteMutex oMutex;
    CEventLog oLog;
    CWrite oHolder(oMutex, __FILE__, __LINE__);
    oHolder.lock();
    std::thread oReader(
        [&]
        {
            CRead o(oMutex, __FILE__, __LINE__);
            std::lock_guard g(o);
            oLog.Add("reader in");
        });
    std::thread oWriter(
        [&]
        {
            CWrite o(oMutex, __FILE__, __LINE__);
            std::lock_guard g(o);
            oLog.Add("writer in");
            std::this_thread::sleep_for(30ms);
            oLog.Add("writer out");
        });
    WaitUntilBlocked(oMutex, 2);
    oHolder.unlock();
    oReader.join();
    oWriter.join();
    EXPECT_LT(oLog.iIndex("writer out"), oLog.iIndex("reader in"));
}

TEST(ReadWriteMutex, WriteReleaseWithoutWaitingWriterWakesAllReaders)
{
    YReadWriteMutex oMutex;
    std::atomic<int> nIn{0};
    CWrite oHolder(oMutex, __FILE__, __LINE__);
    oHolder.lock();
    std::vector<std::thread> aReaders;
    std::atomic<bool> bLeave{false};
    for (int i = 0; i < 3; ++i)
        aReaders.emplace_back(
            [&]
            {
                CRead o(oMutex, __FILE__, __LINE__);
                std::lock_guard g(o);
                ++nIn;
                while (!bLeave)
                    std::this_thread::sleep_for(1ms);
            });
    WaitUntilBlocked(oMutex, 3);
    EXPECT_EQ(nIn, 0);
    oHolder.unlock();
    WaitFor([&] { return nIn == 3; });
    EXPECT_EQ(nIn, 3) << "all blocked readers read together";
    bLeave = true;
    for (std::thread& o : aReaders)
        o.join();
}

// A writer that upgraded still reads after its write release. Readers blocked by its write
// may enter then, even while another writer waits (that writer cannot enter before the
// upgrader's read ends): nothing else would wake them.
TEST(ReadWriteMutex, ReadersBlockedByUpgradedWriterEnterAtWriteRelease)
{
    YReadWriteMutex oMutex;
    CRead oRead(oMutex, __FILE__, __LINE__);
    oRead.lock();
    CWrite oWrite(oMutex, __FILE__, __LINE__);
    oWrite.lock();
    std::atomic<bool> bReaderIn{false};
    std::thread oReader(
        [&]
        {
            CRead o(oMutex, __FILE__, __LINE__);
            std::lock_guard g(o);
            bReaderIn = true;
        });
    std::thread oWriter(
        [&]
        {
            CWrite o(oMutex, __FILE__, __LINE__);
            std::lock_guard g(o);
        });
    WaitUntilBlocked(oMutex, 2);
    oWrite.unlock();
    WaitFor([&] { return bReaderIn.load(); });
    EXPECT_TRUE(bReaderIn);
    oRead.unlock();
    oReader.join();
    oWriter.join();
}

// Readers, writers, recursive readers and upgraders at once: a writer is always alone
// (its own reads aside), and readers never see a writer inside.
TEST(ReadWriteMutex, MixedLoadKeepsWritersExclusive)
{
    YReadWriteMutex oMutex;
    std::atomic<int> nReaders{0}, nWriters{0}, nFaults{0};
    long lnCounter = 0; // written only under the write lock
    constexpr int nThreads = 8, nRounds = 3000;
    auto fnWrite = [&]
    {
        if (++nWriters != 1 || nReaders != 0)
            ++nFaults;
        ++lnCounter;
        --nWriters;
    };
    std::vector<std::thread> aThreads;
    for (int t = 0; t < nThreads; ++t)
        aThreads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < nRounds; ++i)
                {
                    switch ((i + t) % 4)
                    {
                    case 0:
                    {
                        CRead a(oMutex, __FILE__, __LINE__), b(oMutex, __FILE__, __LINE__);
                        std::lock_guard ga(a), gb(b);
                        ++nReaders;
                        if (nWriters != 0)
                            ++nFaults;
                        --nReaders;
                        break;
                    }
                    case 1:
                    {
                        CWrite a(oMutex, __FILE__, __LINE__), b(oMutex, __FILE__, __LINE__);
                        std::lock_guard ga(a), gb(b);
                        fnWrite();
                        break;
                    }
                    case 2:
                        UnderUpgrade(oMutex, fnWrite);
                        break;
                    default:
                    {
                        CWrite w(oMutex, __FILE__, __LINE__);
                        std::lock_guard gw(w);
                        CRead r(oMutex, __FILE__, __LINE__);
                        std::lock_guard gr(r);
                        fnWrite();
                        break;
                    }
                    }
                }
            });
    for (std::thread& o : aThreads)
        o.join();
    EXPECT_EQ(nFaults, 0);
    EXPECT_EQ(lnCounter, long(nThreads) * nRounds * 3 / 4);
    EXPECT_TRUE(bWriteFreeFromOtherThread(oMutex));
}

// The clock is read only once a lock has to wait: when it begins waiting, when it is
// granted, and at the release when the wait was long. The waiting cases wait for a writer
// on another thread; the others are granted at once and read no clock, so their scripted
// times, long as they are, write no line.
TEST(ReadWriteMutex, WaitDiagnosticAbove100Ms)
{
    TestSupport::CLogCapture oLog;
    TestSupport::CScriptedClock oClock;
    YReadWriteMutex oMutex;
    struct SCase
    {
        bool bWrite;
        bool bWaits;
        int64_t iRequest, iGranted, iReleased;
        const char* pszLine; // null: no line
    };
    const SCase aCases[] = {
        {true, true, 1000, 1101, 1108,
         "[Synchro     ] Write lock in Field.cpp @ 42: Wait time: 101 ms, Lock time: 7 ms"},
        {false, true, 2000, 2101, 2101,
         "[Synchro     ] Read lock in Field.cpp @ 42: Wait time: 101 ms, Lock time: 0 ms"},
        {true, true, 3000, 3100, 9000, nullptr},
        {false, true, 4000, 4100, 4100, nullptr},
        {false, false, 5000, 5000, 60000, nullptr},
        {true, false, 6000, 6101, 6108, nullptr},
        {false, false, 7000, 7101, 7101, nullptr},
    };
    for (const SCase& o : aCases)
    {
        oClock.Script({o.iRequest, o.iGranted, o.iReleased});
        oLog.Clear();
        std::optional<std::thread> oHolder;
        std::atomic<bool> bHeld{false}, bRelease{false};
        if (o.bWaits)
        {
            oHolder.emplace(
                [&]
                {
                    CWrite oWrite(oMutex, __FILE__, __LINE__);
                    std::lock_guard g(oWrite);
                    bHeld = true;
                    WaitFor([&] { return bRelease.load(); });
                });
            WaitFor([&] { return bHeld.load(); });
        }
        std::thread oTested(
            [&]
            {
                if (o.bWrite)
                {
                    CWrite oLock(oMutex, "C:\\Sources\\Engine\\Field.cpp", 42);
                    std::lock_guard g(oLock);
                }
                else
                {
                    CRead oLock(oMutex, "C:\\Sources\\Engine\\Field.cpp", 42);
                    std::lock_guard g(oLock);
                }
            });
        if (oHolder)
        {
            WaitUntilBlocked(oMutex, 1);
            bRelease = true;
            oHolder->join();
        }
        oTested.join();
        const std::vector<std::string> aLines = oLog.aLines();
        if (o.pszLine)
        {
            ASSERT_EQ(aLines.size(), 1u) << o.iRequest;
            EXPECT_EQ(aLines[0], o.pszLine);
        }
        else
            EXPECT_TRUE(aLines.empty()) << o.iRequest;
    }
}

// Writers release with a plain store that may read the waiting flags before its store is
// seen. Holds from none to twice a waiter's spin send waiters to sleep now and then, just
// as releases happen: every one of them must be woken by a release, as nothing else wakes
// them here. A stall (no lock granted for seconds) fails the test.
TEST(ReadWriteMutex, ReleasesWakeEverySleeper)
{
    YReadWriteMutex oMutex;
    constexpr int nThreads = 4, nRounds = 600;
    std::atomic<int64_t> nGranted{0};
    std::atomic<int> nFinished{0};
    std::vector<std::thread> aThreads;
    for (int t = 0; t < nThreads; ++t)
        aThreads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < nRounds; ++i)
                {
                    const int iHold = (i * 13 + t * 7) % 41;
                    switch ((i + t) % 3)
                    {
                    case 0:
                    {
                        CWrite w(oMutex, __FILE__, __LINE__);
                        std::lock_guard g(w);
                        Hold(iHold);
                        break;
                    }
                    case 1:
                    {
                        CRead r(oMutex, __FILE__, __LINE__);
                        std::lock_guard g(r);
                        Hold(iHold);
                        break;
                    }
                    default:
                        UnderUpgrade(oMutex, [iHold] { Hold(iHold); });
                        break;
                    }
                    ++nGranted;
                }
                ++nFinished;
            });
    bool bStalled = false;
    int64_t nLast = -1;
    auto oLastProgress = std::chrono::steady_clock::now();
    while (nFinished < nThreads && !bStalled)
    {
        std::this_thread::sleep_for(10ms);
        const auto oNow = std::chrono::steady_clock::now();
        if (nGranted != nLast)
        {
            nLast = nGranted;
            oLastProgress = oNow;
        }
        else if (oNow - oLastProgress > 10s)
            bStalled = true;
    }
    if (bStalled)
    {
        // The sleepers cannot be joined: end here rather than hang.
        ADD_FAILURE() << "a waiter slept through every release";
        std::abort();
    }
    for (std::thread& o : aThreads)
        o.join();
    EXPECT_EQ(nGranted, int64_t(nThreads) * nRounds);
    EXPECT_TRUE(bWriteFreeFromOtherThread(oMutex));
}
