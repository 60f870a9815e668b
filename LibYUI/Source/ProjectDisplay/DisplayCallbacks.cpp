/*
 * Turns the display's events into text commands and queues them on an executor. The typed senders
 * format their values with strIndex and strNumber and pass through Send, which prefers the
 * executor set by SetExecutor and otherwise takes the main window.
 */
#include "ProjectDisplay/DisplayCallbacks.h"

#include "Executors/CSharpExecutor.h"
#include "GeometryInstance/GeometryInstance.h"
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
    // Loaded once into a local, so a SetExecutor on another thread cannot change the pointer
    // between test and use.
    CSharpExecutor* po = s_poExecutor.load();
    if (!po)
        po = CMainWindow::poGetInstance();
    if (po)
        po->QueueCommand(YCommand(QStringLiteral("CallbacksInternal"), strCallback, astrArguments));
}

QString strNumber(double d)
{
    // Fixed notation avoids exponents: 0.0000001 becomes "0.0000001000".
    return QString::number(d, 'f', 10);
}

QString strIndex(const CGeometryInstance& oObject)
{
    return QString::number(oObject.nOriginalIndex);
}

void SendLayoutChanged(const CGeometryInstance& oObject, const QString& strFlag)
{
    const TY3Vector<float> vec = oObject.vecPostOffset();
    Send(QStringLiteral("OnLayoutChanged"), {strIndex(oObject), strNumber(vec.x), strNumber(vec.y), strNumber(vec.z),
                                             strNumber(oObject.fPostZRotation()), strFlag});
}

void SendScaleChanged(const CGeometryInstance& oObject)
{
    const TY3Vector<float> vec = oObject.vecScale();
    Send(QStringLiteral("OnScaleChanged"), {strIndex(oObject), strNumber(vec.x), strNumber(vec.y), strNumber(vec.z)});
}

void SetExecutor(CSharpExecutor* poExecutor)
{
    s_poExecutor.store(poExecutor);
}

} // namespace Kv::DisplayCallbacks
