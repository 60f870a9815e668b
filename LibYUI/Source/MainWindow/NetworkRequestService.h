#pragma once

// The main window's network request service: an app's request (address, JSON object) is
// sent as an HTTP POST of the object's compact JSON text; the reply text and whether the
// request succeeded reach the app's callback on the GUI thread. Certificates are checked as
// Qt checks them by default; the log names the address and the outcome, never a body.
//
// Installed as UIDelegation's request service while it lives. Requests may come from any
// thread; they are sent from the GUI thread.

#include "Project/UIDelegation.h"

#include <QObject>

class QNetworkAccessManager;

namespace Kv
{

class CNetworkRequestService : public QObject
{
    Q_OBJECT
public:
    // Built on the GUI thread.
    CNetworkRequestService();
    ~CNetworkRequestService() override;

    // Sends the request; the callback gets (success, reply text) later on the GUI thread. The
    // flag is not used: every request is a POST of the JSON body.
    void SendRequest(const QString& strAddress, const QJsonObject& oBody, UIDelegation::FNetworkReply fnReply,
                     bool bFlag);

private:
    void Post(const QString& strAddress, const QByteArray& abBody, UIDelegation::FNetworkReply fnReply);

    QNetworkAccessManager* m_poManager;
};

} // namespace Kv
