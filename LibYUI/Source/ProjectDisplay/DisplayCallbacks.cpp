#include "ProjectDisplay/DisplayCallbacks.h"

#include "Executors/CSharpExecutor.h"
#include "MainWindow/MainWindow.h"
#include "Runtime/Command.h"

#include <atomic>

namespace Kv::DisplayCallbacks
{

namespace
{

std::atomic<CSharpExecutor*> s_poExecutor{nullptr};

} // namespace

void Send(const QString& strCallback, const QStringList& astrArguments)
{
    CSharpExecutor* po = s_poExecutor.load();
    if (!po)
        po = CMainWindow::poGetInstance();
    if (po)
        po->QueueCommand(YCommand(QStringLiteral("CallbacksInternal"), strCallback, astrArguments));
}

QString strNumber(double d)
{
    return QString::number(d, 'f', 10);
}

void SetExecutor(CSharpExecutor* poExecutor)
{
    s_poExecutor.store(poExecutor);
}

} // namespace Kv::DisplayCallbacks
