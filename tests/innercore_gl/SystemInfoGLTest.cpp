/*
 * Makes a real OpenGL context on an offscreen surface and checks what YSystemInfo reports about
 * it: the GPU strings, the extensions, the 3D texture limit and the video memory. The context has
 * to be current before the first query and stay so until the last, and the test is skipped where
 * none can be made.
 */
#include "Simd/SystemInfo.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <gtest/gtest.h>

TEST(SystemInfoGL, QueriesTheCurrentContext)
{
    int iArgs = 1;
    char acName[] = "test_innercore_gl";
    char* apszArgs[] = {acName, nullptr};
    QGuiApplication oApp(iArgs, apszArgs);
    QOffscreenSurface oSurface;
    oSurface.create();
    QOpenGLContext oContext;
    if (!oContext.create() || !oContext.makeCurrent(&oSurface))
        GTEST_SKIP() << "no OpenGL context on this display";

    const YSystemInfo& o = YSystemInfo::oGlobal();
    EXPECT_NE(o.strGPU(YSystemInfo::GLVendor), QStringLiteral("Unknown"));
    EXPECT_FALSE(o.strGPU(YSystemInfo::GLRenderer).isEmpty());
    EXPECT_FALSE(o.strGPU(YSystemInfo::GLVersion).isEmpty());
    // An enumerant glGetString does not know answers null.
    EXPECT_EQ(o.strGPU(0x1234), QStringLiteral("Unknown"));
    EXPECT_GE(o.iMax3DTextureSize(), 256);
    EXPECT_TRUE(o.bHasGLExtension(QStringLiteral("GL_ARB_texture_rectangle")) ||
                o.bHasGLExtension(QStringLiteral("GL_ARB_vertex_array_object")));
    EXPECT_FALSE(o.bHasGLExtension(QStringLiteral("GL_PLEXA_no_such_extension")));
    // The expected total hangs on this extension: a driver that lists it must give a positive
    // figure, any other exactly -1, so the test holds on both kinds of machine.
    const bool bNvx = o.bHasGLExtension(QStringLiteral("GL_NVX_gpu_memory_info"));
    const int64_t lnTotal = o.lnGPUMemory(YSystemInfo::GLGPUMemoryTotalAvailable);
    if (bNvx)
        EXPECT_GT(lnTotal, 0);
    else
        EXPECT_EQ(lnTotal, -1);
    std::printf("[ gl       ] %s | %s | %s | 3D %d | video memory %lld\n",
                qPrintable(o.strGPU(YSystemInfo::GLVendor)), qPrintable(o.strGPU(YSystemInfo::GLRenderer)),
                qPrintable(o.strGPU(YSystemInfo::GLVersion)), o.iMax3DTextureSize(),
                static_cast<long long>(lnTotal));
    oContext.doneCurrent();
}
