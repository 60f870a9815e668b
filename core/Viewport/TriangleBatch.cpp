/*
 * Streams triangles into a mapped vertex buffer and draws them in batches. AddTriangles creates
 * the buffer on first use and copies into it; when it is full and more triangles wait, Draw unmaps
 * and renders it and Remap supplies fresh storage. Flush does the same for a partly filled buffer.
 * While the buffer is mapped, m_nWritten and m_nFree add up to its capacity in triangles.
 */
#include "Viewport/TriangleBatch.h"

#include "Runtime/LogFile.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <algorithm>
#include <cstring>

namespace Kv
{

namespace
{

// Three vertices of three 4-byte floats.
constexpr int32_t nTriangleBytes = 36;

CTriangleBatch::FMapGate s_pfnMapGate = nullptr;

} // namespace

CTriangleBatch::FMapGate CTriangleBatch::pfnSetMapGate(FMapGate pfnGate)
{
    const FMapGate pfnPrevious = s_pfnMapGate;
    s_pfnMapGate = pfnGate;
    return pfnPrevious;
}

// A capacity below 1 is raised to 1, so there is room for at least one triangle. The GL buffer
// itself is not created here.
CTriangleBatch::CTriangleBatch(int iCapacity, int iTag)
    : m_nBufferBytes(std::max(iCapacity, 1) * nTriangleBytes), m_iTag(iTag)
{
    m_oBuffer.setUsagePattern(QOpenGLBuffer::StreamDraw);
}

CTriangleBatch::~CTriangleBatch()
{
    if (m_pbMapped && m_oBuffer.isCreated() && QOpenGLContext::currentContext())
    {
        m_oBuffer.bind();
        m_oBuffer.unmap();
        m_oBuffer.release();
    }
    m_oVertexArray.destroy();
    m_oBuffer.destroy();
}

void CTriangleBatch::Remap()
{
    // Cleared first, so that a failed bind or map leaves no pointer and no free room. Callers need
    // m_nWritten at 0 by now, since the old contents are given up.
    m_pbMapped = nullptr;
    m_nFree = 0;
    if (!m_oBuffer.bind())
        return;
    // Orphans the old storage: the driver need not wait for the draw that reads it.
    m_oBuffer.allocate(m_nBufferBytes);
    if (!s_pfnMapGate || s_pfnMapGate())
        m_pbMapped = static_cast<uint8_t*>(m_oBuffer.map(QOpenGLBuffer::WriteOnly));
    if (m_pbMapped)
        m_nFree = m_nBufferBytes / nTriangleBytes;
    m_oBuffer.release();
}

void CTriangleBatch::Draw()
{
    QOpenGLExtraFunctions* poGL = QOpenGLContext::currentContext()->extraFunctions();
    m_oBuffer.bind();
    // GL does not allow drawing from a buffer that is mapped this way, so the pointer is dead from
    // here until Remap.
    m_oBuffer.unmap();
    m_pbMapped = nullptr;
    if (!m_oVertexArray.isCreated())
        m_oVertexArray.create();
    m_oVertexArray.bind();
    poGL->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    poGL->glEnableVertexAttribArray(0);
    poGL->glDrawArrays(GL_TRIANGLES, 0, m_nWritten * 3);
    poGL->glDisableVertexAttribArray(0);
    m_oVertexArray.release();
    m_oBuffer.release();
    m_nWritten = 0;
    ++m_lnDrawCount;
}

// Splits input larger than the buffer. With an empty buffer for 100 triangles, 250 are copied as
// 100, 100 and 50, with two draws; the last 50 wait for a later call or Flush.
void CTriangleBatch::AddTriangles(const float* pfVertices, int nTriangles)
{
    if (!m_oBuffer.isCreated())
    {
        if (!m_oBuffer.create())
            return;
        Remap();
    }
    if (!m_pbMapped)
        return;
    while (nTriangles > 0)
    {
        if (m_nFree > 0)
        {
            const int32_t k = std::min(m_nFree, int32_t(nTriangles));
            std::memcpy(m_pbMapped + size_t(m_nWritten) * nTriangleBytes, pfVertices, size_t(k) * nTriangleBytes);
            m_nWritten += k;
            m_nFree -= k;
            nTriangles -= k;
            pfVertices += 9 * size_t(k);
        }
        else if (m_nWritten > 0)
        {
            Draw();
            // If mapping fails here, both counters are 0 and the next pass takes the last branch
            // instead of looping forever.
            Remap();
        }
        else
        {
            // The buffer could not be mapped again: nothing will ever make room.
            YLogFile::poGlobal()->LogText(
                "Render", QStringLiteral("Triangle batch could not map its buffer; %1 triangles dropped").arg(nTriangles));
            return;
        }
    }
}

void CTriangleBatch::Flush()
{
    // Keeps the current mapping when there is nothing to draw.
    if (m_nWritten == 0)
        return;
    Draw();
    Remap();
}

} // namespace Kv
