#include "Startup/NonInteractiveExecutor.h"

#include "Framework/Shaper.h"
#include "Project/Project.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/Command.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"
#include "Runtime/RuntimeStart.h"
#include "Runtime/SafeSaveFile.h"
#include "Runtime/Translation.h"
#include "Runtime/Variable.h"
#include "Startup/AppWorkflowUtilities.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>
#include <QTimerEvent>

#include <chrono>
#include <thread>

namespace Kv
{

namespace
{

// Replaces the file with the bytes (written beside, then renamed over it): 0, or 1 after
// reporting the message followed by the path.
int iWriteGenerated(const QString& strPath, const QByteArray& oBytes, const QString& strError)
{
    YSafeSaveFile oFile(strPath);
    if (oFile.bOpen() && oFile.bWrite(oBytes) && oFile.bCommit())
        return 0;
    YSetError(strError + strPath);
    return 1;
}

// Script text: UTF-8, or Windows-1252 with a warning when the bytes are not valid UTF-8
// (the locale's codec is UTF-8 on our machines and would only give replacement marks).
QString strDecodeScript(const QByteArray& oBytes)
{
    QTextCodec::ConverterState oState;
    const QString strText =
        QTextCodec::codecForName("UTF-8")->toUnicode(oBytes.constData(), oBytes.size(), &oState);
    if (oState.invalidChars == 0)
        return strText;
    YEnvironment::oGlobal()
        .poVariable("Warning", true)
        ->SetValue(
            YTr("Recipe file isn't encoded in UTF-8, and it contains non-ASCII characters. Falling back to "
                "local codepage."));
    return QTextCodec::codecForName("Windows-1252")->toUnicode(oBytes);
}

} // namespace

CNonInteractiveExecutor::CNonInteractiveExecutor() = default;

CNonInteractiveExecutor::~CNonInteractiveExecutor()
{
    DisconnectAll();
}

int CNonInteractiveExecutor::iExecuteKvscript(const QString& strPath)
{
    YLogFile::poGlobal()->Log("PlexaCore", "Executing script: %s", qUtf8Printable(strPath));
    QFile oFile(strPath);
    if (strPath.isEmpty() || !oFile.open(QIODevice::ReadOnly))
    {
        YSetError(strPath + YTr(": Error opening file."));
        return 1;
    }
    if (oFile.size() > nMaxScriptBytes)
    {
        YSetError(strPath + YTr(": Recipe file too large (>64 MB)."));
        return 2;
    }
    YAppEnvironment::oGlobal().SetAppPath(QFileInfo(strPath).absolutePath());
    const QString strScript = strDecodeScript(oFile.readAll());

    CProject& oProject = CProject::oGlobal();
    YActionStack::SetPrimary(&oProject.oActionStack());
    oProject.SetRecipe(strScript, &m_aPendingCommands, false);
    m_iTimerId = startTimer(0, Qt::CoarseTimer);
    return 0;
}

int CNonInteractiveExecutor::iRunNonInteractiveApp(const QString& strAppPath)
{
    YLogFile::poGlobal()->Log("PlexaCore", "Executing non-interactive app: %s", qUtf8Printable(strAppPath));
    if (!bLoadCSharpAssembly(strAppPath, false))
        return 100;
    YApplyAppNameToLog();
    CAppWorkflowUtilities::CreateCSharpAppFolders();

    CProject& oProject = CProject::oGlobal();
    oProject.AddReceiver(this);
    YActionStack::SetPrimary(&oProject.oActionStack());
    // A plain append and a direct drain: the program runs to its end here, on the main
    // thread, with the commands it queues on this object; no worker thread runs it twice.
    bAppendCommand(YCommand("NonInteractiveApp", "Program"));
    CSharpThreadFn();

    m_iTimerId = startTimer(0, Qt::CoarseTimer);
    return 0;
}

void CNonInteractiveExecutor::StartRecipe()
{
    // The run about to start sees every change made so far.
    m_bProjectChanged = false;
    CProject::oGlobal().StartRecipeThread();
    m_bRecipeStarted = true;
}

void CNonInteractiveExecutor::timerEvent(QTimerEvent* poEvent)
{
    if (poEvent->timerId() != m_iTimerId)
        return;
    CProject& oProject = CProject::oGlobal();
    if (oProject.bBusy())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
    if (!m_aPendingCommands.empty())
    {
        const YCommand oCommand = m_aPendingCommands.front();
        m_aPendingCommands.pop_front();
        const YErrorSuffixScope oLine(YErrorSuffixScope::strLineSuffix(oCommand.iLine()));
        oProject.ExecuteCommand(oCommand, &m_oEnvironment);
        return;
    }
    if (m_bRecipeStarted)
    {
        if (oProject.bRecipeThreadRunning())
            return;
        if (m_bProjectChanged)
            StartRecipe();
        else
            QCoreApplication::exit(0);
        return;
    }
    StartRecipe();
}

void CNonInteractiveExecutor::ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster* poSender)
{
    // The recipe thread cannot be restarted from here: starting it returns while a run is
    // still going, and the change may come from another thread. The timer starts the next
    // run once the current one has stopped.
    if (eMessage == CProject::eProjectChanged && poSender == static_cast<YBroadcaster*>(&CProject::oGlobal()))
        m_bProjectChanged = true;
}

int CNonInteractiveExecutor::iMakeDoc(const QString& strPath)
{
    struct STemplate
    {
        const char* szOverride;
        QString str;
    };
    STemplate aTemplates[] = {
        {"/Filter.md", IShaper::CFactory::strDefaultDocEntryTemplate(SHAPER_TYPE_FILTER)},
        {"/Output.md", IShaper::CFactory::strDefaultDocEntryTemplate(SHAPER_TYPE_OUTPUT)},
        {"/Pattern.md", IShaper::CFactory::strDefaultDocEntryTemplate(SHAPER_TYPE_PATTERN)},
        {"/Shapers.md", IShaper::CFactory::strDefaultDocTemplate()},
    };
    for (STemplate& oTemplate : aTemplates)
    {
        QFile oFile(strPath + oTemplate.szOverride);
        const QByteArray oBytes = oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray();
        if (!oBytes.isEmpty())
            oTemplate.str = QString::fromUtf8(oBytes);
        else
            YSetError(strPath + oTemplate.szOverride + YTr(" not found, using default."));
    }
    const QString strDoc = IShaper::CFactory::strMakeDoc(aTemplates[3].str, aTemplates[0].str,
                                                         aTemplates[1].str, aTemplates[2].str);
    return iWriteGenerated(strPath, strDoc.toUtf8(), YTr("Error writing shaper doc to "));
}

int CNonInteractiveExecutor::iMakeShaperAPI(const QString& strPath)
{
    const QString strAPI =
        IShaper::CFactory::strMakeShaperAPI(IShaper::CFactory::strDefaultShaperAPITemplate());
    return iWriteGenerated(strPath, strAPI.toUtf8(), YTr("Error writing shaper API to "));
}

int CNonInteractiveExecutor::iMakeShaperDatabase(const QString& strPath)
{
    const QByteArray oJson =
        QJsonDocument(IShaper::CFactory::oMakeShaperDatabase()).toJson(QJsonDocument::Indented);
    // No blank after "to", as the message has always been.
    return iWriteGenerated(strPath, oJson, YTr("Error writing shaper DB to"));
}

} // namespace Kv
