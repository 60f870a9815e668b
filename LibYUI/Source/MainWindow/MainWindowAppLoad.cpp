// Loading the app's UI into the main window (first load, reloads and switches of app), and
// watching a folder app's files for the developer toolbar.

#include "MainWindow/MainWindow.h"

#include "AssetManager.h"
#include "Concurrency/MainThreadExecutor.h"
#include "Executors/CSharpExecutor.h"
#include "Project/ProjectView.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "RootElement.h"
#include "Runtime/AppConfiguration.h"
#include "Runtime/Command.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "Undo/ActionStack.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMessageBox>

namespace Kv
{

QString CMainWindow::strPendingAppPath()
{
    std::lock_guard oGuard(m_oReloadMutex);
    return m_strPendingAppPath;
}

void CMainWindow::ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender)
{
    if (eMessage != YRootElement::eGLInitialized || !m_pxRoot ||
        poSender != static_cast<YBroadcaster*>(m_pxRoot.get()))
        return;
    if (m_bConstructing)
    {
        // Qt makes the root's context while the constructor shows the window: the app loads
        // from the event loop, once the window is whole and the start-up has hooked it up.
        QMetaObject::invokeMethod(
            this, [this] { ReceiveMessage(YRootElement::eGLInitialized, m_pxRoot.get()); }, Qt::QueuedConnection);
        return;
    }
    LoadApp();
}

bool CMainWindow::bSwitchToPendingApp()
{
    const QString strPath = strPendingAppPath();
    if (strPath.isEmpty())
        return true;
    YAssetManager& oAssets = YAssetManager::oGetInstance();
    const QString strPreviousRoot = oAssets.strAssetFolder();
    const bool bPreviousPackage = oAssets.bArchiveOpen();
    if (oAssets.bSetAssetFolder(strPath, true) || oAssets.bOpenAssetArchive(strPath))
    {
        {
            std::lock_guard oGuard(m_oReloadMutex);
            if (m_strPendingAppPath == strPath)
                m_strPendingAppPath.clear();
        }
        // The title and the app's other settings come from the new app's Configuration.xml.
        YAppConfiguration::oGetInstance().Load();
        oProjectView().Reset();
        return true;
    }
    // The running app stays: its own files must still load, so the assets go back to it.
    if (bPreviousPackage)
        oAssets.bOpenAssetArchive(strPreviousRoot);
    else
        oAssets.SetAssetFolder(strPreviousRoot);
    YLogFile::poGlobal()->LogText("Warning", QStringLiteral("App not opened: ") + strPath);
    QMessageBox::critical(this, YTr("Error Opening App"), YTr("The application package or folder could not be opened"),
                          QMessageBox::Ok);
    return false;
}

void CMainWindow::LoadApp()
{
    if (!bSwitchToPendingApp())
        return;
    YAssetManager& oAssets = YAssetManager::oGetInstance();
    // The start-up bound the first load's assembly; a reload binds the app's assembly as it
    // is now (rebuilt, or another app's), and the one bound before stays when that fails.
    if (m_bAppLoaded)
        CSharpExecutor::bLoadCSharpAssembly(oAssets.strAssetFolder(), true);
    const bool bDeveloperMode = !oAssets.bArchiveOpen();

    LoadUI(bDeveloperMode ? 2 : 1);
    m_pxRoot->ExecuteCommand(YCommand(QStringLiteral("ProjectDisplay"), QStringLiteral("ProjectCreated")), nullptr);
    AttachProjectDisplay();
    if (!m_bAppLoaded)
    {
        m_oAnimationClock.start();
        m_iAnimationTimer = startTimer(20, Qt::CoarseTimer);
    }
    else
        m_pxRoot->ExecuteCommand(YCommand(QStringLiteral("WhiteOut"), QStringLiteral("Fade")), nullptr);
    InstallMenuBar();

    QString strTitle = QString::fromStdString(YAppConfiguration::oGetInstance().strValue("AppName"));
    if (bDeveloperMode)
    {
        strTitle += QStringLiteral(" (Developer Mode)");
        WatchAppFiles();
    }
    setWindowTitle(strTitle);
    m_bAppLoaded = true;
    m_pxRoot->OnCreated();
    oProjectView().ProfilesChanged();
}

void CMainWindow::WatchAppFiles()
{
    m_astrChangedFiles.clear();
    m_poFileWatcher = std::make_unique<QFileSystemWatcher>();
    QStringList astrNames;
    YAssetManager::oGetInstance().GetAssetNames(astrNames);
    if (astrNames.isEmpty())
        return;
    connect(m_poFileWatcher.get(), &QFileSystemWatcher::fileChanged, this, &CMainWindow::OnFileChanged);
    // Files that cannot be watched (gone meanwhile) are passed over.
    m_poFileWatcher->addPaths(astrNames);
}

void CMainWindow::AttachProjectDisplay()
{
    YActionStack::SetPrimary(&oProjectView().oActionStack());
    // Without a project display the UI works on the project only through commands.
    if (auto* poDisplay = dynamic_cast<CProjectDisplay*>(m_pxRoot->poFindByPath(QStringLiteral("ProjectDisplay"))))
        poDisplay->OnActiveProjectChanged();
}

void CMainWindow::RequestAppReload()
{
    std::lock_guard oGuard(m_oReloadMutex);
    if (!m_bAppLoaded)
        return;
    CMainWindow* poWindow = this;
    CMainThreadExecutor::ExecuteInMainThread(
        [poWindow]
        {
            // The window may be gone by the time the main thread gets here.
            if (CMainWindow::poGetInstance() == poWindow && poWindow->m_pxRoot)
                poWindow->ReceiveMessage(YRootElement::eGLInitialized, poWindow->m_pxRoot.get());
        },
        false);
}

QString CMainWindow::strChangeMessage(const QStringList& astrNames)
{
    const int n = int(astrNames.size());
    if (n == 0)
        return {};
    if (n == 1)
        return QStringLiteral("Change detected (") + astrNames[0] + QLatin1Char(')');
    if (n <= 3)
        return QStringLiteral("Changes detected (") + astrNames.join(QStringLiteral(", ")) + QLatin1Char(')');
    QString strMessage = QStringLiteral("Changes detected (");
    for (int i = 0; i < 3; ++i)
        strMessage += astrNames[i] + QStringLiteral(", ");
    if (n == 4)
        return strMessage + QStringLiteral("and one other)");
    return strMessage + QStringLiteral("and ") + QString::number(n - 3) + QStringLiteral(" others)");
}

void CMainWindow::OnFileChanged(const QString& strPath)
{
    const QString strName = strPath.section(QLatin1Char('/'), -1);
    if (!m_astrChangedFiles.contains(strName))
        m_astrChangedFiles.append(strName);
    // An editor that saves by writing a new file and renaming it over the old one ends the
    // watch on the old file: watch the path again while it exists.
    if (m_poFileWatcher && QFileInfo::exists(strPath) && !m_poFileWatcher->files().contains(strPath))
        m_poFileWatcher->addPath(strPath);
    m_pxRoot->ExecuteCommand(YCommand(QStringLiteral("DevToolbar"), QStringLiteral("OnFileChanged"),
                                      {strChangeMessage(m_astrChangedFiles)}),
                             nullptr);
}

void CMainWindow::OnFolderChanged(const QString& strPath)
{
    m_pxRoot->ExecuteCommand(YCommand(QStringLiteral("CSharp"), QStringLiteral("OnFolderChanged"), {strPath}),
                             nullptr);
}

} // namespace Kv
