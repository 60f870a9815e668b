// Keeps the OpenGL driver loaded until the process ends. Mesa unloads its driver when the
// last context goes, leaving the blocks it still points at behind; LeakSanitizer then
// reports them (from an unmapped library it cannot name). Pinned, the driver's globals keep
// them reachable, as they are in a program that keeps its viewport.

#include <QGuiApplication>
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

class CGLDriverPin : public testing::Environment
{
public:
    void SetUp() override
    {
        static int s_iArgs = 1;
        static char s_acName[] = "test_innercore_gl";
        static char* s_apszArgs[] = {s_acName, nullptr};
        std::unique_ptr<QGuiApplication> poApp;
        if (!QGuiApplication::instance())
            poApp = std::make_unique<QGuiApplication>(s_iArgs, s_apszArgs);
        QOffscreenSurface oSurface;
        oSurface.create();
        QOpenGLContext oContext;
        if (!oContext.create() || !oContext.makeCurrent(&oSurface))
            return;
        // Every driver object now mapped: pinning needs no knowledge of which one it is.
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
};

const testing::Environment* const s_poPin = testing::AddGlobalTestEnvironment(new CGLDriverPin);

} // namespace
