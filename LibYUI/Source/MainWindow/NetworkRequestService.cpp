/*
 * Carries a request in two stages. SendRequest turns the JSON object into bytes on the caller's
 * thread and hands the rest to the GUI thread, where Post checks the address, starts the transfer
 * and connects the handler for its end. A closed window, a refused address and a failed transfer
 * all reach the callback as false with a text, and a null callback is allowed throughout.
 */
#include "MainWindow/NetworkRequestService.h"

#include "Concurrency/MainThreadExecutor.h"
#include "Runtime/LogFile.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace Kv
{

CNetworkRequestService::CNetworkRequestService() : m_poManager(new QNetworkAccessManager(this))
{
    // The installed function holds a bare pointer to this service, so the destructor has to take
    // it out again.
    UIDelegation::SetNetworkRequestService(
        [this](const QString& strAddress, QJsonObject& oBody, UIDelegation::FNetworkReply fnReply, bool bFlag)
        { SendRequest(strAddress, oBody, fnReply, bFlag); });
}

CNetworkRequestService::~CNetworkRequestService()
{
    UIDelegation::SetNetworkRequestService(nullptr);
}

void CNetworkRequestService::SendRequest(const QString& strAddress, const QJsonObject& oBody,
                                         UIDelegation::FNetworkReply fnReply, bool bFlag)
{
    (void)bFlag;
    // Serialised before the change of thread: the body arrives by reference, and the queued work
    // must not depend on the caller's object.
    const QByteArray abBody = QJsonDocument(oBody).toJson(QJsonDocument::Compact);
    // Becomes null when the service is destroyed, so work that runs after that answers with a
    // failure instead of calling Post.
    QPointer<CNetworkRequestService> poService(this);
    CMainThreadExecutor::ExecuteInMainThread(
        [poService, strAddress, abBody, fnReply]
        {
            if (poService)
                poService->Post(strAddress, abBody, fnReply);
            else if (fnReply)
                fnReply(false, "The main window is closed; the request was not sent.");
        },
        false);
}

void CNetworkRequestService::Post(const QString& strAddress, const QByteArray& abBody,
                                  UIDelegation::FNetworkReply fnReply)
{
    const QUrl oUrl(strAddress, QUrl::StrictMode);
    // A relative address such as "api/items" can be a valid QUrl, but it names no server to post
    // to.
    if (!oUrl.isValid() || oUrl.isRelative())
    {
        YLogFile::poGlobal()->LogText("Request Error", QStringLiteral("Not a valid address: ") + strAddress);
        if (fnReply)
            fnReply(false, "Not a valid address.");
        return;
    }
    QNetworkRequest oRequest(oUrl);
    oRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* poReply = m_poManager->post(oRequest, abBody);
    // The address without user name or password: the log may be shared.
    const QString strShown = oUrl.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    connect(poReply, &QNetworkReply::finished, this,
            [poReply, fnReply, strShown]
            {
                // Deleted later, not at once: this handler runs inside the reply's own signal and
                // still reads from it below.
                poReply->deleteLater();
                // Qt also reports HTTP error statuses here: a 404 with a JSON body gives false and
                // that body as the text.
                const bool bSuccess = poReply->error() == QNetworkReply::NoError;
                const QByteArray abReply = poReply->readAll();
                if (!bSuccess)
                {
                    YLogFile::poGlobal()->LogText("Request Error",
                                                  strShown + QStringLiteral(": ") + poReply->errorString());
                    if (fnReply)
                    {
                        // The reply's own text when the server sent one, else why it failed.
                        const QByteArray abText = abReply.isEmpty() ? poReply->errorString().toUtf8() : abReply;
                        fnReply(false, abText.constData());
                    }
                    return;
                }
                if (fnReply)
                    fnReply(true, abReply.constData());
            });
}

} // namespace Kv
