#include "Startup/RunDelegation.h"

#include "Concurrency/InstalledHook.h"
#include "Concurrency/MainThreadExecutor.h"
#include "Project/Project.h"
#include "Project/ProjectView.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Error.h"
#include "Runtime/JSONSidecar.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "Startup/ArgumentManager.h"
#include "Startup/InteractiveApplication.h"
#include "Startup/NonInteractiveExecutor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace UIDelegation
{

namespace
{

Kv::TInstalledHook<FInteractiveRun> s_oInteractiveRun;

int iRunInteractive(int argc, char* argv[], const std::shared_ptr<Kv::CArgumentManager>& poArguments,
                    std::shared_ptr<Kv::CNonInteractiveExecutor> poExecutor)
{
    const FInteractiveRun fnRun = s_oInteractiveRun.fnGet();
    if (!fnRun)
    {
        YSetError(YTr("Interactive mode is not available in this build: run the app with -withoutui."));
        return 1;
    }
    // The application object exists only for interactive runs: without a display it
    // could not be built (Qt would abort the process).
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    {
        YSetError(YTr("Interactive mode needs a display, and there is none: run the app with -withoutui."));
        return 1;
    }
    int iArgc = argc;
    Kv::CInteractiveApplication oApplication(iArgc, argv);
    // The start-up is where the process's project is named; the window is handed its view.
    return fnRun(poArguments, std::move(poExecutor), Kv::IProjectView::oProcess());
}

} // namespace

void SetInteractiveRun(FInteractiveRun fnRun)
{
    s_oInteractiveRun.Set(std::move(fnRun));
}

void MoveLogToFolder(const QString& strFolder)
{
    YLogFile* poLog = YLogFile::poGlobal();
    QDir().mkpath(strFolder);
    poLog->MoveTo(strFolder + QLatin1Char('/') + QFileInfo(poLog->strPath()).fileName());
}

bool bIsInteractiveRun(const Kv::CArgumentManager& oArguments)
{
    return !oArguments.strApp().isEmpty() &&
           (!oArguments.bFlagExists("withoutui") ||
            oArguments.eInputType() == Kv::CArgumentManager::eInputVoxelFile);
}

int delegateRunUI(int argc, char* argv[], std::shared_ptr<Kv::CArgumentManager> poArguments,
                  std::shared_ptr<Kv::CNonInteractiveExecutor> poExecutor)
{
    const QString strLogFolder = poArguments->strGetFlag("logpath");
    if (bIsInteractiveRun(*poArguments))
        return iRunInteractive(argc, argv, poArguments, std::move(poExecutor));

    YLogFile::poGlobal()->Log("PlexaCore", "Non-interactive mode");
    int iArgc = argc;
    QCoreApplication oApplication(iArgc, argv);
    int iResult = 0;
    {
        Kv::CMainThreadExecutor oMainThread;
        if (!poArguments->strApp().isEmpty())
        {
            // The app's log lines belong in the given folder too, from before it loads.
            if (!strLogFolder.isEmpty())
                MoveLogToFolder(strLogFolder);
            iResult = poExecutor->iRunNonInteractiveApp(poArguments->strApp());
        }
        else if (!poArguments->bInputGiven())
        {
            // Nothing to run: say so, and how the program is started.
            QString strError = YTr("No input given: name a command script (.kvscript), an app folder or an "
                                   "app package (.kvapp).");
            if (!poArguments->astrPassedOver().isEmpty())
                strError += YTr(" Not an input: ") + poArguments->astrPassedOver().join(QStringLiteral(", "));
            YSetError(strError);
            std::fputs(Kv::CArgumentManager::strUsage().toUtf8().constData(), stderr);
            std::fflush(stderr);
            iResult = 1;
        }
        else
        {
            const bool bScript = poArguments->eInputType() == Kv::CArgumentManager::eInputScript;
            iResult = poExecutor->iExecuteKvscript(bScript ? poArguments->strFile() : QString());
            // The log goes only to a folder that is known: the given one, or the script's
            // once the script opened.
            const QString strFolder = !strLogFolder.isEmpty() ? strLogFolder
                                      : iResult == 0          ? YAppEnvironment::oGlobal().strAppPath()
                                                              : QString();
            if (!strFolder.isEmpty())
                MoveLogToFolder(strFolder);
        }
        if (iResult == 0)
            iResult = QCoreApplication::exec();
        // A run that reported an error fails.
        if (iResult == 0 && CJSONSidecar::oInstance().bHasErrors())
            iResult = 1;
        Kv::CProject::oGlobal().WaitForRecipeThread();
    }
    return iResult;
}

} // namespace UIDelegation
