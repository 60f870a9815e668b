/*
 * Backs the test helpers with state shared by the whole file: a fake entry function logs a call
 * from the app side, and CRecordingApp installs that function, empties the log and reads it back.
 * The entry point is a bare function address that carries no object, so the log is global and
 * suits one CRecordingApp at a time. Calls can come from worker threads while the test thread
 * reads, hence the mutex and the getters that return copies. The remaining helpers hook the
 * settings store, message boxes and link handlers.
 */
#include "WindowHarness.h"

#include "Runtime/AppEnvironment.h"
#include "Runtime/SettingsFile.h"
#include "support/QtTestApplication.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace WindowTest
{

namespace
{

std::mutex s_oAppMutex;
std::vector<std::string> s_astrCalls;           // guarded by s_oAppMutex
std::vector<std::thread::id> s_aidThreads;      // guarded by s_oAppMutex
std::map<std::string, std::function<void()>> s_mapOnCall; // guarded by s_oAppMutex
int s_iAnswer = 0;

int iRecordCall(void* pArguments, int)
{
    const auto* poBlock = static_cast<const CSharpExecutor::SCallBlock*>(pArguments);
    const std::string strMethod = poBlock->szMethod ? poBlock->szMethod : "";
    std::string strCall = std::string(poBlock->szClass ? poBlock->szClass : "") + '.' + strMethod + '(';
    const QStringList astrKinds = QString::fromUtf8(poBlock->szTypes ? poBlock->szTypes : "").split(',', Qt::SkipEmptyParts);
    // Counts apart from i, because string arguments alone take a slot in ppszStrings: kinds
    // "string,x,string" with texts a and b give "(a,?,b)".
    int iText = 0;
    for (int i = 0; i < astrKinds.size(); ++i)
    {
        if (i > 0)
            strCall += ',';
        if (astrKinds[i] == QLatin1String("string"))
            strCall += poBlock->ppszStrings[iText++];
        else
            strCall += '?';
    }
    strCall += ')';
    // Copied under the lock but run after it, so a callback may itself use aCalls() or OnCall(),
    // which take the same non-recursive mutex.
    std::function<void()> fn;
    {
        std::lock_guard o(s_oAppMutex);
        s_astrCalls.push_back(strCall);
        s_aidThreads.push_back(std::this_thread::get_id());
        auto it = s_mapOnCall.find(strMethod);
        if (it != s_mapOnCall.end())
            fn = it->second;
    }
    if (fn)
        fn();
    return s_iAnswer;
}

// Registered during static initialisation, before the tests run; googletest owns and deletes the
// environment.
const testing::Environment* const s_poWindowApplication =
    testing::AddGlobalTestEnvironment(new TestSupport::CQtTestApplication("test_mainwindow"));

} // namespace

CRecordingApp::CRecordingApp(int iAnswer)
{
    std::lock_guard o(s_oAppMutex);
    s_astrCalls.clear();
    s_aidThreads.clear();
    s_mapOnCall.clear();
    s_iAnswer = iAnswer;
    CSharpExecutor::SetEntryPoint(&iRecordCall);
}

CRecordingApp::~CRecordingApp()
{
    CSharpExecutor::SetEntryPoint(nullptr);
    std::lock_guard o(s_oAppMutex);
    // Callbacks may capture locals of the finished test; the log stays until the next constructor
    // empties it.
    s_mapOnCall.clear();
}

std::vector<std::string> CRecordingApp::aCalls() const
{
    std::lock_guard o(s_oAppMutex);
    return s_astrCalls;
}

std::vector<std::thread::id> CRecordingApp::aThreads() const
{
    std::lock_guard o(s_oAppMutex);
    return s_aidThreads;
}

bool CRecordingApp::bWaitForCalls(size_t n) const
{
    return QTest::qWaitFor([&] { return aCalls().size() >= n; }, 5000);
}

void CRecordingApp::OnCall(const std::string& strMethod, std::function<void()> fn)
{
    std::lock_guard o(s_oAppMutex);
    s_mapOnCall[strMethod] = std::move(fn);
}

CSettingsKeeper::CSettingsKeeper(const QString& strKey)
    : m_strKey(strKey), m_oValue(YAppEnvironment::oSettings().oValue(strKey))
{
}

CSettingsKeeper::~CSettingsKeeper()
{
    YAppEnvironment::oSettings().SetValue(m_strKey, m_oValue);
}

CModalAnswerer::CModalAnswerer(QMessageBox::StandardButton eButton) : m_eButton(eButton)
{
    QObject::connect(&m_oTimer, &QTimer::timeout, [this] { Poll(); });
    m_oTimer.start(20);
}

void CModalAnswerer::Poll()
{
    // Null while no modal widget is open, and the cast rejects other dialogs, so polling goes on.
    auto* poBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!poBox || m_bAnswered)
        return;
    m_oTimer.stop();
    m_strTitle = poBox->windowTitle();
    m_strText = poBox->text();
    m_bAnswered = true;
    poBox->button(m_eButton)->click();
}

CUrlRecorder::CUrlRecorder(const QStringList& astrSchemes) : m_astrSchemes(astrSchemes)
{
    for (const QString& strScheme : m_astrSchemes)
        QDesktopServices::setUrlHandler(strScheme, this, "Open");
}

CUrlRecorder::~CUrlRecorder()
{
    // Qt keeps the receiver's pointer, so the handlers must go before this object does.
    for (const QString& strScheme : m_astrSchemes)
        QDesktopServices::unsetUrlHandler(strScheme);
}

} // namespace WindowTest
