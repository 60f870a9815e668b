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

#include <atomic>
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
    // Loads the app's assembly, runs its program ("NonInteractiveApp.Program") to the end on
    // the calling thread, then starts the timer: 0; 100 when the assembly cannot be loaded.
    int iRunNonInteractiveApp(const QString& strAppPath);

    // The generators: 0 when the file was written, 1 when it could not be; every failure
    // is reported through YSetError. The reference looks for its four templates under the
    // output path followed by "/Filter.md", "/Output.md", "/Pattern.md" and "/Shapers.md".
    int iMakeDoc(const QString& strPath);
    int iMakeShaperAPI(const QString& strPath);
    int iMakeShaperDatabase(const QString& strPath);

    // A project change (app runs only): the recipe runs again once the current run ends,
    // so the run ends only after a run that saw the last change. Any thread.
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
    // Project changes arrive on the action stack's thread as well as the main one.
    std::atomic<bool> m_bRecipeStarted{false};
    std::atomic<bool> m_bProjectChanged{false};
};

} // namespace Kv
