#pragma once

// Releases (unbinds) a GL buffer when the drawing function that bound it is left, also
// through an exception.

#include <QOpenGLBuffer>

class YGLReleaseBuffer
{
public:
    explicit YGLReleaseBuffer(QOpenGLBuffer& oBuffer) : m_oBuffer(oBuffer) {}
    ~YGLReleaseBuffer() { m_oBuffer.release(); }
    YGLReleaseBuffer(const YGLReleaseBuffer&) = delete;
    YGLReleaseBuffer& operator=(const YGLReleaseBuffer&) = delete;

private:
    QOpenGLBuffer& m_oBuffer;
};
