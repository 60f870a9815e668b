#pragma once

// The process of a test program that shows widgets: one QApplication, the GUI thread marked
// as the main thread, its main-thread executor, and the OpenGL driver kept loaded until the
// process ends (Mesa unloads it with the last context and leaves blocks the leak checker
// cannot name). Register it once per program:
//   testing::AddGlobalTestEnvironment(new TestSupport::CQtTestApplication("test_ui"));

#include <gtest/gtest.h>

#include <memory>
#include <string>

class QApplication;

namespace Kv
{
class CMainThreadExecutor;
}

namespace TestSupport
{

class CQtTestApplication : public testing::Environment
{
public:
    // The name is the program's first argument (what Qt takes as the application's name).
    explicit CQtTestApplication(const char* szName);
    ~CQtTestApplication() override;

    void SetUp() override;
    void TearDown() override;

private:
    // Qt keeps the count and the arguments (which it may rewrite) for the application's life.
    std::string m_strName;
    int m_iArgs = 1;
    char* m_apszArgs[2];
    std::unique_ptr<QApplication> m_poApp;
    std::unique_ptr<Kv::CMainThreadExecutor> m_poExecutor;
};

} // namespace TestSupport
