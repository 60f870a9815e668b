#pragma once

// Runs functions on the main thread for any other thread, on top of Qt's queued signal
// delivery: blocking (the caller waits until the function has run) or not (the functions
// of one caller run in the order they were sent). One executor is created on the main
// thread before the event loop starts.

#include <QObject>

#include <functional>

namespace Kv
{

class CMainThreadExecutor : public QObject
{
    Q_OBJECT

public:
    // Must be built on the main thread: its slots run on the thread that owns it.
    CMainThreadExecutor();
    ~CMainThreadExecutor() override;

    // The executor that emissions go through; null before the start-up created one.
    static CMainThreadExecutor* poCurrent();

    // On the main thread (the pool's main-thread mark) calls the function at once;
    // elsewhere sends it to the main thread. A blocking caller must not hold a lock that
    // the function or the main thread needs. Without an executor nothing runs: the event
    // loop that would run it is gone or not yet there.
    static void ExecuteInMainThread(std::function<void()> fnFunction, bool bBlocking);

signals:
    void MainThreadExecBlocking(std::function<void()> fnFunction);
    void MainThreadExecNonBlocking(std::function<void()> fnFunction);

private slots:
    void OnMainThreadExecBlocking(std::function<void()> fnFunction);
    void OnMainThreadExecNonBlocking(std::function<void()> fnFunction);
};

} // namespace Kv

Q_DECLARE_METATYPE(std::function<void()>)
