#pragma once

// The machine facts beside the processor: operating system, physical memory, and what the
// current OpenGL context offers. Stateless; the OpenGL queries need a current context on the
// calling thread and answer "unknown" (false, 0, -1, "Unknown") without one.

#include <QString>

#include <cstdint>

class YSystemInfo
{
public:
    static YSystemInfo& oGlobal();

    // The platform's own name ("Linux").
    QString strOSName() const;
    // The distribution's name, a blank, and the major.minor.micro version numbers.
    QString strOSVersion() const;
    // Total physical memory in bytes.
    int64_t lnTotalRAM() const;

    // Whether the current OpenGL context has the named extension.
    bool bHasGLExtension(const QString& strExtension) const;
    // GL_MAX_3D_TEXTURE_SIZE of the current context; 0 without a context.
    int iMax3DTextureSize() const;
    // The video memory figure the "GL_NVX_gpu_memory_info" query uEnum reports, in bytes;
    // -1 when the extension (or a current context) is missing.
    int64_t lnGPUMemory(uint32_t uEnum) const;
    // glGetString(uEnum) as text; "Unknown" when it reports nothing or no context is current.
    QString strGPU(uint32_t uEnum) const;

    static constexpr uint32_t GLMax3DTextureSize = 0x8073;
    static constexpr uint32_t GLGPUMemoryTotalAvailable = 0x9048;
    static constexpr uint32_t GLGPUMemoryCurrentAvailable = 0x9049;
    static constexpr uint32_t GLVendor = 0x1F00;
    static constexpr uint32_t GLRenderer = 0x1F01;
    static constexpr uint32_t GLVersion = 0x1F02;
};
