// The main window's network requests against a small HTTP server of the test on 127.0.0.1:
// the body arrives as sent, and the reply reaches the app on the GUI thread.

#include "MainWindow/MainWindow.h"
#include "Project/UIDelegation.h"

#include "WindowHarness.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace WindowTest;

namespace
{

// One callback as it arrived. The thread id is kept so the test can compare it with its own
// thread, which is the GUI thread here.
struct SReply
{
    bool bSuccess;
    std::string strText;
    std::thread::id idThread;
};

std::mutex s_oReplyMutex;
std::vector<SReply> s_aReplies; // guarded by s_oReplyMutex

// Passed as a plain function pointer, so it can capture nothing and its results go to the statics
// above. A null reply is stored as an empty string, since a std::string must not be built from
// null.
void RecordReply(bool bSuccess, const char* szReply)
{
    std::lock_guard o(s_oReplyMutex);
    s_aReplies.push_back({bSuccess, szReply ? szReply : "", std::this_thread::get_id()});
}

// Returns a copy made under the lock, so callers can poll and index it without holding the mutex.
std::vector<SReply> aReplies()
{
    std::lock_guard o(s_oReplyMutex);
    return s_aReplies;
}

// Answers each POST with a fixed reply once its whole body (Content-Length) arrived, and
// keeps what it received.
class CLocalServer
{
public:
    explicit CLocalServer(QByteArray abReply) : m_abReply(std::move(abReply))
    {
        QObject::connect(&m_oServer, &QTcpServer::newConnection, [this] { Accept(); });
        // Port 0 lets the system pick a free port; nPort() stays 0 if listening failed.
        m_oServer.listen(QHostAddress::LocalHost, 0);
    }
    quint16 nPort() const { return m_oServer.serverPort(); }
    QByteArray m_abRequest;
    QByteArray m_abBody;

private:
    void Accept()
    {
        QTcpSocket* poSocket = m_oServer.nextPendingConnection();
        QObject::connect(poSocket, &QTcpSocket::readyRead, [this, poSocket] { Read(poSocket); });
        QObject::connect(poSocket, &QTcpSocket::disconnected, poSocket, &QObject::deleteLater);
    }
    // Runs for each chunk that arrives and returns until the request is complete. The buffer is
    // not cleared afterwards, so one server object serves one request.
    void Read(QTcpSocket* poSocket)
    {
        m_abRequest += poSocket->readAll();
        const int iEnd = m_abRequest.indexOf("\r\n\r\n");
        if (iEnd < 0)
            return;
        int nLength = 0;
        for (const QByteArray& abLine : m_abRequest.left(iEnd).split('\n'))
            if (abLine.toLower().startsWith("content-length:"))
                nLength = abLine.mid(15).trimmed().toInt();
        // The 4 is the blank line's "\r\n\r\n": with iEnd 100 and a length of 40, it waits for 144
        // bytes.
        if (m_abRequest.size() < iEnd + 4 + nLength)
            return;
        m_abBody = m_abRequest.mid(iEnd + 4, nLength);
        poSocket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        QByteArray::number(m_abReply.size()) + "\r\nConnection: close\r\n\r\n" + m_abReply);
        poSocket->disconnectFromHost();
    }
    QTcpServer m_oServer;
    QByteArray m_abReply;
};

} // namespace

TEST(NetworkRequests, PostTheBodyAndAnswerOnTheGUIThread)
{
    CSettingsKeeper oKeepPlacement(QStringLiteral("MainWindow"));
    {
        // The list is static, so replies of an earlier run in this process would upset the checks
        // on its front and size.
        std::lock_guard o(s_oReplyMutex);
        s_aReplies.clear();
    }
    Kv::CMainWindow oWindow;
    CLocalServer oServer("{\"answer\":\"ok \\u00e9\"}");
    ASSERT_NE(oServer.nPort(), 0);
    const std::string strAddress = "http://127.0.0.1:" + std::to_string(oServer.nPort()) + "/api/v1";
    const char szBody[] = "{\"name\":\"part \\u00e9\",\"values\":[1,2.5,true]}";

    // Sent from an app's thread.
    std::thread oApp([&] { EXPECT_TRUE(UIDelegation::bDelegateSendNetworkRequest(strAddress.c_str(), szBody, &RecordReply)); });
    // This blocks the GUI thread, so the delegate call must return without waiting for it.
    oApp.join();
    // The wait runs the event loop, which the server's sockets on this thread need too.
    ASSERT_TRUE(QTest::qWaitFor([] { return !aReplies().empty(); }, 10000));
    const SReply oReply = aReplies().front();
    EXPECT_TRUE(oReply.bSuccess);
    EXPECT_EQ(oReply.strText, "{\"answer\":\"ok \\u00e9\"}");
    EXPECT_EQ(oReply.idThread, std::this_thread::get_id());
    EXPECT_TRUE(oServer.m_abRequest.startsWith("POST /api/v1 HTTP/1.1\r\n"));
    // Compared as parsed JSON, so spacing, key order or escaping may differ.
    EXPECT_EQ(QJsonDocument::fromJson(oServer.m_abBody), QJsonDocument::fromJson(szBody));

    // Nobody listens on a port the test just gave up: failure, on the GUI thread too.
    quint16 nClosed = 0;
    {
        QTcpServer oGone;
        ASSERT_TRUE(oGone.listen(QHostAddress::LocalHost, 0));
        nClosed = oGone.serverPort();
    }
    const std::string strRefused = "http://127.0.0.1:" + std::to_string(nClosed) + "/";
    EXPECT_TRUE(UIDelegation::bDelegateSendNetworkRequest(strRefused.c_str(), "{}", &RecordReply));
    // The first reply is still in the list, so the refused request's is at index 1.
    ASSERT_TRUE(QTest::qWaitFor([] { return aReplies().size() == 2; }, 10000));
    EXPECT_FALSE(aReplies()[1].bSuccess);
    EXPECT_FALSE(aReplies()[1].strText.empty());
    EXPECT_EQ(aReplies()[1].idThread, std::this_thread::get_id());
}
