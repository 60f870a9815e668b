/*
 * Makes a short-lived OpenGL context so that the driver gets loaded, finds the driver in the
 * process's memory map and reopens it with a flag that forbids unloading.
 */
#include "support/GLDriverPin.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <dlfcn.h>

#include <fstream>
#include <set>
#include <string>

namespace TestSupport
{

void PinGLDriver()
{
    QOffscreenSurface oSurface;
    oSurface.create();
    QOpenGLContext oContext;
    if (!oContext.create() || !oContext.makeCurrent(&oSurface))
        return;
    // Every driver object now mapped: pinning needs no knowledge of which one it is.
    std::ifstream oMaps("/proc/self/maps");
    // A library has several mappings, hence several lines; the set opens each path once.
    std::set<std::string> astrPinned;
    for (std::string strLine; std::getline(oMaps, strLine);)
    {
        const size_t nPath = strLine.find('/');
        if (nPath == std::string::npos || strLine.find("_dri.so") == std::string::npos)
            continue;
        const std::string strPath = strLine.substr(nPath);
        // RTLD_NOLOAD loads nothing new, and RTLD_NODELETE outlasts any later dlclose, so the
        // handle can be dropped.
        if (astrPinned.insert(strPath).second)
            dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    // The context has to live until here, since the driver must still be mapped while the map is
    // read.
    oContext.doneCurrent();
}

} // namespace TestSupport
