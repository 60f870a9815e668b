#pragma once

// Vertices of the overlays (lines, strips, fans of a few hundred vertices) sent through one
// dynamic vertex buffer as attribute 0, in place of immediate-mode submission: the same
// vertices, the same pixels. GL context current; Release before the context goes.

#include <QtGui/qopengl.h>

#include <memory>
#include <vector>

class QOpenGLBuffer;
class QOpenGLVertexArrayObject;

namespace Kv
{

class COverlayStream
{
public:
    COverlayStream();
    ~COverlayStream();
    COverlayStream(const COverlayStream&) = delete;
    COverlayStream& operator=(const COverlayStream&) = delete;

    // Draws the vertices (nComponents floats each: 3 a position, 4 with an opacity) as the
    // primitive. Nothing for an empty list.
    void Draw(GLenum eMode, const std::vector<float>& af, int nComponents);
    void Release();

private:
    std::unique_ptr<QOpenGLBuffer> m_poBuffer;
    std::unique_ptr<QOpenGLVertexArrayObject> m_poArray;
};

} // namespace Kv
