#pragma once

// Runs the engine without a window: a command script, an app started without its user
// interface, and the three generators (shaper reference, C# wrapper, shaper database).
// Script and app runs are driven by a zero-interval timer on the main thread: first the
// project commands the script collected, one per tick, then the recipe, then the end of
// the event loop once the recipe thread has finished.

#include "Executors/CSharpExecutor.h"
#include "Runtime/Broadcaster.h"
#include "Runtime/Environment.h"

#include <QObject>
#include <QString>

#include <climits>
#include <list>

class YCommand;

namespace Kv
{

class CNonInteractiveExecutor : public QObject, public IYReceiver, public CSharpExecutor
{
    Q_OBJECT

public:
    // Scripts larger than this are refused.
    static constexpr qint64 nMaxScriptBytes = 64ll * 1024 * 1024;

    CNonInteractiveExecutor();
    ~CNonInteractiveExecutor() override;

    // 0 when the script was set and the timer started; 1 when the file cannot be opened
    // (an empty path included); 2 when it is larger than 64 MB.
    int iExecuteKvscript(const QString& strPath);
    // Apps run through the C# host, which this build does not start yet: 100 (the app's
    // assembly cannot be loaded).
    int iRunNonInteractiveApp(const QString& strAppPath);

    // The generators: 0 when the file was written, 1 when it could not be; every failure
    // is reported through YSetError. The reference looks for its four templates under the
    // output path followed by "/Filter.md", "/Output.md", "/Pattern.md" and "/Shapers.md".
    int iMakeDoc(const QString& strPath);
    int iMakeShaperAPI(const QString& strPath);
    int iMakeShaperDatabase(const QString& strPath);

    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override;

    bool bRecipeStarted() const { return m_bRecipeStarted; }
    const std::list<YCommand>& aPendingCommands() const { return m_aPendingCommands; }

protected:
    void timerEvent(QTimerEvent* poEvent) override;

private:
    void StartRecipe();

    YEnvironment m_oEnvironment; // where the collected project commands run
    std::list<YCommand> m_aPendingCommands;
    int m_iTimerId = INT_MAX;
    bool m_bRecipeStarted = false;
};

} // namespace Kv
