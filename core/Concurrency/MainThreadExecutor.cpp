#include "Concurrency/MainThreadExecutor.h"

#include "Concurrency/ThreadPool.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace Kv
{

namespace
{

std::atomic<CMainThreadExecutor*> s_poCurrent{nullptr};

int iRegisterFunctionType()
{
    static const int s_iType = qRegisterMetaType<std::function<void()>>("std::function<void()>");
    return s_iType;
}

} // namespace

CMainThreadExecutor::CMainThreadExecutor() : QObject(nullptr)
{
    s_poCurrent = this;
    iRegisterFunctionType();
    connect(this, &CMainThreadExecutor::MainThreadExecBlocking, this,
            &CMainThreadExecutor::OnMainThreadExecBlocking, Qt::BlockingQueuedConnection);
    connect(this, &CMainThreadExecutor::MainThreadExecNonBlocking, this,
            &CMainThreadExecutor::OnMainThreadExecNonBlocking, Qt::QueuedConnection);
}

CMainThreadExecutor::~CMainThreadExecutor()
{
    CMainThreadExecutor* poThis = this;
    s_poCurrent.compare_exchange_strong(poThis, nullptr);
}

CMainThreadExecutor* CMainThreadExecutor::poCurrent()
{
    return s_poCurrent;
}

void CMainThreadExecutor::ExecuteInMainThread(std::function<void()> fnFunction, bool bBlocking)
{
    YThreadPool::poGlobal();
    if (YThreadPool::iCurrentThreadIndex() == YThreadPool::nMainThreadMark)
    {
        fnFunction();
        return;
    }
    CMainThreadExecutor* poExecutor = s_poCurrent;
    if (!poExecutor)
        return;
    // A blocking emission from the executor's own thread would wait for itself.
    if (bBlocking && QThread::currentThread() == poExecutor->thread())
    {
        fnFunction();
        return;
    }
    if (!bBlocking)
    {
        emit poExecutor->MainThreadExecNonBlocking(std::move(fnFunction));
        return;
    }
    // The blocking connection already returns only after the slot ran; the handshake
    // states that ordering with the standard library's primitives as well, so that what
    // the function wrote is plainly visible to this thread (race detectors included,
    // which cannot see into Qt's own semaphore).
    struct SDone
    {
        std::mutex oLock;
        std::condition_variable oCondition;
        bool bDone = false;
    };
    auto poDone = std::make_shared<SDone>();
    emit poExecutor->MainThreadExecBlocking(
        [fnFunction = std::move(fnFunction), poDone]
        {
            fnFunction();
            std::lock_guard oGuard(poDone->oLock);
            poDone->bDone = true;
            poDone->oCondition.notify_all();
        });
    std::unique_lock oGuard(poDone->oLock);
    poDone->oCondition.wait(oGuard, [&] { return poDone->bDone; });
}

void CMainThreadExecutor::OnMainThreadExecBlocking(std::function<void()> fnFunction)
{
    fnFunction();
}

void CMainThreadExecutor::OnMainThreadExecNonBlocking(std::function<void()> fnFunction)
{
    fnFunction();
}

} // namespace Kv
