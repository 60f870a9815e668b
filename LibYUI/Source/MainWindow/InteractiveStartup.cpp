/*
 * Carries an interactive session from the loaded app to the exit code and undoes its global
 * settings on the way out. The app must load and accept this build before translators, surface
 * format and window are set up. An inner block holds the main-thread executor and the window, so
 * both end while the translations and the format are still in place. A static object at the end
 * registers the run and the link question with the lower layers.
 */
#include "MainWindow/InteractiveStartup.h"

#include "Concurrency/MainThreadExecutor.h"
#include "Executors/CSharpExecutor.h"
#include "Executors/MainExecutor.h"
#include "Executors/UrlOpening.h"
#include "MainWindow/MainWindow.h"
#include "Project/UIDelegation.h"
#include "RootElement.h"
#include "Runtime/AppConfiguration.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/BuildNumber.h"
#include "Runtime/Command.h"
#include "Runtime/LogFile.h"
#include "Runtime/RuntimeStart.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"
#include "Simd/SystemInfo.h"
#include "Startup/AppWorkflowUtilities.h"
#include "Startup/ArgumentManager.h"
#include "Startup/RunDelegation.h"
#include "UserInteractable.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTranslator>

namespace Kv
{

QString strUpdateNeededText(const QString& strCurrent, const QString& strRequired)
{
    // Both texts go in with one call, so a percent sign in the first is not taken for a
    // placeholder of the second.
    return QStringLiteral("Plexa Core needs to be updated to start this app.\n\nCurrent version:  %1\n"
                          "Required version: %2\n\nPlease download the latest version.")
        .arg(strCurrent, strRequired);
}

void LogGraphicsFacts()
{
    YLogFile* poLog = YLogFile::poGlobal();
    const YSystemInfo& oInfo = YSystemInfo::oGlobal();
    poLog->LogText("PlexaCore", QStringLiteral("OpenGL vendor: ") + oInfo.strGPU(YSystemInfo::GLVendor));
    poLog->LogText("PlexaCore", QStringLiteral("OpenGL renderer: ") + oInfo.strGPU(YSystemInfo::GLRenderer));
    poLog->LogText("PlexaCore", QStringLiteral("OpenGL version: ") + oInfo.strGPU(YSystemInfo::GLVersion));
    // The amount is in bytes, with -1 for unknown; shifting by 20 turns 4294967296 into 4096 MB.
    const int64_t lnTotal = oInfo.lnGPUMemory(YSystemInfo::GLGPUMemoryTotalAvailable);
    if (lnTotal != -1)
        poLog->Log("PlexaCore", "Total video memory size: %u MB", unsigned(lnTotal >> 20));
    const int64_t lnAvailable = oInfo.lnGPUMemory(YSystemInfo::GLGPUMemoryCurrentAvailable);
    if (lnAvailable != -1)
        poLog->Log("PlexaCore", "Available video memory size: %u MB", unsigned(lnAvailable >> 20));
    const int iSize = oInfo.iMax3DTextureSize();
    poLog->Log("PlexaCore", "Maximum 3D texture size: %dx%dx%d", iSize, iSize, iSize);
    for (const char* szExtension : {"GL_ARB_texture_rectangle", "GL_ARB_shader_texture_lod", "GL_EXT_gpu_shader4",
                                    "GL_ARB_vertex_array_object", "GL_NVX_gpu_memory_info"})
        poLog->Log("PlexaCore", "Checking for %s: %s", szExtension,
                   oInfo.bHasGLExtension(QString::fromLatin1(szExtension)) ? "present" : "NOT present");
}

namespace
{

// The graphics facts from the window's own context when it has one by now, else from a
// context made for the purpose on the same driver.
void LogGraphicsFactsOf(CMainWindow& oWindow)
{
    YRootElement* poRoot = oWindow.poRoot();
    if (poRoot && poRoot->context() && poRoot->context()->isValid())
    {
        poRoot->makeCurrent();
        LogGraphicsFacts();
        poRoot->doneCurrent();
        return;
    }
    // Declared before the context, so that the context is destroyed first and never outlives its
    // surface.
    QOffscreenSurface oSurface;
    oSurface.create();
    QOpenGLContext oContext;
    if (oContext.create() && oContext.makeCurrent(&oSurface))
    {
        LogGraphicsFacts();
        oContext.doneCurrent();
        return;
    }
    LogGraphicsFacts();
}

} // namespace

int iRunInteractive(const std::shared_ptr<CArgumentManager>& poArguments,
                    std::shared_ptr<CNonInteractiveExecutor> poExecutor, IProjectView& oProjectView)
{
    YLogFile::poGlobal()->Log("PlexaCore", "Interactive mode");
    const QString strLogFolder = poArguments->strGetFlag("logpath");
    if (!strLogFolder.isEmpty())
        UIDelegation::MoveLogToFolder(strLogFolder);
    YAppEnvironment::oGlobal().SetInteractive(true);
    // Scripts and apps without a window are this executor's work; the window has its own.
    poExecutor.reset();
    // The app's author may rebuild it while it runs ("ReloadApp" binds the new build).
    struct SLoadFromCopies
    {
        // Tied to the scope of the run, so the early returns with 100 and 0 switch loading from
        // copies off again too.
        SLoadFromCopies() { CSharpExecutor::SetLoadFromCopies(true); }
        ~SLoadFromCopies() { CSharpExecutor::SetLoadFromCopies(false); }
    } const oLoadFromCopies;

    if (!CSharpExecutor::bLoadCSharpAssembly(poArguments->strApp(), true))
        return 100;
    YApplyAppNameToLog();
    CAppWorkflowUtilities::CreateCSharpAppFolders();

    YAppConfiguration::oGetInstance().Load();
    // Asked before the translators, the format and the window are set up, so that leaving here has
    // none of them to undo.
    if (!bYCheckMinCoreVersion())
    {
        QMessageBox oBox(QMessageBox::Critical, QStringLiteral("Update needed"),
                         strUpdateNeededText(QString::fromLatin1(BUILD_NUMBER),
                                             QString::fromStdString(strYMinCoreVersion())),
                         QMessageBox::Ok);
        oBox.exec();
        return 0;
    }

    const QString strTranslations = YAppEnvironment::oGlobal().strTranslationsFolder();
    // Installing does not pass ownership, so both translators must live until they are removed
    // below. Qt searches the one installed last first, so the app's texts win over Qt's. A file
    // that does not load leaves an empty translator, which translates nothing; for the locale
    // de_DE Qt tries app_de_DE, then shorter names such as app_de.
    QTranslator oQtTranslator;
    (void)oQtTranslator.load(QStringLiteral("qt_en"), strTranslations);
    QApplication::installTranslator(&oQtTranslator);
    QTranslator oAppTranslator;
    (void)oAppTranslator.load(QStringLiteral("app_") + QLocale::system().name(), strTranslations);
    QApplication::installTranslator(&oAppTranslator);

    // New contexts and GL widgets take the default format when they are created, so it has to be
    // set before the window is built.
    const QSurfaceFormat oPreviousFormat = QSurfaceFormat::defaultFormat();
    QSurfaceFormat oFormat;
    oFormat.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(oFormat);

    int iResult = 0;
    {
        // Declared before the window and so destroyed after it: the window's destructor waits for
        // the app's queued calls, and their bodies for the main thread need an executor to run.
        CMainThreadExecutor oMainThread;
        CMainWindow oWindow(oProjectView);
        CMainExecutor* poMainExecutor = CMainExecutor::poGlobal();
        poMainExecutor->SetWindowExecutor(&oWindow);
        LogGraphicsFactsOf(oWindow);
        YSetTranslator(&oWindow);
        // The file takes the same way as dropped files, through the app's LoadFiles callback.
        if (!poArguments->strFile().isEmpty())
            oWindow.LoadFiles({poArguments->strFile()});
        iResult = QApplication::exec();
        // Both were given the address of the window, so they are cleared while it still exists.
        YSetTranslator(nullptr);
        poMainExecutor->SetWindowExecutor(nullptr);
    }
    // The window is gone by now, so nothing it does while closing sees the old format or loses its
    // translations.
    QSurfaceFormat::setDefaultFormat(oPreviousFormat);
    QApplication::removeTranslator(&oAppTranslator);
    QApplication::removeTranslator(&oQtTranslator);
    return iResult;
}

namespace
{

// What the UI library hands the layers below it when it loads: the interactive run, and
// the user's confirmation of links that are not web pages.
struct SInteractiveHooks
{
    // Runs while the library loads, before there is a window or an event loop, so it only
    // registers callbacks.
    SInteractiveHooks()
    {
        UIDelegation::SetInteractiveRun(&iRunInteractive);
        SetUrlConfirmation(
            [](const QUrl& oUrl)
            {
                // Looked up when a link is opened, since no user interface exists at registration.
                // Without one the answer is false. The question shows the link without its user
                // name and password.
                IYUserInteractable* poAsk = IYUserInteractable::poGetInstance();
                return poAsk && poAsk->bAskQuestion(YTr("Open this link?"),
                                                    oUrl.toDisplayString(QUrl::RemoveUserInfo) + QStringLiteral("\n\n") +
                                                        YTr("It is not a web page: its handler may start a program."));
            });
    }
} s_oInteractiveHooks;

} // namespace

} // namespace Kv
