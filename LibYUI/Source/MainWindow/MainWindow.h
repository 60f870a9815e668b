#pragma once

// The one top-level window of an interactive run. It owns the root element of the UI and
// shows it as its central widget; loads the app's UI when the root's GL context is ready and
// again on "ReloadApp"; watches a folder app's files; asks the app before it closes; hands
// dropped files to the app; serves the application's window commands; and queues commands
// for the app's C# worker thread (its CSharpExecutor base).
//
// GUI thread only, except: poGetInstance (the pointer changes only in the constructor and
// destructor), ExecuteCommand (any thread: the app's calls through the flat interface),
// RequestAppReload (posts to the GUI thread) and the default-path helpers of file dialogs.

#include "Executors/CSharpExecutor.h"
#include "Runtime/Broadcaster.h"
#include "Runtime/CommandExecutor.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class QFileSystemWatcher;
class YRootElement;

namespace Kv
{

class CNetworkRequestService;
class IProjectView;

class CMainWindow : public QMainWindow, public CSharpExecutor, public IYCommandExecutor, public IYReceiver
{
    Q_OBJECT
public:
    // Builds the root element over the project (its trees show it), restores the window's
    // place from the settings and shows it. Without a project, the process's.
    CMainWindow();
    explicit CMainWindow(IProjectView& oProjectView);
    // Saves the window's place into the settings.
    ~CMainWindow() override;

    // The window, null when there is none.
    static CMainWindow* poGetInstance();

    YRootElement* poRoot() const { return m_pxRoot.get(); }
    IProjectView& oProjectView() const { return m_oProjectView; }

    // Hands the files to the app as one '|'-joined "CallbacksInternal.LoadFiles" call.
    void LoadFiles(const QStringList& astrPaths);
    // Lets the next close end the program, and closes (queued, from the event loop).
    void RequestExit();
    bool bExitRequested() const { return m_bExitRequested; }

    // Whether dragged files are taken (false at start).
    void SetAllowDragAndDrop(bool bAllow) { m_bAllowDrops = bAllow; }
    bool bAllowDragAndDrop() const { return m_bAllowDrops; }

    // ---- Window commands (MainWindowCommands.cpp) ----
    void ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment) override;

    // ---- App loading and file watching (MainWindowAppLoad.cpp) ----
    // Message 5 of the root element's broadcaster loads the app's UI.
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender) override;
    // Posts a new app load to the GUI thread; nothing before the first load.
    void RequestAppReload();
    // Makes the global project the one the UI works on.
    void AttachProjectDisplay();
    bool bAppLoaded() const { return m_bAppLoaded; }
    QString strPendingAppPath();
    // What the developer toolbar shows for the changed file names, in the order reported.
    static QString strChangeMessage(const QStringList& astrNames);

    // ---- Default folder of file dialogs (settings "Environment" / "DefaultPath") ----
    // The stored folder while it exists, else the core documents folder.
    static QString strDefaultPath();
    // Stores the folder of the first of the ','-joined paths; nothing for an empty text.
    static void SetDefaultPathFromSelection(const QString& strSelection);
    static void SetDefaultPathFromFile(const QString& strPath);

    // The executor of project and printer commands: the global project unless a test names
    // another (null puts the project back).
    void SetProjectExecutor(IYCommandExecutor* poExecutor);

public slots:
    void OnFileChanged(const QString& strPath);
    void OnFolderChanged(const QString& strPath);

protected:
    void timerEvent(QTimerEvent* poEvent) override;
    void closeEvent(QCloseEvent* poEvent) override;
    void dragEnterEvent(QDragEnterEvent* poEvent) override;
    void dragMoveEvent(QDragMoveEvent* poEvent) override;
    void dropEvent(QDropEvent* poEvent) override;

    // How long the global project has been left alone, in seconds.
    virtual float fProjectIdleSeconds();
    // Starts the recipe thread when the recipe has steps and has never produced a result.
    virtual void StartRecipeIfNeverComputed();
    // The idle rule of the animation tick: one start per idle period above 3 seconds.
    void CheckIdleStart(float fIdleSeconds);

private:
    // The root command runner and the root receiver of variables, for the layers below.
    void InstallDelegationHooks();
    void RestorePlacement();
    void SavePlacement();
    // The close that ends the program: timers, slice display, GL resources.
    void FinishClose();
    // The app loading sequence (a failed switch of app stops it early).
    void LoadApp();
    bool bSwitchToPendingApp();
    void WatchAppFiles();
    // UI.xml into the root element: mode 2 wraps it in the developer shell, mode 1 reads
    // it from the open package (MainWindowUI.cpp).
    void LoadUI(int iMode);
    // The menu bar the UI XML built, when there is one.
    void InstallMenuBar();
    IYCommandExecutor& oProjectExecutor();
    // Commands that need the app's UI loaded (receivers other than the app and "Application").
    void ExecuteWindowCommand(const YCommand& oCommand, const YEnvironment* poEnvironment);

    IProjectView& m_oProjectView;
    std::shared_ptr<YRootElement> m_pxRoot;
    bool m_bConstructing = true;
    bool m_bAllowDrops = false;
    std::atomic<bool> m_bExitRequested{false};
    QElapsedTimer m_oAnimationClock;
    int m_iAnimationTimer = 0;
    bool m_bIdleStartDone = false;
    std::unique_ptr<QFileSystemWatcher> m_poFileWatcher;
    std::unique_ptr<QFileSystemWatcher> m_poFolderWatcher;
    QStringList m_astrChangedFiles;
    std::atomic<bool> m_bAppLoaded{false};
    std::recursive_mutex m_oReloadMutex;
    // Guarded by m_oReloadMutex: "ReloadApp" may come from the app's threads.
    QString m_strPendingAppPath;
    std::unique_ptr<CNetworkRequestService> m_poNetwork;
    IYCommandExecutor* m_poProjectExecutor = nullptr;
};

} // namespace Kv
