// Drawing an assembly: one vertex buffer and one vertex array object per assembly, shared
// by every instance showing it; triangle and defect indices are passed from the solids'
// own arrays at each draw (client-side index arrays of the compatibility profile), so
// nothing but the positions is uploaded.

#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Runtime/GLReleaseBuffer.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <algorithm>
#include <limits>

namespace Kv
{

namespace
{

// Three tightly packed floats per vertex, 12 bytes, matching the layout of a solid's aVertices.
constexpr GLsizei nVertexStride = 3 * sizeof(float);

// Uploading and drawing both advance their offsets by this size, so the two must walk m_apoSolids
// in the same order, with the vertex counts unchanged since the upload.
size_t nPositionBytes(const CSolid& oSolid)
{
    return oSolid.aVertices.size() * sizeof(float);
}

// The attribute takes its data from the buffer bound at this moment, so the vertex buffer must be
// bound before the call. nOffset is a byte position in that buffer, passed as a pointer as OpenGL
// expects.
void SetPositionAttribute(QOpenGLFunctions& oGL, size_t nOffset)
{
    oGL.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, nVertexStride,
                              reinterpret_cast<const void*>(nOffset));
}

} // namespace

void CAssembly::CreateGLObjects(const void* pUser)
{
    // A set, so a user that registers twice still counts once and a single DestroyGLObjects call
    // takes it out again.
    m_apGLUsers.insert(pUser);
    size_t nTotal = 0;
    for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
        nTotal += nPositionBytes(*poSolid);
    // QOpenGLBuffer sizes are int. A total of 0 from here on means "not drawable": no vertex array
    // gets made, and bBindGLObjects then returns false.
    if (nTotal > size_t(std::numeric_limits<int>::max()))
        nTotal = 0;

    if (m_poVertexBuffer)
    {
        m_poVertexBuffer->bind();
        // Qt reports the size of a buffer it cannot query as -1; clamping to 0 keeps the cast to
        // size_t from turning that into a huge number.
        if (size_t(std::max(m_poVertexBuffer->size(), 0)) < nTotal)
            nTotal = 0;
        m_poVertexBuffer->release();
    }
    else
    {
        m_poVertexBuffer = new QOpenGLBuffer();
        m_poVertexBuffer->create();
        m_poVertexBuffer->bind();
        m_poVertexBuffer->allocate(int(nTotal));
        if (size_t(std::max(m_poVertexBuffer->size(), 0)) < nTotal)
            nTotal = 0;
        else
        {
            size_t nOffset = 0;
            for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
            {
                const size_t nBytes = nPositionBytes(*poSolid);
                if (nBytes)
                    m_poVertexBuffer->write(int(nOffset), poSolid->aVertices.data(), int(nBytes));
                // Solids lie back to back in list order. With 4 vertices in the first solid, the
                // second one starts at byte 4 * 12 = 48.
                nOffset += nBytes;
            }
        }
        m_poVertexBuffer->release();
    }

    if (!m_poVertexArray && nTotal != 0)
    {
        m_poVertexArray = new QOpenGLVertexArrayObject();
        m_poVertexArray->create();
    }
}

void CAssembly::DestroyGLObjects(const void* pUser)
{
    if (pUser)
    {
        // A user that was never registered, or has already left, must not bring down objects
        // others still draw with.
        if (m_apGLUsers.erase(pUser) == 0)
            return;
    }
    else
        m_apGLUsers.clear();
    // The objects are shared, so they go only with the last user; a null pUser has emptied the set
    // above and forces this.
    if (!m_apGLUsers.empty())
        return;
    if (m_poVertexBuffer)
    {
        m_poVertexBuffer->destroy();
        delete m_poVertexBuffer;
        m_poVertexBuffer = nullptr;
    }
    if (m_poVertexArray)
    {
        m_poVertexArray->destroy();
        delete m_poVertexArray;
        m_poVertexArray = nullptr;
    }
}

bool CAssembly::bBindGLObjects(const void* pUser)
{
    // Objects are made lazily at the first draw. The vertex array, not the buffer, is the sign of
    // success, since it is only created for a non-empty total.
    if (!m_poVertexArray)
        CreateGLObjects(pUser);
    return m_poVertexArray != nullptr && QOpenGLContext::currentContext() != nullptr;
}

void CAssembly::Draw(const void* pUser)
{
    QOpenGLFunctions* poGL = nullptr;
    if (bBindGLObjects(pUser))
    {
        poGL = QOpenGLContext::currentContext()->functions();
        m_poVertexBuffer->bind();
        YGLReleaseBuffer oRelease(*m_poVertexBuffer);
        QOpenGLVertexArrayObject::Binder oBinder(m_poVertexArray);
        poGL->glEnableVertexAttribArray(0);
        size_t nOffset = 0;
        for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
        {
            // Back faces of a closed solid are hidden by its front faces and can be skipped; an
            // open one may show its inside, so both sides are drawn.
            if (poSolid->bWatertight)
                poGL->glEnable(GL_CULL_FACE);
            else
                poGL->glDisable(GL_CULL_FACE);
            // Each solid's indices count from its own first vertex, so the attribute start is
            // moved instead of the indices being re-based.
            SetPositionAttribute(*poGL, nOffset);
            if (!poSolid->aTriangles.empty())
                poGL->glDrawElements(GL_TRIANGLES, GLsizei(poSolid->aTriangles.size()), GL_UNSIGNED_INT,
                                     poSolid->aTriangles.data());
            nOffset += nPositionBytes(*poSolid);
        }
        poGL->glDisableVertexAttribArray(0);
    }
    // Runs even when nothing was drawn, so that culling is off for whatever is drawn next in this
    // context.
    if (QOpenGLContext* poContext = QOpenGLContext::currentContext())
        poContext->functions()->glDisable(GL_CULL_FACE);
}

void CAssembly::DrawErrors(const void* pUser, QOpenGLShaderProgram* poProgram)
{
    if (!bBindGLObjects(pUser))
        return;
    QOpenGLFunctions* poGL = QOpenGLContext::currentContext()->functions();
    m_poVertexBuffer->bind();
    YGLReleaseBuffer oRelease(*m_poVertexBuffer);
    QOpenGLVertexArrayObject::Binder oBinder(m_poVertexArray);
    poGL->glEnableVertexAttribArray(0);

    // Edge keys hold two 32-bit vertex indices each, so an edge list is read as line indices.
    auto DrawList = [&](const void* pIndices, size_t nIndices, GLenum eMode, const QVector4D& vecColor)
    {
        if (nIndices == 0)
            return;
        // Sets the colour on the program in use, so the caller has to have poProgram bound; with
        // null the lists are drawn in whatever colour is already set up.
        if (poProgram)
            poProgram->setUniformValue("vec4FillColor", vecColor);
        poGL->glDrawElements(eMode, GLsizei(nIndices), GL_UNSIGNED_INT, pIndices);
    };
    size_t nOffset = 0;
    for (const std::shared_ptr<CSolid>& poSolid : m_apoSolids)
    {
        const CSolid& o = *poSolid;
        if (!o.aBoundaryEdges.empty() || !o.aFixedEdges.empty() || !o.aUnfixedEdges.empty() ||
            !o.aUnfixedVertices.empty())
        {
            SetPositionAttribute(*poGL, nOffset);
            // Green for boundary edges, yellow for fixed ones, red for unfixed ones and magenta
            // for unfixed vertices. An edge list has twice as many indices as keys.
            DrawList(o.aBoundaryEdges.data(), 2 * o.aBoundaryEdges.size(), GL_LINES, QVector4D(0, 1, 0, 1));
            DrawList(o.aFixedEdges.data(), 2 * o.aFixedEdges.size(), GL_LINES, QVector4D(1, 1, 0, 1));
            DrawList(o.aUnfixedEdges.data(), 2 * o.aUnfixedEdges.size(), GL_LINES, QVector4D(1, 0, 0, 1));
            DrawList(o.aUnfixedVertices.data(), o.aUnfixedVertices.size(), GL_POINTS, QVector4D(1, 0, 1, 1));
        }
        // Outside the condition on purpose: a solid without errors still takes up its place in the
        // buffer.
        nOffset += nPositionBytes(o);
    }
    poGL->glDisableVertexAttribArray(0);
}

} // namespace Kv
