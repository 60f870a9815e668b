// The process of the UI tests: one QApplication, the GUI thread marked as the main thread,
// its main-thread executor, and the OpenGL driver kept loaded until the process ends (Mesa
// unloads it with the last context and leaves blocks the leak checker cannot name).

#include "Concurrency/MainThreadExecutor.h"
#include "Concurrency/ThreadPool.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>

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
        PinDriver();
    }
    void TearDown() override
    {
        m_poExecutor.reset();
        m_poApp.reset();
    }

private:
    static void PinDriver()
    {
        QOffscreenSurface oSurface;
        oSurface.create();
        QOpenGLContext oContext;
        if (!oContext.create() || !oContext.makeCurrent(&oSurface))
            return;
        std::ifstream oMaps("/proc/self/maps");
        std::set<std::string> astrPinned;
        for (std::string strLine; std::getline(oMaps, strLine);)
        {
            const size_t nPath = strLine.find('/');
            if (nPath == std::string::npos || strLine.find("_dri.so") == std::string::npos)
                continue;
            const std::string strPath = strLine.substr(nPath);
            if (astrPinned.insert(strPath).second)
                dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        oContext.doneCurrent();
    }

    std::unique_ptr<QApplication> m_poApp;
    std::unique_ptr<Kv::CMainThreadExecutor> m_poExecutor;
};

const testing::Environment* const s_poUIApplication = testing::AddGlobalTestEnvironment(new CUIApplication);

} // namespace
