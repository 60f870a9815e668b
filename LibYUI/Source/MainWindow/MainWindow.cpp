#include "MainWindow/MainWindow.h"

#include "Concurrency/MainThreadExecutor.h"
#include "Concurrency/ReadWriteMutex.h"
#include "Framework/Recipe.h"
#include "MainWindow/MyRootElement.h"
#include "MainWindow/NetworkRequestService.h"
#include "MainWindow/SliceDisplay.h"
#include "Project/ProjectView.h"
#include "Project/UIDelegation.h"
#include "ProjectDisplay/DisplayDelegation.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Command.h"
#include "Runtime/LogFile.h"
#include "Runtime/SettingsFile.h"
#include "Runtime/Variable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QMimeData>
#include <QTimerEvent>
#include <QUrl>

namespace Kv
{

namespace
{

std::atomic<CMainWindow*> s_poInstance{nullptr};

const QString strMainWindowKey = QStringLiteral("MainWindow");
const QString strEnvironmentKey = QStringLiteral("Environment");
const QString strDefaultPathKey = QStringLiteral("DefaultPath");

QJsonObject oSettingsObject(const QString& strKey)
{
    return YAppEnvironment::oSettings().oValue(strKey).toObject();
}

void StoreDefaultFolder(const QString& strFolder)
{
    QJsonObject oEnvironment = oSettingsObject(strEnvironmentKey);
    oEnvironment.insert(strDefaultPathKey, strFolder);
    YAppEnvironment::oSettings().SetValue(strEnvironmentKey, oEnvironment);
}

} // namespace

CMainWindow::CMainWindow() : CMainWindow(IProjectView::oProcess()) {}

CMainWindow::CMainWindow(IProjectView& oProjectView) : m_oProjectView(oProjectView)
{
    s_poInstance = this;
    m_pxRoot = std::make_shared<CMyRootElement>(&m_pxRoot, this, this);
    m_pxRoot->oInput().poProjectView = &m_oProjectView;
    setCentralWidget(m_pxRoot.get());
    m_pxRoot->AddReceiver(this);

    m_poFolderWatcher = std::make_unique<QFileSystemWatcher>();
    connect(m_poFolderWatcher.get(), &QFileSystemWatcher::directoryChanged, this, &CMainWindow::OnFolderChanged);

    m_poNetwork = std::make_unique<CNetworkRequestService>();
    InstallDelegationHooks();
    RestorePlacement();
    setAcceptDrops(true);
    m_bConstructing = false;
}

CMainWindow::~CMainWindow()
{
    // The app's worker thread runs what is queued on this object; an app that does not end
    // its call in time is left behind (the program is ending).
    if (!bWaitForQueue(5000))
        YLogFile::poGlobal()->Log("Warning", "The app's queued calls did not end before the window closed.");
    SavePlacement();
    UIDelegation::SetRootCommandRunner(nullptr);
    UIDelegation::SetAddRootElementReceiver(nullptr);
    DisplayDelegation::Uninstall();
    m_poNetwork.reset();
    s_poInstance = nullptr;
    m_poFileWatcher.reset();
    m_poFolderWatcher.reset();
    m_astrChangedFiles.clear();
    // The root goes while it is still the window's child, with its GL context: it releases
    // its GL objects in that context (taken out of the window, it would lose the context
    // first). Deleting a child widget takes it out of its parent.
    if (m_pxRoot)
    {
        m_pxRoot->RemoveReceiver(this);
        m_pxRoot.reset();
    }
}

void CMainWindow::InstallDelegationHooks()
{
    // Commands of the app's threads run on the root element on the GUI thread, later when
    // they come from elsewhere; the window may be gone by then.
    UIDelegation::SetRootCommandRunner(
        [](std::shared_ptr<YCommand> poCommand)
        {
            CMainThreadExecutor::ExecuteInMainThread(
                [poCommand]
                {
                    if (CMainWindow* poWindow = CMainWindow::poGetInstance())
                        poWindow->poRoot()->ExecuteCommand(*poCommand, nullptr);
                },
                false);
        });
    UIDelegation::SetAddRootElementReceiver(
        [](const std::shared_ptr<YVariable>& poVariable)
        {
            if (poVariable && YRootElement::m_poRoot)
                poVariable->AddReceiver(YRootElement::m_poRoot);
        });
    // Screenshots, thumbnails, the shown density, coloured previews and the colour bar.
    DisplayDelegation::Install();
}

CMainWindow* CMainWindow::poGetInstance()
{
    return s_poInstance.load();
}

void CMainWindow::RestorePlacement()
{
    const QJsonObject oPlacement = oSettingsObject(strMainWindowKey);
    if (!oPlacement.isEmpty())
    {
        const QString strState = oPlacement.value(QStringLiteral("State")).toString(QStringLiteral("maximized"));
        if (strState.compare(QLatin1String("maximized"), Qt::CaseInsensitive) == 0)
        {
            showMaximized();
            return;
        }
        const QString strPosition = oPlacement.value(QStringLiteral("Position")).toString();
        int aiBox[4] = {0, 0, 0, 0};
        if (!strPosition.isEmpty() && YElement::ParseIntList(aiBox, strPosition, false))
        {
            setGeometry(aiBox[0], aiBox[1], aiBox[2], aiBox[3]);
            show();
            return;
        }
    }
    // Neither says where: a window that takes most of the desktop is maximised.
    const QRect oDesktop = QApplication::desktop()->geometry();
    const double dWindowArea = double(width()) * double(height());
    const double dDesktopArea = double(oDesktop.width()) * double(oDesktop.height());
    if (dWindowArea < 0.75 * dDesktopArea)
        show();
    else
        showMaximized();
}

void CMainWindow::SavePlacement()
{
    QJsonObject oPlacement = oSettingsObject(strMainWindowKey);
    oPlacement.insert(QStringLiteral("State"),
                      isMaximized() ? QStringLiteral("maximized") : QStringLiteral("normal"));
    const QRect oBox = geometry();
    oPlacement.insert(QStringLiteral("Position"), QString::asprintf("%d,%d,%d,%d", oBox.left(), oBox.top(),
                                                                    oBox.width(), oBox.height()));
    YAppEnvironment::oSettings().SetValue(strMainWindowKey, oPlacement);
}

void CMainWindow::SetProjectExecutor(IYCommandExecutor* poExecutor)
{
    m_poProjectExecutor = poExecutor;
}

IYCommandExecutor& CMainWindow::oProjectExecutor()
{
    if (m_poProjectExecutor)
        return *m_poProjectExecutor;
    return m_oProjectView.oCommandExecutor();
}

// ---- Animation time and the idle recipe start ----

void CMainWindow::timerEvent(QTimerEvent* poEvent)
{
    if (m_iAnimationTimer == 0 || poEvent->timerId() != m_iAnimationTimer)
        return;
    const qint64 iMilliseconds = m_oAnimationClock.elapsed();
    if (iMilliseconds <= 0)
        return;
    m_oAnimationClock.restart();
    m_pxRoot->UpdateAnimations(float(iMilliseconds) * 0.001f);
    CheckIdleStart(fProjectIdleSeconds());
}

float CMainWindow::fProjectIdleSeconds()
{
    return oProjectView().fIdleSeconds();
}

void CMainWindow::CheckIdleStart(float fIdleSeconds)
{
    if (fIdleSeconds <= 3.0f)
    {
        m_bIdleStartDone = false;
        return;
    }
    if (m_bIdleStartDone)
        return;
    m_bIdleStartDone = true;
    StartRecipeIfNeverComputed();
}

void CMainWindow::StartRecipeIfNeverComputed()
{
    IProjectView& oProject = oProjectView();
    // One lock at a time: the recipe's, then the main result's; the thread starts under none,
    // since its run takes both.
    bool bHasSteps = false;
    {
        YReadWriteMutex::CReadLock oRead(oProject.oRecipe().m_oRecipeMutex, __FILE__, __LINE__);
        bHasSteps = !oProject.oRecipe().m_oSteps.empty();
    }
    if (!bHasSteps)
        return;
    bool bHasResult = false;
    {
        const std::shared_ptr<const IProjectView::IMainResult> poAccess = oProject.poAccessMainResult();
        bHasResult = poAccess->poMainResult() != nullptr;
    }
    if (!bHasResult)
        oProject.StartRecipeThread();
}

// ---- Closing ----

void CMainWindow::closeEvent(QCloseEvent* poEvent)
{
    if (m_bExitRequested)
    {
        FinishClose();
        poEvent->accept();
        return;
    }
    // The app decides: it answers "CloseApp" with "Application.Exit" or keeps the window.
    // An app that cannot answer (none bound, or its handler failed) would keep the window
    // open for good: the close goes ahead.
    if (CallCSharpMethod(YCommand(QStringLiteral("CallbacksInternal"), QStringLiteral("CloseApp"))))
    {
        poEvent->ignore();
        return;
    }
    YLogFile::poGlobal()->Log("Info", "The app did not answer the close request; closing the window.");
    m_bExitRequested = true;
    FinishClose();
    poEvent->accept();
}

void CMainWindow::FinishClose()
{
    if (m_iAnimationTimer != 0)
    {
        killTimer(m_iAnimationTimer);
        m_iAnimationTimer = 0;
    }
    if (CSliceDisplay* poSlices = CSliceDisplay::poGet(false, 0))
    {
        poSlices->close();
        delete poSlices;
    }
    oProjectView().oBroadcaster().RemoveReceiver(this);
    if (m_pxRoot->context())
    {
        m_pxRoot->makeCurrent();
        m_pxRoot->ReleaseGLResourcesRecursive();
        m_pxRoot->doneCurrent();
    }
    else
        m_pxRoot->ReleaseGLResourcesRecursive();
}

void CMainWindow::RequestExit()
{
    m_bExitRequested = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// ---- Dropped files ----

void CMainWindow::dragEnterEvent(QDragEnterEvent* poEvent)
{
    if (!m_bAllowDrops)
    {
        poEvent->ignore();
        return;
    }
    poEvent->setDropAction(Qt::CopyAction);
    poEvent->accept();
}

void CMainWindow::dragMoveEvent(QDragMoveEvent* poEvent)
{
    if (!m_bAllowDrops)
    {
        poEvent->ignore();
        return;
    }
    poEvent->setDropAction(Qt::CopyAction);
    poEvent->accept();
}

void CMainWindow::dropEvent(QDropEvent* poEvent)
{
    if (!m_bAllowDrops)
    {
        poEvent->ignore();
        return;
    }
    poEvent->setDropAction(Qt::CopyAction);
    poEvent->accept();
    QStringList astrPaths;
    for (const QUrl& oUrl : poEvent->mimeData()->urls())
        astrPaths.append(oUrl.toLocalFile());
    LoadFiles(astrPaths);
}

void CMainWindow::LoadFiles(const QStringList& astrPaths)
{
    // Apps split the text on '|'.
    CallCSharpMethod(YCommand(QStringLiteral("CallbacksInternal"), QStringLiteral("LoadFiles"),
                              {astrPaths.join(QLatin1Char('|'))}));
}

// ---- Default folder of file dialogs ----

QString CMainWindow::strDefaultPath()
{
    const QString strStored = oSettingsObject(strEnvironmentKey).value(strDefaultPathKey).toString();
    if (!strStored.isEmpty() && QFileInfo(strStored).isDir())
        return strStored;
    return YAppEnvironment::oGlobal().strCoreDocumentsFolder();
}

void CMainWindow::SetDefaultPathFromSelection(const QString& strSelection)
{
    if (strSelection.isEmpty())
        return;
    // The ',' join of a multiple choice is what apps split on; the first path names the folder.
    const QString strFirst = strSelection.section(QLatin1Char(','), 0, 0);
    const QString strFolder = QFileInfo(strFirst).absolutePath();
    if (!strFolder.isEmpty())
        StoreDefaultFolder(strFolder);
}

void CMainWindow::SetDefaultPathFromFile(const QString& strPath)
{
    StoreDefaultFolder(QFileInfo(strPath).absolutePath());
}

} // namespace Kv
