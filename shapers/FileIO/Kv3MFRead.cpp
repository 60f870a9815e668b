// Reading 3MF files into assemblies.

#include "FileIO/Kv3MF.h"

#include "Mesh/Assembly.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"
#include "Runtime/Error.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"

#include <QString>

#include <cmath>
#include <stdexcept>
#include <string>

// lib3mf's Windows-style types stay in this file.
#include <Model/COM/NMR_DLLInterfaces.h>

namespace Kv::Kv3MF
{

namespace
{

// Lends the raw handle without passing on ownership, so po must outlive the use. The cast is exact
// because the held pointers come from lib3mf calls that give this same type.
NMR::PLib3MFBase* h(const THeldHandle& po)
{
    return static_cast<NMR::PLib3MFBase*>(po.get());
}

// A handle a call hands out, checked and held.
template <class FCall>
THeldHandle oGetHandle(const CWrapper& oWrapper, void* pInstance, const char* szCall, FCall&& fnCall)
{
    NMR::PLib3MFBase* p = nullptr;
    const long hResult = fnCall(&p);
    // The handle is held before the result is checked, so it is released even if the call failed
    // after handing one out. The result is checked first so that lib3mf's own error text wins;
    // CheckHandle then catches a call that reports success but gives no object.
    THeldHandle po = oHoldHandle(p);
    oWrapper.Check(hResult, pInstance);
    oWrapper.CheckHandle(p, szCall);
    return po;
}

// A UTF-8 text a call gives in two steps: its length, then the text.
template <class FCall> QString strGetText(const CWrapper& oWrapper, void* pInstance, FCall&& fnCall)
{
    // fnCall runs twice: without a buffer to learn the length, then with one to get the text. The
    // extra byte leaves room for a terminator whether or not the length includes it.
    ULONG nNeeded = 0;
    oWrapper.Check(fnCall(nullptr, 0, &nNeeded), pInstance);
    std::string str(size_t(nNeeded) + 1, '\0');
    ULONG nWritten = 0;
    oWrapper.Check(fnCall(str.data(), ULONG(str.size()), &nWritten), pInstance);
    // Cuts the text at its first null. For "abc" in a buffer of 4, find gives 3. If there is no
    // null, find gives npos and the minimum keeps the full size.
    str.resize(std::min(str.find('\0'), str.size()));
    return QString::fromStdString(str);
}

TY44Matrix<float> matTransform(const NMR::MODELTRANSFORM& o)
{
    return oConvert3MFTransformMatrix(o.m_fFields);
}

} // namespace

THeldHandle oHoldHandle(void* pHandle)
{
    // A shared pointer made from a null pointer with its own deleter still calls that deleter,
    // hence the test. Callers can therefore hold a handle before knowing whether there is one.
    return THeldHandle(pHandle,
                       [](void* p)
                       {
                           if (p)
                               NMR::lib3mf_release(static_cast<NMR::PLib3MFBase*>(p));
                       });
}

float fModelUnitMultiplier(int eUnit)
{
    switch (eUnit)
    {
    case 0:
        return 0.001f;
    case 1:
        return 1.0f;
    case 2:
        return 10.0f;
    case 3:
        return 25.4f;
    case 4:
        return 304.8f;
    default:
        return 1000.0f;
    }
}

TY44Matrix<float> oConvert3MFTransformMatrix(const float afFields[3][4])
{
    TY44Matrix<float> mat;
    // The engine's matrix is stored column by column, so row r, column c goes to m[4 * c + r]. The
    // translation in the last column lands in m[12] to m[14]; its Y part, afFields[1][3], goes to
    // m[13].
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            mat.m[4 * c + r] = afFields[r][c];
    // The bottom row, which lib3mf does not store, is completed so that points keep a weight of 1.
    mat.m[3] = mat.m[7] = mat.m[11] = 0;
    mat.m[15] = 1;
    // The elements were written directly, so the kind is set to the general one before Optimize
    // examines the matrix.
    mat.iKind = TY44Matrix<float>::nKindGeneral;
    mat.Optimize();
    return mat;
}

void SetWarningFrom3MFReader(const CWrapper& oWrapper, const THeldHandle& poReader)
{
    for (DWORD i = 0;; ++i)
    {
        // The count is asked for again in each round and ends the loop, so a reader without
        // warnings returns at once.
        DWORD nCount = 0;
        oWrapper.Check(NMR::lib3mf_reader_getwarningcount(h(poReader), &nCount), poReader.get());
        if (i >= nCount)
            return;
        DWORD nCode = 0;
        // The lambda also fills nCode, so the text is fetched in a statement of its own before the
        // code is used in the message.
        const QString strText = strGetText(
            oWrapper, poReader.get(),
            [&](LPSTR psz, ULONG nSize, ULONG* pnNeeded)
            { return NMR::lib3mf_reader_getwarningutf8(h(poReader), i, &nCode, psz, nSize, pnNeeded); });
        YReportWarning(YTr("While reading 3MF file, encountered warning %1: %2").arg(nCode).arg(strText));
    }
}

std::vector<std::pair<THeldHandle, TY44Matrix<float>>> oProcessObject(const CWrapper& oWrapper,
                                                                      const CModel& oModel,
                                                                      const THeldHandle& poObject,
                                                                      const TY44Matrix<float>& matPlacement)
{
    std::vector<std::pair<THeldHandle, TY44Matrix<float>>> aResult;
    BOOL bMesh = false, bComponents = false;
    oWrapper.Check(NMR::lib3mf_object_ismeshobject(h(poObject), &bMesh), poObject.get());
    if (!bMesh)
        oWrapper.Check(NMR::lib3mf_object_iscomponentsobject(h(poObject), &bComponents), poObject.get());
    // An object that is neither a mesh nor a list of components gives an empty result and no
    // error, so its build item adds nothing.
    if (!bMesh && !bComponents)
        return aResult;
    DWORD nId = 0;
    // poObject is a general object handle. Its id is used to ask the model for the same object as
    // a mesh or a components object, which the later calls work on.
    oWrapper.Check(NMR::lib3mf_resource_getresourceid(h(poObject), &nId), poObject.get());
    void* pModel = oModel.pHandle();
    auto* pModelBase = static_cast<NMR::PLib3MFBase*>(pModel);
    if (bMesh)
    {
        aResult.emplace_back(oGetHandle(oWrapper, pModel, "lib3mf_model_getmeshobjectbyid",
                                        [&](NMR::PLib3MFBase** pp)
                                        { return NMR::lib3mf_model_getmeshobjectbyid(pModelBase, nId, pp); }),
                             matPlacement);
        // A mesh is a leaf, where the recursion ends with the placement gathered on the way down.
        return aResult;
    }
    const THeldHandle poComponents =
        oGetHandle(oWrapper, pModel, "lib3mf_model_getcomponentsobjectbyid",
                   [&](NMR::PLib3MFBase** pp)
                   { return NMR::lib3mf_model_getcomponentsobjectbyid(pModelBase, nId, pp); });
    DWORD nCount = 0;
    oWrapper.Check(NMR::lib3mf_componentsobject_getcomponentcount(h(poComponents), &nCount),
                   poComponents.get());
    // An object used by two components is visited twice and gives two entries, each with its own
    // placement.
    for (DWORD i = 0; i < nCount; ++i)
    {
        const THeldHandle poComponent =
            oGetHandle(oWrapper, poComponents.get(), "lib3mf_componentsobject_getcomponent",
                       [&](NMR::PLib3MFBase** pp)
                       { return NMR::lib3mf_componentsobject_getcomponent(h(poComponents), i, pp); });
        NMR::MODELTRANSFORM oTransform{};
        oWrapper.Check(NMR::lib3mf_component_gettransform(h(poComponent), &oTransform), poComponent.get());
        const THeldHandle poChild =
            oGetHandle(oWrapper, poComponent.get(), "lib3mf_component_getobjectresource",
                       [&](NMR::PLib3MFBase** pp)
                       { return NMR::lib3mf_component_getobjectresource(h(poComponent), pp); });
        // The component's transform stands on the right, so it acts on a point before the
        // placement of its parent. An item transform A with nested components B and C gives A * B
        // * C, and C is applied first.
        for (auto& o : oProcessObject(oWrapper, oModel, poChild, matPlacement * matTransform(oTransform)))
            aResult.push_back(std::move(o));
    }
    return aResult;
}

std::shared_ptr<CMeshIOData> po3MFToKvMesh(const CWrapper& oWrapper, const THeldHandle& poMesh,
                                           TY44Matrix<float> mat)
{
    // mat is passed by value because Optimize changes it.
    mat.Optimize();
    DWORD nVertices = 0, nTriangles = 0;
    oWrapper.Check(NMR::lib3mf_meshobject_getvertexcount(h(poMesh), &nVertices), poMesh.get());
    oWrapper.Check(NMR::lib3mf_meshobject_gettrianglecount(h(poMesh), &nTriangles), poMesh.get());
    // Both arrays get their full size first, because lib3mf copies into memory the caller
    // provides.
    std::vector<NMR::MODELMESHVERTEX> aVertices(nVertices);
    std::vector<NMR::MODELMESHTRIANGLE> aTriangles(nTriangles);
    DWORD nRead = 0;
    oWrapper.Check(NMR::lib3mf_meshobject_getvertices(h(poMesh), aVertices.data(), nVertices, &nRead),
                   poMesh.get());
    oWrapper.Check(
        NMR::lib3mf_meshobject_gettriangleindices(h(poMesh), aTriangles.data(), nTriangles, &nRead),
        poMesh.get());

    auto poData = std::make_shared<CMeshIOData>(uint32_t(nVertices), uint32_t(nTriangles));
    poData->bIndexed = true;
    for (DWORD i = 0; i < nVertices; ++i)
    {
        const float* pf = aVertices[i].m_fPosition;
        // Points are placed here, so the splitting below already works on final coordinates. The
        // order is kept, and the triangles' indices therefore still name the right vertices.
        poData->aVertices.emplace_back(mat * TY3Vector<float>(pf[0], pf[1], pf[2]), uint32_t(i));
    }
    for (DWORD j = 0; j < nTriangles; ++j)
    {
        // With 8 vertices, corners 0 to 7 pass and 8 raises. Nothing in this file catches that
        // exception on the way out of poRead, so the caller never receives a partly read assembly.
        const DWORD* pn = aTriangles[j].m_nIndices;
        // An index past the vertex list would reach every later step of the mesh code.
        for (int c = 0; c < 3; ++c)
            if (pn[c] >= nVertices)
                throw std::runtime_error(
                    QString("3MF mesh triangle %1 refers to vertex %2, but the mesh has %3 vertices")
                        .arg(j)
                        .arg(pn[c])
                        .arg(nVertices)
                        .toStdString());
        poData->aTriangles.emplace_back(pn[0], pn[1], pn[2], uint32_t(j));
    }
    // Must follow both loops, since it works on the complete vertex and triangle lists.
    poData->SplitIntoSolids(nullptr);
    return poData;
}

namespace
{

// The file read into the model, the reader's warnings kept; false after the message.
bool bReadModelFile(const CWrapper& oWrapper, void* pModel, const std::filesystem::path& oPath)
{
    auto* pModelBase = static_cast<NMR::PLib3MFBase*>(pModel);
    // Obtained outside the try block, so a failure to get a reader raises out of poRead, while a
    // failed read gives a message and false.
    const THeldHandle poReader = oGetHandle(oWrapper, pModel, "lib3mf_model_queryreader",
                                            [&](NMR::PLib3MFBase** pp)
                                            { return NMR::lib3mf_model_queryreader(pModelBase, "3mf", pp); });
    try
    {
        // Paths are UTF-8 on this platform: the narrow form names the same file.
        const std::string strPath = oPath.string();
        oWrapper.Check(NMR::lib3mf_reader_readfromfileutf8(h(poReader), strPath.c_str()), poReader.get());
        // Still inside the try block, so a failure while fetching the warnings also counts as a
        // failed read.
        SetWarningFrom3MFReader(oWrapper, poReader);
    }
    catch (const std::exception& o)
    {
        // The warnings are published after a failed read too, as they may explain it. An exception
        // raised while fetching them is dropped, so that the error reported below is the one that
        // stopped the read.
        try
        {
            SetWarningFrom3MFReader(oWrapper, poReader);
        }
        catch (const std::exception&)
        {
        }
        // The file is named: lib3mf's own text names none.
        YSetError(YTr("Encountered error while trying to read 3MF file %1: \"%2\"")
                      .arg(QString::fromStdString(oPath.string()), QString::fromStdString(o.what())));
        return false;
    }
    catch (...)
    {
        YSetError(YTr("Encountered error while trying to read 3MF file %1")
                      .arg(QString::fromStdString(oPath.string())));
        return false;
    }
    return true;
}

// The solids of one build item's meshes, placed by the unit scale matUnit and the item's
// transform, added to oResult.
void AddBuildItem(const CWrapper& oWrapper, const CModel& oModel, const THeldHandle& poItem,
                  const TY44Matrix<float>& matUnit, CAssembly& oResult)
{
    const THeldHandle poObject = oGetHandle(
        oWrapper, poItem.get(), "lib3mf_builditem_getobjectresource",
        [&](NMR::PLib3MFBase** pp) { return NMR::lib3mf_builditem_getobjectresource(h(poItem), pp); });
    NMR::MODELTRANSFORM oTransform{};
    oWrapper.Check(NMR::lib3mf_builditem_getobjecttransform(h(poItem), &oTransform), poItem.get());
    // The paths through the components start from the item's own transform. The unit scale is left
    // out here and applied last, in the next step.
    for (const auto& [poMesh, mat] : oProcessObject(oWrapper, oModel, poObject, matTransform(oTransform)))
    {
        // The unit scale stands leftmost so that it scales translations as well. In a centimetre
        // file, a vertex at 1 moved by 3 ends at (1 + 3) * 10 = 40 mm; the reverse order would
        // give 13.
        const std::shared_ptr<CMeshIOData> poData = po3MFToKvMesh(oWrapper, poMesh, matUnit * mat);
        // The name is that of the build item's object, not of the single mesh, so all meshes
        // reached through its components carry the same one.
        const QString strName =
            strGetText(oWrapper, poObject.get(),
                       [&](LPSTR psz, ULONG nSize, ULONG* pnNeeded)
                       { return NMR::lib3mf_object_getnameutf8(h(poObject), psz, nSize, pnNeeded); });
        const std::shared_ptr<CAssembly> poPart =
            CAssembly::poFromMeshData(poData, strName, nullptr, CAssembly::eOpenMeshKeep,
                                      CAssembly::eNonManifoldFuzzy, CAssembly::eCavityHeuristic);
        // A mesh that gives no assembly is passed over, and the item's other meshes are still
        // added.
        if (!poPart)
            continue;
        // The parts are flattened: the result holds the solids themselves, with no grouping by
        // mesh or item.
        for (const std::shared_ptr<CSolid>& poSolid : poPart->apoSolids())
            oResult.AddSolid(poSolid);
    }
}

} // namespace

std::shared_ptr<CAssembly> poRead(const std::filesystem::path& oPath)
{
    // poModel must stay alive to the end of the function, because pModel and pModelBase only
    // borrow its handle.
    const auto [poWrapper, poModel] = oInitModelAndWrapper();
    const CWrapper& oWrapper = *poWrapper;
    void* pModel = poModel->pHandle();
    auto* pModelBase = static_cast<NMR::PLib3MFBase*>(pModel);
    // This is the one place that returns a null assembly, with the message already set. Failures
    // further down raise instead.
    if (!bReadModelFile(oWrapper, pModel, oPath))
        return {};

    auto poResult = std::make_shared<CAssembly>();
    // Starts at the code for millimetres and is then overwritten with the file's unit. A file in
    // inches gives the factor 25.4.
    DWORD nUnit = 1;
    oWrapper.Check(NMR::lib3mf_model_getunit(pModelBase, &nUnit), pModel);
    const float fFactor = fModelUnitMultiplier(int(nUnit));
    TY44Matrix<float> matUnit;
    // A uniform scale on the diagonal, computed once and shared by all build items. As the
    // elements are written directly, the kind is set before Optimize here too.
    matUnit.m[0] = matUnit.m[5] = matUnit.m[10] = fFactor;
    matUnit.iKind = TY44Matrix<float>::nKindGeneral;
    matUnit.Optimize();

    const THeldHandle poItems =
        oGetHandle(oWrapper, pModel, "lib3mf_model_getbuilditems",
                   [&](NMR::PLib3MFBase** pp) { return NMR::lib3mf_model_getbuilditems(pModelBase, pp); });
    for (;;)
    {
        // The iterator starts before the first item, so it has to be moved before the current item
        // is read. A file without build items ends the loop at once and gives an empty assembly,
        // not a null one.
        BOOL bNext = false;
        oWrapper.Check(NMR::lib3mf_builditemiterator_movenext(h(poItems), &bNext), poItems.get());
        if (!bNext)
            break;
        const THeldHandle poItem = oGetHandle(
            oWrapper, poItems.get(), "lib3mf_builditemiterator_getcurrent",
            [&](NMR::PLib3MFBase** pp) { return NMR::lib3mf_builditemiterator_getcurrent(h(poItems), pp); });
        // Items are added in the iterator's order. An object named by two build items is converted
        // twice, once for each placement.
        AddBuildItem(oWrapper, *poModel, poItem, matUnit, *poResult);
    }
    return poResult;
}

} // namespace Kv::Kv3MF
