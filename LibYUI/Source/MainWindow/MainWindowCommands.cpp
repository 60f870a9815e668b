// The main window's command executor: commands for the app's C# code, the application
// commands, and the window commands (projects, undo, the log, app reloads, variables).

#include "MainWindow/MainWindow.h"

#include "Executors/UrlOpening.h"
#include "Project/PrinterProfile.h"
#include "Project/ProjectView.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"

namespace Kv
{

namespace
{

// Compares the whole name without regard to case: "projectsave" matches "ProjectSave" but not
// "ProjectSaveAs", so the order of the branches that use it does not matter for such pairs.
bool bIs(const QString& strName, const char* szExpected)
{
    return strName.compare(QLatin1String(szExpected), Qt::CaseInsensitive) == 0;
}

// "ProjectSave" and "ProjectSaveAs": the folder becomes the dialogs' default, and the
// project saves to the path followed by every argument of the received command.
void SaveProject(CMainWindow& oWindow, const QString& strPath, const YCommand& oCommand,
                 const YEnvironment* poEnvironment)
{
    CMainWindow::SetDefaultPathFromFile(strPath);
    // For "ProjectSaveAs" the path is also the first received argument, so it goes out twice:
    // {"/a/b", "x"} is sent as {"/a/b", "/a/b", "x"}. "ProjectSave" without arguments sends the
    // project's own path alone.
    QStringList astrArguments{strPath};
    astrArguments += oCommand.astrArguments();
    // Going back through ExecuteCommand lets the "Project" branch there choose the executor, so a
    // replaced project executor gets saves too.
    oWindow.ExecuteCommand(YCommand(QStringLiteral("Project"), QStringLiteral("SaveProjectFile"), astrArguments),
                           poEnvironment);
}

} // namespace

// Routes by receiver in a fixed order: C# classes, "Application", then the check for a loaded UI,
// then "Project" and "Printer", and last the window commands, which go by command name alone. The
// first two groups therefore work before the app's UI is there.
void CMainWindow::ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment)
{
    // Routing looks at the resolved names, not at the text as sent. The pointer has to live to the
    // end of the method because the references below are taken from its command.
    const std::shared_ptr<YCommand> poResolved = oCommand.poResolve(poEnvironment);
    const QString& strReceiver = poResolved->strReceiver();
    const QString& strCommand = poResolved->strCommand();
    if (strReceiver.startsWith(QLatin1String("CSharp"), Qt::CaseInsensitive))
    {
        // "CSharp" alone is the app's program; otherwise the prefix and its dot go.
        const QString strClass = strReceiver.size() == 6 ? QStringLiteral("Program") : strReceiver.mid(7);
        // This only queues the command for the worker thread, so the caller goes on before the C#
        // code has run. The result names travel with it. "CSharp.Printing" arrives here as class
        // "Printing", as mid(7) cuts the six letters and the dot.
        QueueCommand(YCommand(strClass, strCommand, poResolved->astrArguments(), poResolved->astrResultNames()));
        return;
    }
    if (bIs(strReceiver, "Application"))
    {
        if (bIs(strCommand, "OpenURL"))
        {
            if (poResolved->astrArguments().size() == 1)
                bOpenURL(poResolved->astrArguments().first());
            else
                YSetError(YTr("Wrong number of arguments for Application.OpenURL()"));
            return;
        }
        // Other "Application" commands fall through, so "Application.ReloadApp" still reaches the
        // window commands once the UI is loaded.
        if (bIs(strCommand, "Exit"))
        {
            RequestExit();
            return;
        }
    }
    // LoadApp sets this flag after LoadUI and before OnCreated: on the first load, commands sent
    // while the XML is read are dropped, and those sent from OnCreated pass.
    if (!m_bAppLoaded)
    {
        // Scripts of a UI that is not there yet have nothing to act on; say what was dropped.
        YLogFile::poGlobal()->LogText("Info", QStringLiteral("Command before the app's UI was loaded, dropped: ") +
                                                  strReceiver + QLatin1Char('.') + strCommand + QLatin1Char('(') +
                                                  poResolved->astrArguments().join(QLatin1Char(',')) +
                                                  QLatin1Char(')'));
        return;
    }
    if (bIs(strReceiver, "Project") || bIs(strReceiver, "Printer"))
    {
        // The arguments are already resolved, so the executor gets no environment.
        oProjectExecutor().ExecuteCommand(*poResolved, nullptr);
        return;
    }
    // The environment goes along although the command is resolved, because SetVariable looks up
    // its target in it.
    ExecuteWindowCommand(*poResolved, poEnvironment);
}

// The receiver is not looked at here, and a command name that matches no branch does nothing.
void CMainWindow::ExecuteWindowCommand(const YCommand& oCommand, const YEnvironment* poEnvironment)
{
    const QString& strCommand = oCommand.strCommand();
    const QStringList& astrArguments = oCommand.astrArguments();
    YLogFile* poLog = YLogFile::poGlobal();
    IProjectView& oProject = oProjectView();
    if (bIs(strCommand, "ProjectOpen"))
    {
        if (astrArguments.isEmpty())
            poLog->Log("ProjectOpen", "Not enough arguments.");
        else
            oProjectExecutor().ExecuteCommand(
                YCommand(QStringLiteral("Project"), QStringLiteral("OpenProjectFile"), {astrArguments.first()}),
                nullptr);
    }
    else if (bIs(strCommand, "ProjectSave"))
    {
        const QString strPath = oProject.strProjectFile();
        if (strPath.isEmpty())
            poLog->Log("ProjectSave", "Use ProjectSaveAs() to save new projects.");
        else
            SaveProject(*this, strPath, oCommand, poEnvironment);
    }
    else if (bIs(strCommand, "ProjectSaveAs"))
    {
        if (astrArguments.isEmpty())
            poLog->Log("ProjectSaveAs", "Not enough arguments.");
        else
            SaveProject(*this, astrArguments.first(), oCommand, poEnvironment);
    }
    else if (bIs(strCommand, "ProjectClose"))
    {
        YEnvironment::oGlobal().ResetProjectVariables();
        oProject.Reset();
        // The printer is asked for after the reset, so this acts on the one the project has then,
        // if it has one.
        if (const std::shared_ptr<CPrinter> poPrinter = oProject.poPrinter())
            poPrinter->ResetPrintVolume();
    }
    else if (bIs(strCommand, "Undo"))
        oProject.Undo(200);
    else if (bIs(strCommand, "Redo"))
        oProject.Redo(200);
    else if (bIs(strCommand, "AbortCurrentAction"))
        oProject.RequestAbort();
    else if (bIs(strCommand, "OpenLogFile"))
        poLog->OpenInViewer();
    else if (bIs(strCommand, "ReloadApp"))
    {
        // The path must be stored before the reload is requested, since the GUI thread reads it
        // when it loads the app. Without an argument the pending path stays as it is; when that is
        // empty, the running app loads again.
        if (astrArguments.size() == 1)
        {
            std::lock_guard oGuard(m_oReloadMutex);
            m_strPendingAppPath = astrArguments.first();
        }
        RequestAppReload();
    }
    else if (bIs(strCommand, "SetVariable"))
    {
        if (astrArguments.size() < 2)
            return;
        // A variable found through the caller's environment wins over a global one of the same
        // name.
        std::shared_ptr<YVariable> poVariable =
            poEnvironment ? poEnvironment->poFindVariable(astrArguments[0]) : nullptr;
        if (!poVariable)
            poVariable = YEnvironment::oGlobal().poVariable(astrArguments[0], true);
        // Notification is on unless a third argument says otherwise: {"x", "5"} notifies, {"x",
        // "5", "false"} does not, and neither does any other text than "true".
        const bool bNotify = astrArguments.size() < 3 || bIs(astrArguments[2], "true");
        if (poVariable)
            poVariable->SetValue(astrArguments[1], bNotify, 0);
    }
}

} // namespace Kv
