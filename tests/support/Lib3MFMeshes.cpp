/*
 * Loads a 3MF file through lib3mf's C interface and flattens its build items into one vertex list
 * and one triangle list, appended to whatever the caller's struct already holds. Each step runs
 * only if those before it succeeded, and the handles obtained are released on success and failure
 * alike. Vertices stay in object coordinates; the transforms are stored beside them, not applied.
 */
#include "support/Lib3MFMeshes.h"

#include <Model/COM/NMR_DLLInterfaces.h>

namespace TestSupport
{

bool bReadWithLib3MF(const QString& strPath, SLib3MFMeshes& o)
{
    using namespace NMR;
    // Null marks a handle that was never obtained, which the release loops skip.
    PLib3MFBase* pModel = nullptr;
    PLib3MFBase* pReader = nullptr;
    PLib3MFBase* pItems = nullptr;
    DWORD nUnit = 0;
    bool bOk = lib3mf_createmodel(&pModel) == LIB3MF_OK &&
               lib3mf_model_queryreader(pModel, "3mf", &pReader) == LIB3MF_OK &&
               lib3mf_reader_readfromfileutf8(pReader, strPath.toUtf8().constData()) == LIB3MF_OK &&
               lib3mf_model_getunit(pModel, &nUnit) == LIB3MF_OK &&
               lib3mf_model_getbuilditems(pModel, &pItems) == LIB3MF_OK;
    o.nUnit = nUnit;
    BOOL bNext = false;
    while (bOk && lib3mf_builditemiterator_movenext(pItems, &bNext) == LIB3MF_OK && bNext)
    {
        PLib3MFBase* pItem = nullptr;
        PLib3MFBase* pObject = nullptr;
        MODELTRANSFORM oTransform{};
        BOOL bMesh = false;
        DWORD nVertices = 0, nTriangles = 0;
        // An item that is no mesh ends the chain with bOk false, so the counts stay 0 and the loop
        // stops after this pass.
        bOk = lib3mf_builditemiterator_getcurrent(pItems, &pItem) == LIB3MF_OK &&
              lib3mf_builditem_getobjecttransform(pItem, &oTransform) == LIB3MF_OK &&
              lib3mf_builditem_getobjectresource(pItem, &pObject) == LIB3MF_OK &&
              lib3mf_object_ismeshobject(pObject, &bMesh) == LIB3MF_OK && bMesh &&
              lib3mf_meshobject_getvertexcount(pObject, &nVertices) == LIB3MF_OK &&
              lib3mf_meshobject_gettrianglecount(pObject, &nTriangles) == LIB3MF_OK;
        std::array<std::array<float, 4>, 3> aTransform{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                aTransform[size_t(r)][size_t(c)] = oTransform.m_fFields[r][c];
        // Stored even when the item failed, so the output means something only if the function
        // returns true.
        o.aTransforms.push_back(aTransform);
        std::vector<MODELMESHVERTEX> aVertices(nVertices);
        std::vector<MODELMESHTRIANGLE> aTriangles(nTriangles);
        bOk = bOk &&
              lib3mf_meshobject_getvertices(pObject, aVertices.data(), nVertices, nullptr) == LIB3MF_OK &&
              lib3mf_meshobject_gettriangleindices(pObject, aTriangles.data(), nTriangles, nullptr) ==
                  LIB3MF_OK;
        // Taken before this item's vertices are added: if the first item had 8 vertices, the
        // second item's index 0 becomes 8.
        const uint32_t nFirst = uint32_t(o.aVertices.size());
        for (const auto& v : aVertices)
            o.aVertices.push_back({v.m_fPosition[0], v.m_fPosition[1], v.m_fPosition[2]});
        for (const auto& t : aTriangles)
            o.aTriangles.push_back(
                {t.m_nIndices[0] + nFirst, t.m_nIndices[1] + nFirst, t.m_nIndices[2] + nFirst});
        for (PLib3MFBase* p : {pObject, pItem})
            if (p)
                lib3mf_release(p);
    }
    for (PLib3MFBase* p : {pItems, pReader, pModel})
        if (p)
            lib3mf_release(p);
    return bOk;
}

} // namespace TestSupport
