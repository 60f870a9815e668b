/*
 * Answers queries about the operating system, its memory and the OpenGL driver. The system queries
 * go to the platform layer; the OpenGL ones ask whichever context is current on the calling
 * thread, anew at each call, and fall back to a fixed value when there is none.
 */
#include "Simd/SystemInfo.h"

#include "Platform/MemoryProbe.h"
#include "Platform/OSInfo.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace
{

QOpenGLFunctions* poCurrentGL()
{
    QOpenGLContext* poContext = QOpenGLContext::currentContext();
    return poContext ? poContext->functions() : nullptr;
}

} // namespace

YSystemInfo& YSystemInfo::oGlobal()
{
    static YSystemInfo s_oInfo;
    return s_oInfo;
}

QString YSystemInfo::strOSName() const
{
    return Kv::Platform::strOSName();
}

QString YSystemInfo::strOSVersion() const
{
    return Kv::Platform::strOSVersion();
}

int64_t YSystemInfo::lnTotalRAM() const
{
    return int64_t(Kv::Platform::lnTotalPhysicalMemory());
}

bool YSystemInfo::bHasGLExtension(const QString& strExtension) const
{
    QOpenGLContext* poContext = QOpenGLContext::currentContext();
    return poContext && poContext->hasExtension(strExtension.toUtf8());
}

int YSystemInfo::iMax3DTextureSize() const
{
    QOpenGLFunctions* poGL = poCurrentGL();
    if (!poGL)
        return 0;
    GLint iSize = 0;
    poGL->glGetIntegerv(GLMax3DTextureSize, &iSize);
    return iSize;
}

int64_t YSystemInfo::lnGPUMemory(uint32_t uEnum) const
{
    QOpenGLFunctions* poGL = poCurrentGL();
    // The enum is passed on unchecked, so it has to be one this extension defines. -1 means
    // unknown, as opposed to a reported 0.
    if (!poGL || !bHasGLExtension(QStringLiteral("GL_NVX_gpu_memory_info")))
        return -1;
    GLint iKiB = 0;
    poGL->glGetIntegerv(uEnum, &iKiB);
    // Widened before the multiplication: 8388608 KiB is 8 GiB, whose byte count does not fit in 32
    // bits.
    return int64_t(iKiB) * 1024;
}

QString YSystemInfo::strGPU(uint32_t uEnum) const
{
    QOpenGLFunctions* poGL = poCurrentGL();
    const GLubyte* pText = poGL ? poGL->glGetString(uEnum) : nullptr;
    if (!pText)
        return QStringLiteral("Unknown");
    return QString::fromUtf8(reinterpret_cast<const char*>(pText));
}
