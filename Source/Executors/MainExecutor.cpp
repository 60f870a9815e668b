#include "Executors/MainExecutor.h"

#include "Executors/UrlOpening.h"
#include "Project/AppCalls.h"
#include "Runtime/Command.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

namespace Kv
{

CMainExecutor* CMainExecutor::poGlobal()
{
    // A function-local static is made exactly once, whichever thread asks first.
    static CMainExecutor* const s_poInstance = new CMainExecutor;
    return s_poInstance;
}

void CMainExecutor::ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment)
{
    const std::shared_ptr<YCommand> poResolved = oCommand.poResolve(poEnvironment);
    const QString& strReceiver = poResolved->strReceiver();
    if (strReceiver.startsWith(QLatin1String("CSharp"), Qt::CaseInsensitive))
    {
        // "CSharp" alone is the app's program; otherwise the word and the one separator
        // after it go ("CSharp_Settings" is "Settings").
        const QString strClass = strReceiver.size() == 6 ? QStringLiteral("Program") : strReceiver.mid(7);
        QueueCommand(YCommand(strClass, poResolved->strCommand(), poResolved->astrArguments(),
                              poResolved->astrResultNames()));
        return;
    }
    if (strReceiver.compare(QLatin1String("Application"), Qt::CaseInsensitive) == 0 &&
        poResolved->strCommand().compare(QLatin1String("OpenURL"), Qt::CaseInsensitive) == 0)
    {
        if (poResolved->astrArguments().size() == 1)
            bOpenURL(poResolved->astrArguments().first());
        else
            YSetError(YTr("Wrong number of arguments for Application.OpenURL()"));
        return;
    }
    if (IYCommandExecutor* poWindow = m_poWindowExecutor.load())
        poWindow->ExecuteCommand(oCommand, poEnvironment);
}

void CMainExecutor::CSharpNetworkRequest(const QString& strAddress, QJsonObject& oBody,
                                         UIDelegation::FNetworkReply fnReply, bool bFlag)
{
    UIDelegation::DelegateCSharpNetworkRequest(strAddress, oBody, fnReply, bFlag);
}

namespace
{

// The project's own commands for the app (the printer's) have a queue and a worker of their
// own, beside the main executor's.
class CProjectAppQueue : public CSharpExecutor
{
public:
    void RunHere(const YCommand& oCommand)
    {
        bAppendCommand(oCommand);
        CSharpThreadFn();
    }
};

CProjectAppQueue& oProjectAppQueue()
{
    static CProjectAppQueue s_o;
    return s_o;
}

bool bCallAppForProject(const YCommand& oCommand)
{
    return CMainExecutor::poGlobal()->CallCSharpMethod(oCommand);
}

void SendForProject(const YCommand& oCommand, bool bHere)
{
    if (bHere)
        oProjectAppQueue().RunHere(oCommand);
    else
        oProjectAppQueue().QueueCommand(oCommand);
}

struct SProjectAppCallsInstaller
{
    SProjectAppCallsInstaller() { AppCalls::Install(&bCallAppForProject, &SendForProject); }
};
const SProjectAppCallsInstaller s_oProjectAppCallsInstaller;

} // namespace

} // namespace Kv
