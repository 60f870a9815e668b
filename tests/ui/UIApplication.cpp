// The process of the UI tests: one QApplication, the GUI thread marked as the main thread,
// its main-thread executor, and the OpenGL driver kept loaded until the process ends (Mesa
// unloads it with the last context and leaves blocks the leak checker cannot name).

#include "Concurrency/MainThreadExecutor.h"
#include "Concurrency/ThreadPool.h"

#include "support/GLDriverPin.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace
{

class CUIApplication : public testing::Environment
{
public:
    void SetUp() override
    {
        static int s_iArgs = 1;
        static char s_acName[] = "test_ui";
        static char* s_apszArgs[] = {s_acName, nullptr};
        if (!QApplication::instance())
            m_poApp = std::make_unique<QApplication>(s_iArgs, s_apszArgs);
        YThreadPool::MarkMainThread();
        m_poExecutor = std::make_unique<Kv::CMainThreadExecutor>();
        TestSupport::PinGLDriver();
    }
    void TearDown() override
    {
        m_poExecutor.reset();
        m_poApp.reset();
    }

private:
    std::unique_ptr<QApplication> m_poApp;
    std::unique_ptr<Kv::CMainThreadExecutor> m_poExecutor;
};

const testing::Environment* const s_poUIApplication = testing::AddGlobalTestEnvironment(new CUIApplication);

} // namespace
