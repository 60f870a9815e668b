/*
 * Checks where and when functions handed to ExecuteInMainThread run: through the event loop when
 * sent from another thread, at once when the caller already counts as the main thread. The fixture
 * builds the application and executor on the test's thread, and the tests that send from elsewhere
 * then pump the loop there until a condition holds. Results come back through locals captured by
 * reference, so each test waits for its functions before those locals go.
 */
#include "Concurrency/MainThreadExecutor.h"
#include "Concurrency/ThreadPool.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// A QCoreApplication for one test, with the executor built on this (the main) thread.
class MainThreadExecutorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_poApp = std::make_unique<QCoreApplication>(m_iArgc, m_apszArgv);
        m_poExecutor = std::make_unique<Kv::CMainThreadExecutor>();
    }
    void TearDown() override
    {
        // Reverse of SetUp: the executor goes while the application it was built under still
        // exists.
        m_poExecutor.reset();
        m_poApp.reset();
    }
    // Runs the event loop until fnDone answers true (checked every few ms), at most 10 s.
    void RunEventLoopUntil(const std::function<bool()>& fnDone)
    {
        QTimer oPoll;
        QObject::connect(&oPoll, &QTimer::timeout,
                         [&]
                         {
                             // Asked only from inside the running loop, since a quit before exec()
                             // would have no effect. Quitting gives exec() the result 0, the
                             // timeout below gives 1.
                             if (fnDone())
                                 QCoreApplication::quit();
                         });
        oPoll.start(2);
        QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QCoreApplication::exec(), 0) << "timed out";
    }

    // QCoreApplication keeps references to argc and argv, so these members stand before m_poApp
    // and outlive it.
    int m_iArgc = 1;
    char m_szName[8] = "test";
    char* m_apszArgv[2] = {m_szName, nullptr};
    std::unique_ptr<QCoreApplication> m_poApp;
    std::unique_ptr<Kv::CMainThreadExecutor> m_poExecutor;
};

} // namespace

TEST_F(MainThreadExecutorTest, BlockingCallFromWorkerHasRunOnMainThread)
{
    QThread* poMain = QThread::currentThread();
    YThreadPool oPool(2);
    std::atomic<bool> bRanOnMain{false};
    std::atomic<bool> bSeenAfterReturn{false};
    std::atomic<bool> bDone{false};
    // The join covers only the handing over of the work. The blocking call inside needs the event
    // loop started below, so waiting for the task itself here would hang.
    std::thread(
        [&]
        {
            oPool.AddWork(
                [&]
                {
                    bool bRan = false; // plain: the blocking call orders it
                    Kv::CMainThreadExecutor::ExecuteInMainThread(
                        [&]
                        {
                            bRan = true;
                            bRanOnMain = QThread::currentThread() == poMain;
                        },
                        true);
                    bSeenAfterReturn = bRan;
                    // Set last, so that once the main thread sees it, both results are in place.
                    bDone = true;
                });
        })
        .join();
    RunEventLoopUntil([&] { return bDone.load(); });
    EXPECT_TRUE(bSeenAfterReturn) << "a blocking call returns after the function ran";
    EXPECT_TRUE(bRanOnMain);
    oPool.WaitForWork(true);
}

TEST_F(MainThreadExecutorTest, NonBlockingCallsKeepTheirOrder)
{
    QThread* poMain = QThread::currentThread();
    std::vector<int> aOrder; // touched only on the main thread
    std::atomic<bool> bAllOnMain{true};
    std::thread oSender(
        [&]
        {
            // i is captured by value because the loop has moved on by the time a function runs.
            for (int i = 0; i < 50; ++i)
                Kv::CMainThreadExecutor::ExecuteInMainThread(
                    [&, i]
                    {
                        if (QThread::currentThread() != poMain)
                            bAllOnMain = false;
                        aOrder.push_back(i);
                    },
                    false);
        });
    // All 50 calls are made before the check below, so an empty list shows that they were held
    // back, not that they came late.
    oSender.join();
    EXPECT_TRUE(aOrder.empty()) << "nothing runs before the event loop does";
    RunEventLoopUntil([&] { return aOrder.size() == 50; });
    std::vector<int> aExpected(50);
    for (int i = 0; i < 50; ++i)
        aExpected[size_t(i)] = i;
    EXPECT_EQ(aOrder, aExpected);
    EXPECT_TRUE(bAllOnMain);
}

TEST_F(MainThreadExecutorTest, MarkedThreadRunsAtOnce)
{
    // The pool's main-thread mark makes a call run at once, blocking or not, without an
    // event loop. (A thread of its own carries the mark, so no other test sees it.)
    std::thread(
        []
        {
            YThreadPool::MarkMainThread();
            for (bool bBlocking : {false, true})
            {
                // Fresh for each pass, so the first call's true cannot pass for the second's.
                bool bRan = false;
                Kv::CMainThreadExecutor::ExecuteInMainThread([&] { bRan = true; }, bBlocking);
                EXPECT_TRUE(bRan) << bBlocking;
            }
        })
        .join();
}

TEST_F(MainThreadExecutorTest, BlockingCallOnExecutorThreadDoesNotWaitForItself)
{
    bool bRan = false;
    // No event loop runs here, so a call that queued the function and waited would never return.
    Kv::CMainThreadExecutor::ExecuteInMainThread([&] { bRan = true; }, true);
    EXPECT_TRUE(bRan);
}
