/*
 * Picks the writer for a mesh file format and turns away input that would give an empty STL or OBJ
 * file. OBJ output with quads is written here, record by record, while other formats go to their
 * own writers. The 3MF writer is a function pointer that has to be installed beforehand and is
 * shared by the whole process; without it a 3MF request fails with an error.
 */
#include "Mesh/MeshFormats.h"

#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <atomic>

namespace Kv
{

namespace
{

// Atomic, so that one thread can install a writer while another reads the pointer. Null means that
// none is installed.
std::atomic<F3MFWriter> s_pfnInstalled3MFWriter{nullptr};

// The view's vertices and triangles as bWriteMeshViewToOBJ writes them, then the quads.
bool bWriteOBJWithQuads(const CMeshView& oMesh, const QString& strPath, const SMeshFileStyle& oStyle)
{
    COBJTextWriter oText(strPath);
    if (!oText.bOpen())
        return false;
    for (uint32_t n = 0; n < oMesh.nVertexCount(); ++n)
        oText.Vertex(oMesh.vecPlaced(n), oStyle.eOBJNumbers);
    for (uint32_t t = 0; t < oMesh.nTriangleCount(); ++t)
        if (oMesh.bLive(t))
            oText.Face(oMesh.pnCorners(t), 3);
    // Quads index the same vertices as the triangles, counted from 0: {0, 1, 2, 3} becomes "f 1 2
    // 3 4". The caller has made sure that paQuads is not null.
    for (const std::array<uint32_t, 4>& q : *oStyle.paQuads)
        oText.Face(q.data(), 4);
    return oText.bCommit();
}

} // namespace

QString strMeshFormatName(EMeshFormat eFormat)
{
    switch (eFormat)
    {
    case EMeshFormat::BinarySTL:
    case EMeshFormat::ASCIISTL:
        return QStringLiteral("STL");
    case EMeshFormat::OBJ:
        return QStringLiteral("OBJ");
    case EMeshFormat::ThreeMF:
        return QStringLiteral("3MF");
    }
    // Reached only with a value that is none of the enumerators.
    return QString();
}

bool bWriteMeshFile(const CMeshView& oMesh, const QString& strPath, EMeshFormat eFormat,
                    IYActionProgress* poProgress, const SMeshFileStyle& oStyle)
{
    // Quads count for OBJ alone. With them, a mesh without triangles is still worth writing; for
    // STL they are ignored and such a mesh is refused.
    const bool bQuads = eFormat == EMeshFormat::OBJ && oStyle.paQuads && !oStyle.paQuads->empty();
    // A 3MF mesh object may be empty; a triangle file without triangles is a mistake.
    if (eFormat != EMeshFormat::ThreeMF && !bQuads && oMesh.bEmpty())
    {
        YSetError(strPath + QStringLiteral(": ") +
                  YTr("Nothing to write into the %1 file").arg(strMeshFormatName(eFormat)));
        return false;
    }
    if (poProgress && poProgress->bAbortAction())
        return false;
    switch (eFormat)
    {
    case EMeshFormat::BinarySTL:
        return bWriteMeshViewToBinarySTL(oMesh, strPath, poProgress);
    case EMeshFormat::ASCIISTL:
        return bWriteMeshViewToASCIISTL(oMesh, strPath, poProgress);
    // Neither OBJ writer takes poProgress, so the check above is the last point at which an OBJ
    // export notices an abort.
    case EMeshFormat::OBJ:
        return bQuads ? bWriteOBJWithQuads(oMesh, strPath, oStyle)
                      : bWriteMeshViewToOBJ(oMesh, strPath, oStyle.eOBJNumbers);
    case EMeshFormat::ThreeMF:
        // The pointer is read once and kept, so a change by another thread cannot come between the
        // test and the call.
        if (const F3MFWriter pfnWriter = pfn3MFWriter())
            return pfnWriter(oMesh, std::filesystem::path(strPath.toStdString()), poProgress);
        YSetError(strPath + QStringLiteral(": ") + YTr("No 3MF writer is installed"));
        return false;
    }
    return false;
}

// Replaces the writer installed before; null removes it.
void Set3MFWriter(F3MFWriter pfnWriter)
{
    s_pfnInstalled3MFWriter = pfnWriter;
}

F3MFWriter pfn3MFWriter()
{
    return s_pfnInstalled3MFWriter;
}

} // namespace Kv
