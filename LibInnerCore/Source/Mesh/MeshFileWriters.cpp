#include "Mesh/MeshFileWriters.h"

#include "GeometryInstance/AssemblyInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/BinarySTLEncoder.h"
#include "Mesh/Solid.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <algorithm>

namespace Kv
{

namespace
{

// A solid placed by one instance, and where its facets start in the file.
struct SPlacedSolid
{
    const CSolid* poSolid;
    TY44Matrix<float> mat;
    uint64_t nFirstFacet;
};

} // namespace

bool bWriteInstancesToBinarySTL(const std::vector<std::shared_ptr<CGeometryInstance>>& apoInstances,
                                const QString& strFileName, IYActionProgress* poProgress)
{
    std::vector<SPlacedSolid> aoSolids;
    uint64_t nTotal = 0;
    for (const std::shared_ptr<CGeometryInstance>& poInstance : apoInstances)
    {
        auto* poAssemblyInstance = dynamic_cast<const CAssemblyInstance*>(poInstance.get());
        if (!poAssemblyInstance || !poAssemblyInstance->poAssembly())
            continue;
        const TY44Matrix<float> mat = poAssemblyInstance->matObjectToWorld();
        for (const std::shared_ptr<CSolid>& poSolid : poAssemblyInstance->poAssembly()->apoSolids())
        {
            if (poSolid->nTriangleCount() == 0)
                continue;
            aoSolids.push_back({poSolid.get(), mat, nTotal});
            nTotal += poSolid->nTriangleCount();
        }
    }
    if (nTotal == 0)
    {
        YSetError(strFileName + YTr(": There is no mesh data to be written."));
        return false;
    }
    // The facet count is a 32-bit field.
    if (nTotal > 0xFFFFFFFFu)
    {
        YSetError(strFileName + YTr(": Too many triangles for one STL file."));
        return false;
    }

    // The encoder asks for the facets in order: each solid's vertices are transformed once,
    // when its first facet is asked for.
    size_t nCurrent = size_t(-1);
    std::vector<TY3Vector<float>> avecWorld;
    auto fnCorners = [&](uint32_t nFacet, TY3Vector<float>* pvecCorners)
    {
        if (nCurrent >= aoSolids.size() || nFacet < aoSolids[nCurrent].nFirstFacet ||
            nFacet >= aoSolids[nCurrent].nFirstFacet + aoSolids[nCurrent].poSolid->nTriangleCount())
        {
            nCurrent =
                size_t(std::upper_bound(aoSolids.begin(), aoSolids.end(), uint64_t(nFacet),
                                        [](uint64_t n, const SPlacedSolid& o) { return n < o.nFirstFacet; }) -
                       aoSolids.begin()) -
                1;
            const SPlacedSolid& o = aoSolids[nCurrent];
            avecWorld.resize(o.poSolid->nVertexCount());
            for (uint32_t v = 0; v < o.poSolid->nVertexCount(); ++v)
                avecWorld[v] = o.mat * o.poSolid->vecVertex(v);
        }
        const SPlacedSolid& o = aoSolids[nCurrent];
        const uint32_t* pn = &o.poSolid->aTriangles[3 * size_t(nFacet - o.nFirstFacet)];
        for (int k = 0; k < 3; ++k)
            pvecCorners[k] = avecWorld[pn[k]];
    };
    return bWriteBinarySTL(strFileName, uint32_t(nTotal), fnCorners, poProgress);
}

} // namespace Kv
