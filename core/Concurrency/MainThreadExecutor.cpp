#include "Concurrency/MainThreadExecutor.h"

#include "Concurrency/ThreadPool.h"

#include <QThread>

#include <atomic>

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
    if (bBlocking)
        emit poExecutor->MainThreadExecBlocking(std::move(fnFunction));
    else
        emit poExecutor->MainThreadExecNonBlocking(std::move(fnFunction));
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
