#pragma once

// The display's reports to the app: commands of the receiver "CallbacksInternal", appended
// in order to the main window's queue of app commands, which its C# worker thread runs.
// Any thread; nothing is sent while there is no main window (and no stand-in executor).

#include <QString>
#include <QStringList>

class CSharpExecutor;

namespace Kv
{
class CGeometryInstance;
}

namespace Kv::DisplayCallbacks
{

void Send(const QString& strCallback, const QStringList& astrArguments = {});
// A number as the app reads it: fixed notation with 10 decimals (12.5 -> "12.5000000000").
QString strNumber(double d);
// An object's index in base 10.
QString strIndex(const CGeometryInstance& oObject);
// "OnLayoutChanged": index, post offset X, Y, Z, post Z rotation and the flag text.
void SendLayoutChanged(const CGeometryInstance& oObject, const QString& strFlag);
// "OnScaleChanged": index and the scale X, Y, Z.
void SendScaleChanged(const CGeometryInstance& oObject);
// The executor that takes the reports instead of the main window's; null gives them back
// to the main window. For tests and tools that run without a window.
void SetExecutor(CSharpExecutor* poExecutor);

} // namespace Kv::DisplayCallbacks
