/*
 * Brings up the Qt application, the main-thread mark and the executor in that order, and takes
 * executor and application down in reverse.
 */
#include "support/QtTestApplication.h"

#include "Concurrency/MainThreadExecutor.h"
#include "Concurrency/ThreadPool.h"
#include "support/GLDriverPin.h"

#include <QApplication>

namespace TestSupport
{

CQtTestApplication::CQtTestApplication(const char* szName)
    : m_strName(szName), m_apszArgs{m_strName.data(), nullptr}
{
}

// Defined here, where the types that the header only forward-declares are complete, as unique_ptr
// needs to delete them.
CQtTestApplication::~CQtTestApplication() = default;

void CQtTestApplication::SetUp()
{
    // An application that already exists is used as it is; m_poApp then stays null and TearDown
    // leaves that application alone.
    if (!QApplication::instance())
        m_poApp = std::make_unique<QApplication>(m_iArgs, m_apszArgs);
    YThreadPool::MarkMainThread();
    m_poExecutor = std::make_unique<Kv::CMainThreadExecutor>();
    PinGLDriver();
}

void CQtTestApplication::TearDown()
{
    m_poExecutor.reset();
    m_poApp.reset();
}

} // namespace TestSupport
