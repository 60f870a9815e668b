/*
 * Copies a vertex list into a GL buffer and draws it with one call. The array object and the
 * buffer are made by the first Draw that has vertices, reused by later ones and destroyed by
 * Release, after which Draw can make them anew.
 */
#include "ProjectDisplay/OverlayStream.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLVertexArrayObject>

namespace Kv
{

COverlayStream::COverlayStream() = default;

COverlayStream::~COverlayStream()
{
    // Without a context the names go with it.
    if (QOpenGLContext::currentContext())
        Release();
}

void COverlayStream::Draw(GLenum eMode, const std::vector<float>& af, int nComponents)
{
    // The integer division drops an incomplete last vertex: 10 floats at 3 components draw 3
    // vertices. nComponents must not be zero.
    const int nVertices = int(af.size()) / nComponents;
    if (nVertices == 0)
        return;
    if (!m_poArray)
    {
        m_poArray = std::make_unique<QOpenGLVertexArrayObject>();
        m_poArray->create();
        m_poBuffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        m_poBuffer->setUsagePattern(QOpenGLBuffer::StreamDraw);
        m_poBuffer->create();
    }
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    m_poArray->bind();
    m_poBuffer->bind();
    m_poBuffer->allocate(af.data(), int(af.size() * sizeof(float)));
    poGL->glEnableVertexAttribArray(0);
    poGL->glVertexAttribPointer(0, nComponents, GL_FLOAT, GL_FALSE, nComponents * int(sizeof(float)),
                                nullptr);
    poGL->glDrawArrays(eMode, 0, nVertices);
    poGL->glDisableVertexAttribArray(0);
    m_poBuffer->release();
    m_poArray->release();
}

void COverlayStream::Release()
{
    // Both pointers are null before the first real draw and after a release, so a repeated call
    // does nothing.
    if (m_poArray)
        m_poArray->destroy();
    if (m_poBuffer)
        m_poBuffer->destroy();
    m_poArray.reset();
    m_poBuffer.reset();
}

} // namespace Kv
