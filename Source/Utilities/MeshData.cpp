/*
 * Collects raw vertices and triangles in a CMeshIOData buffer that the app holds by handle. The
 * flag bIndexed, together with whether the lists are empty, tells which of the two kinds of
 * content the buffer has taken on. The first successful add settles the kind, and each add checks
 * it before it writes, so a refused add leaves the buffer as it was.
 */
#include "Utilities/MeshData.h"

#include "Mesh/MeshIOData.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace MeshDataBodies
{
namespace
{
// Also the fallback of the add calls, so an app can't tell a refused add from a failed call by the
// value alone.
constexpr uint32_t nRefused = 0xFFFFFFFFu;
void* New(const char* szExport, uint32_t nVertexCapacity, uint32_t nTriangleCapacity)
{
    return pCallHandle(szExport,
                       [&] { return std::make_shared<CMeshIOData>(nVertexCapacity, nTriangleCapacity); });
}

uint32_t nAddVertex(const char* szExport, void* hMeshData, TY3Vector<float> vecPosition)
{
    return tCallOn<CMeshIOData>(szExport, hMeshData, nRefused,
                                [&](CMeshIOData& o)
                                {
                                    // Vertices without the flag can only have come from
                                    // nAddTriangle2, whose triangles own their vertices.
                                    if (!o.aVertices.empty() && !o.bIndexed)
                                        return nRefused;
                                    // The index is the count before the append: the first vertex
                                    // gets 0, the second 1.
                                    const uint32_t n = uint32_t(o.aVertices.size());
                                    o.aVertices.emplace_back(vecPosition, n);
                                    o.bIndexed = true;
                                    return n;
                                });
}

uint32_t nAddTriangle(const char* szExport, void* hMeshData, int i0, int i1, int i2)
{
    return tCallOn<CMeshIOData>(szExport, hMeshData, nRefused,
                                [&](CMeshIOData& o)
                                {
                                    // The first triangle may come before any vertex, since the
                                    // indices are stored unchecked. A negative one wraps when
                                    // cast: -1 is stored as 0xFFFFFFFF.
                                    if (!o.aTriangles.empty() && !o.bIndexed)
                                        return nRefused;
                                    const uint32_t n = uint32_t(o.aTriangles.size());
                                    o.aTriangles.emplace_back(uint32_t(i0), uint32_t(i1), uint32_t(i2), n);
                                    o.bIndexed = true;
                                    return n;
                                });
}

uint32_t nAddTriangle2(const char* szExport, void* hMeshData, TY3Vector<float> p0, TY3Vector<float> p1,
                       TY3Vector<float> p2)
{
    return tCallOn<CMeshIOData>(szExport, hMeshData, nRefused,
                                [&](CMeshIOData& o)
                                {
                                    if (o.bIndexed)
                                        return nRefused;
                                    // Both numbers are taken before anything is appended. With one
                                    // triangle already in the buffer, nVertex is 3 and n is 1, so
                                    // the new triangle 1 uses vertices 3, 4 and 5.
                                    const uint32_t nVertex = uint32_t(o.aVertices.size());
                                    const uint32_t n = uint32_t(o.aTriangles.size());
                                    o.aVertices.emplace_back(p0, nVertex);
                                    o.aVertices.emplace_back(p1, nVertex + 1);
                                    o.aVertices.emplace_back(p2, nVertex + 2);
                                    o.aTriangles.emplace_back(nVertex, nVertex + 1, nVertex + 2, n);
                                    return n;
                                });
}

} // namespace
} // namespace MeshDataBodies

#define KV_FLAT_LIST "Utilities/MeshDataExports.inc"
#define KV_FLAT_BODIES MeshDataBodies
#include "Utilities/FlatDefine.inc"
