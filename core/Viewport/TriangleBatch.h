#pragma once

// Draws large, changing sets of triangles through one fixed-size vertex buffer that stays
// mapped between draws: callers copy triangles (three vertices of three floats, attribute 0)
// into the mapped memory, and the batch draws with the bound program and maps an orphaned
// buffer whenever it is full and when the caller flushes. GUI thread, context current; no
// locking inside.

#include <QOpenGLBuffer>
#include <QOpenGLVertexArrayObject>

#include <cstdint>

namespace Kv
{

class CTriangleBatch
{
public:
    CTriangleBatch(int iCapacity, int iTag);
    ~CTriangleBatch();
    CTriangleBatch(const CTriangleBatch&) = delete;
    CTriangleBatch& operator=(const CTriangleBatch&) = delete;

    // Streams n triangles (9 floats each). When the buffer cannot be mapped the remaining
    // triangles are dropped, with a log line.
    void AddTriangles(const float* pfVertices, int nTriangles);
    // Draws what was streamed and maps an empty buffer; nothing when nothing was streamed.
    void Flush();

    int iTag() const { return m_iTag; }
    // Draw calls made so far (diagnostics and tests).
    int64_t lnDrawCount() const { return m_lnDrawCount; }

    // Test seam: asked before every map; false makes that map fail. Returns the previous gate.
    using FMapGate = bool (*)();
    static FMapGate pfnSetMapGate(FMapGate pfnGate);

private:
    void Remap();
    void Draw();

    QOpenGLBuffer m_oBuffer{QOpenGLBuffer::VertexBuffer};
    QOpenGLVertexArrayObject m_oVertexArray;
    uint8_t* m_pbMapped = nullptr;
    int32_t m_nWritten = 0;
    int32_t m_nFree = 0;
    int32_t m_nBufferBytes = 0;
    int m_iTag = 0;
    int64_t m_lnDrawCount = 0;
};

} // namespace Kv
