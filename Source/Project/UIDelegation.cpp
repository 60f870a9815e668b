/*
 * Lets code below the user interface send network requests and run root element commands through
 * functions that the window installs. Each call fetches the installed function afresh, so a hook
 * set or removed later counts from the next call on. When none is installed, the caller gets a
 * failure reply or an error in its own thread. JSON text is checked first and then takes the same
 * path as a ready-made object.
 */
#include "Project/UIDelegation.h"

#include "Concurrency/InstalledHook.h"
#include "Runtime/Command.h"
#include "Runtime/Error.h"
#include "Runtime/LogFile.h"

#include <QJsonDocument>

namespace UIDelegation
{

namespace
{

Kv::TInstalledHook<FNetworkRequestService> s_oNetworkService;
Kv::TInstalledHook<FRootCommandRunner> s_oRootCommandRunner;

} // namespace

void SetNetworkRequestService(FNetworkRequestService fnService)
{
    s_oNetworkService.Set(std::move(fnService));
}

void DelegateCSharpNetworkRequest(const QString& strAddress, QJsonObject& oBody, FNetworkReply fnReply,
                                  bool bFlag)
{
    // A local copy, so the function being run stays whole even if another one is installed during
    // the call.
    const FNetworkRequestService fnService = s_oNetworkService.fnGet();
    // The service runs without the lock: it may take its time, and its reply may come
    // back into code that sends the next request.
    if (fnService)
    {
        fnService(strAddress, oBody, fnReply, bFlag);
        return;
    }
    const QString strReply =
        QStringLiteral("Network requests need the main window; this run has none. Not sent: %1")
            .arg(strAddress);
    YLogFile::poGlobal()->LogText("Request Error", strReply);
    // The reply callback is optional here. The text passed to it is a temporary that ends with
    // this statement, so a receiver must copy what it wants to keep.
    if (fnReply)
        fnReply(false, strReply.toUtf8().constData());
}

bool bDelegateSendNetworkRequest(const char* szAddress, const char* szBody, FNetworkReply fnReply)
{
    // A null body is read as empty text, which is not valid JSON and so ends in the first error
    // below.
    const QJsonDocument oDocument = QJsonDocument::fromJson(QByteArray(szBody ? szBody : ""));
    if (oDocument.isNull())
    {
        YLogFile::poGlobal()->Log("Request Error", "Invalid JSON");
        return false;
    }
    if (!oDocument.isObject())
    {
        YLogFile::poGlobal()->Log("Request Error", "Document is not an object");
        return false;
    }
    // The service takes the body by non-const reference; here that is a local object, which is
    // gone once this function returns.
    QJsonObject oBody = oDocument.object();
    DelegateCSharpNetworkRequest(QString::fromUtf8(szAddress ? szAddress : ""), oBody, fnReply, false);
    return true;
}

void SetRootCommandRunner(FRootCommandRunner fnRunner)
{
    s_oRootCommandRunner.Set(std::move(fnRunner));
}

void DelegateRootExecuteCommand(const char* szStatement)
{
    const QString strStatement = QString::fromUtf8(szStatement ? szStatement : "");
    // Parsed before the runner is looked up, so the caller's text is no longer needed when the
    // command runs later.
    std::shared_ptr<YCommand> poCommand = YCommand::poParse(strStatement, QString());
    const FRootCommandRunner fnRunner = s_oRootCommandRunner.fnGet();
    if (!fnRunner)
    {
        YSetError(QStringLiteral("ExecuteCommand: this run has no main window; not executed: ") +
                  strStatement);
        return;
    }
    // A null command means that the text did not parse; the runner is never given one.
    if (poCommand)
        fnRunner(std::move(poCommand));
}

} // namespace UIDelegation
