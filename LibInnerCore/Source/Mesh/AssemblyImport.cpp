// Building assemblies from mesh files and mesh buffers under the open-mesh, non-manifold
// and cavity policies: per connected piece a solid with edge analysis and repair, then
// policy decisions, orientation, and merging of open and very many closed solids.

#include "Mesh/Assembly.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"

#include "DensityField/VoxelSize.h"
#include "Memory/MemManager.h"
#include "MeshSteps.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QFileInfo>

#include <new>

namespace Kv
{

namespace
{

using MeshSteps::ReportLevel;

constexpr uint32_t nUnmapped = 0xFFFFFFFFu;

bool bAborted(IYActionProgress* poProgress)
{
    return poProgress && poProgress->bAbortAction();
}

QString strNumber(uint64_t n)
{
    return QString::number(qulonglong(n));
}

template <class TEnum> struct SPolicyText
{
    const char* szText;
    TEnum eValue;
};

template <class TEnum, size_t N>
TEnum eParsePolicy(const QString& strText, const QString& strPrefix, const SPolicyText<TEnum> (&aoTable)[N],
                   const char* szError, TEnum eFallback)
{
    for (const SPolicyText<TEnum>& o : aoTable)
        if (strText.compare(QLatin1String(o.szText), Qt::CaseInsensitive) == 0)
            return o.eValue;
    YSetError(strPrefix + YTr(szError) + strText);
    return eFallback;
}

// A solid of the given capacity; when memory runs out, what is expendable is released and
// the allocation tried once more. Null (with the error) when that fails too.
std::shared_ptr<CSolid> poAllocateSolid(const QString& strName, uint32_t nVertices, uint32_t nTriangles,
                                        bool bUVs, bool bColors)
{
    auto fnAllocate = [&]
    {
        auto po = std::make_shared<CSolid>(nVertices, nTriangles);
        if (bUVs)
            po->aTriangleUVs.reserve(6 * size_t(nTriangles));
        if (bColors)
            po->aVertexColors.reserve(4 * size_t(nVertices));
        return po;
    };
    try
    {
        return fnAllocate();
    }
    catch (const std::bad_alloc&)
    {
    }
    ReportLevel("Warning",
                strName +
                    YTr(": Out of memory while loading file, trying to release any expendable allocations."));
    YMemManager::poGlobal()->ReleaseAll();
    try
    {
        return fnAllocate();
    }
    catch (const std::bad_alloc&)
    {
    }
    YSetError(strName + YTr(": Out of memory."));
    return nullptr;
}

// Checks what the build indexes: the solid counts lie within the triangles, every corner
// names a vertex, the attribute arrays match.
bool bBuildableMeshData(const CMeshIOData& oMesh, const QString& strName)
{
    uint64_t nTriangles = 0;
    for (const auto& [nSolid, nCount] : oMesh.mapSolidTriangleCount)
        nTriangles += nCount;
    bool bOk = nTriangles <= oMesh.aTriangles.size();
    for (const CMeshIOData::CTriangle& o : oMesh.aTriangles)
        for (uint32_t n : o.anVertices)
            bOk = bOk && n < oMesh.aVertices.size();
    if (!bOk)
    {
        YSetError(strName + YTr(": The mesh data names triangles or vertices it does not hold."));
        return false;
    }
    return MeshSteps::bHasMatchingAttributes(oMesh, "poFromMeshData");
}

} // namespace

CAssembly::EOpenMeshPolicy CAssembly::eParseOpenMeshPolicy(const QString& strText, const QString& strPrefix)
{
    static const SPolicyText<EOpenMeshPolicy> aoPolicyTexts[] = {
        {"strict", eOpenMeshStrict}, {"reject", eOpenMeshReject}, {"closefuzzy", eOpenMeshCloseFuzzy},
        {"fuzzy", eOpenMeshFuzzy},   {"keep", eOpenMeshKeep},     {"close", eOpenMeshClose}};
    return eParsePolicy(strText, strPrefix, aoPolicyTexts, "Unknown open mesh policy: ", eOpenMeshClose);
}

CAssembly::ENonManifoldMeshPolicy CAssembly::eParseNonManifoldMeshPolicy(const QString& strText,
                                                                         const QString& strPrefix)
{
    static const SPolicyText<ENonManifoldMeshPolicy> aoPolicyTexts[] = {
        {"reject", eNonManifoldReject}, {"keep", eNonManifoldKeep}, {"fuzzy", eNonManifoldFuzzy}};
    return eParsePolicy(strText, strPrefix, aoPolicyTexts,
                        "Unknown non-manifold mesh policy: ", eNonManifoldFuzzy);
}

CAssembly::ECavityPolicy CAssembly::eParseCavityPolicy(const QString& strText, const QString& strPrefix)
{
    static const SPolicyText<ECavityPolicy> aoPolicyTexts[] = {
        {"heuristic", eCavityHeuristic}, {"normals", eCavityNormals}, {"fill", eCavityFill}};
    return eParsePolicy(strText, strPrefix, aoPolicyTexts, "Unknown cavity policy: ", eCavityFill);
}

std::shared_ptr<CAssembly> CAssembly::poLoadFromFile(const QString& strPath, IYActionProgress* poProgress,
                                                     EOpenMeshPolicy eOpenMesh,
                                                     ENonManifoldMeshPolicy eNonManifold,
                                                     ECavityPolicy eCavity, bool bSimplify)
{
    YComplexProgress oProgress(poProgress);
    oProgress.SetTotal(bSimplify ? 4.0f : 1.0f);
    float fBase = 0;
    auto BeginPhase = [&](float fWeight)
    {
        oProgress.SetBase(fBase);
        oProgress.SetWeight(fWeight);
        fBase += fWeight;
        if (poProgress)
            oProgress.ActionProgress(0.0f);
    };

    BeginPhase(0.03f);
    std::shared_ptr<CMeshIOData> poMesh;
    {
        const QByteArray abBytes = oYLoadAsset(strPath);
        if (QFileInfo(strPath).suffix().compare(QLatin1String("obj"), Qt::CaseInsensitive) == 0)
            poMesh = poReadOBJ(strPath, abBytes);
        else
            poMesh = poReadSTL(strPath, abBytes);
    }
    if (!poMesh || bAborted(poProgress))
        return nullptr;

    BeginPhase(0.7f);
    const CVoxelSize oWeldSize(10.0f);
    const auto [nMerged, nDegenerate] = poMesh->oWeldVerticesWithTheSamePosition(oWeldSize, &oProgress);
    if (nMerged > 0)
        ReportLevel("Info", strPath + YTr(": Mesh data processing removed ") + strNumber(nMerged) +
                                YTr(" duplicate vertices."));
    if (nDegenerate > 0)
        ReportLevel("Info", strPath + YTr(": Mesh data processing removed ") + strNumber(nDegenerate) +
                                YTr(" degenerate triangles after vertex welding."));
    if (bAborted(poProgress))
        return nullptr;

    if (bSimplify)
    {
        BeginPhase(3.0f);
        // The import's own voxel size: the error bound is a fiftieth of a tenth of a unit.
        // Mesh data the decimator refuses (open or non-manifold, reported) goes on as read.
        poMesh->bSimplify(poProgress, oWeldSize, 0.02f, true, 0.0f);
    }

    BeginPhase(0.01f);
    poMesh->ReportReduction();
    if (bAborted(poProgress))
        return nullptr;

    BeginPhase(0.21f);
    poMesh->SplitIntoSolids(&oProgress);

    BeginPhase(0.05f);
    return poFromMeshData(poMesh, QFileInfo(strPath).fileName(), &oProgress, eOpenMesh, eNonManifold,
                          eCavity);
}

std::shared_ptr<CAssembly> CAssembly::poFromMeshData(const std::shared_ptr<CMeshIOData>& poMesh,
                                                     const QString& strName, IYActionProgress* poProgress,
                                                     EOpenMeshPolicy eOpenMesh,
                                                     ENonManifoldMeshPolicy eNonManifold,
                                                     ECavityPolicy eCavity)
{
    try
    {
        if (!poMesh || !bBuildableMeshData(*poMesh, strName))
            return nullptr;
        CMeshIOData& oMesh = *poMesh;

        YComplexProgress oOuter(poProgress);
        oOuter.SetTotal(1.0f);
        oOuter.SetWeight(0.2f);
        YComplexProgress oSteps(&oOuter);
        const size_t nSolidNumbers = oMesh.mapSolidTriangleCount.size();
        oSteps.SetTotal(1.0f);
        oSteps.SetWeight(nSolidNumbers ? 1.0f / float(nSolidNumbers) : 1.0f);

        if (nSolidNumbers > 1)
            ReportLevel("Info", strName + YTr(": Initial analysis upon import revealed ") +
                                    strNumber(nSolidNumbers) + YTr(" disjointed meshes"));

        auto poAssembly = std::make_shared<CAssembly>();
        poAssembly->m_strImportedFromFile = strName;
        poAssembly->m_eOpenMeshPolicy = eOpenMesh;
        poAssembly->m_eCavityPolicy = eCavity;
        std::vector<uint32_t> anRemap(oMesh.aVertices.size(), nUnmapped);
        std::vector<uint32_t> anMapped;
        const bool bUVs = !oMesh.aTriangleUVs.empty();
        const bool bColors = !oMesh.aVertexColors.empty();
        const bool bMaterials = !oMesh.aTriangleMaterials.empty();
        const bool bPolygons = !oMesh.aPrimalEdges.empty();

        bool bFuzzyMode = false;
        bool bRestart = true;
        while (bRestart)
        {
            bRestart = false;
            size_t t = 0;
            size_t nStep = 0;
            for (const auto& [nSolidNumber, nTriangleCount] : oMesh.mapSolidTriangleCount)
            {
                // Only the entries the previous solid mapped are set: resetting those keeps
                // the refill linear in the buffer rather than in solids times vertices.
                for (uint32_t nVertex : anMapped)
                    anRemap[nVertex] = nUnmapped;
                anMapped.clear();
                oSteps.SetBase(float(nStep++) / float(nSolidNumbers));
                oSteps.ActionProgress(0.0f);
                if (bAborted(poProgress))
                    return nullptr;

                const uint32_t nTriangles = nTriangleCount;
                const uint32_t nVertices = oMesh.mapSolidVertexCount[nSolidNumber];
                std::shared_ptr<CSolid> poSolid =
                    poAllocateSolid(strName, nVertices, nTriangles, bUVs, bColors);
                if (!poSolid)
                    return nullptr;
                CSolid& o = *poSolid;
                if (!oMesh.aMaterialNames.empty())
                    o.aTriangleColors = oMesh.aMaterialNames;
                if (bMaterials)
                    o.aTriangleColorIndices.reserve(nTriangles);
                if (bPolygons)
                    o.aTriangleInfos.resize(nTriangles);

                uint32_t nLocal = 0;
                for (uint32_t i = 0; i < nTriangles; ++i, ++t)
                {
                    const CMeshIOData::CTriangle& oTriangle = oMesh.aTriangles[t];
                    for (uint32_t nVertex : oTriangle.anVertices)
                    {
                        if (anRemap[nVertex] == nUnmapped)
                        {
                            anRemap[nVertex] = nLocal++;
                            anMapped.push_back(nVertex);
                            const TY3Vector<float>& vec = oMesh.aVertices[nVertex].vecPosition;
                            o.aVertices.insert(o.aVertices.end(), {vec.x, vec.y, vec.z});
                            if (bColors)
                            {
                                const TYColor<float>& c = oMesh.aVertexColors[nVertex];
                                o.aVertexColors.insert(o.aVertexColors.end(), {c.r, c.g, c.b, c.a});
                            }
                            o.oBoundingBox.IncludePoint(vec);
                        }
                        o.aTriangles.push_back(anRemap[nVertex]);
                    }
                    if (bUVs)
                        for (const TY2Vector<float>& vecUV : oMesh.aTriangleUVs[t].avecUV)
                            o.aTriangleUVs.insert(o.aTriangleUVs.end(), {vecUV.x, vecUV.y});
                    if (bMaterials)
                        o.aTriangleColorIndices.push_back(oMesh.aTriangleMaterials[t].nMaterial);
                    if (bPolygons)
                    {
                        CSolid::STriangleInfo& oInfo = o.aTriangleInfos[i];
                        oInfo.nPolygon = oMesh.aPrimalEdges[t].nPolygon;
                        oInfo.nFlags = (oInfo.nFlags & ~uint32_t(CSolid::STriangleInfo::nDefaultFlags)) |
                                       ((oMesh.aPrimalEdges[t].nEdgeMask & 7u) << 7);
                    }
                }

                if (!o.EnforceManifoldness())
                    return nullptr;

                if (!o.bWatertight)
                {
                    switch (eOpenMesh)
                    {
                    case eOpenMeshStrict:
                    case eOpenMeshReject:
                        YSetError(strName +
                                  YTr(": Rejecting non-watertight mesh due to strictest policy setting"));
                        return nullptr;
                    case eOpenMeshClose:
                        if (!o.bPatchHoles())
                        {
                            YSetError(strName + YTr(": Some holes in the imported mesh could not be closed"));
                            return nullptr;
                        }
                        break;
                    case eOpenMeshCloseFuzzy:
                        if (!bFuzzyMode && !o.bPatchHoles())
                        {
                            ReportLevel("Info",
                                        strName + YTr(": Some holes in the imported mesh could not be "
                                                      "closed; fuzzy voxelization will be used"));
                            bFuzzyMode = true;
                            bRestart = true;
                        }
                        break;
                    case eOpenMeshFuzzy:
                        if (!bFuzzyMode)
                        {
                            ReportLevel("Info",
                                        strName + YTr(": Non-watertight mesh found; fuzzy voxelization "
                                                      "will be used as per the open mesh policy"));
                            bFuzzyMode = true;
                        }
                        break;
                    default:
                        break;
                    }
                }
                if (bRestart)
                    break;

                std::vector<std::shared_ptr<CSolid>> apoParts;
                if (!o.aFixedEdges.empty())
                    o.SplitIntoConnectedSolids(apoParts);
                if (!apoParts.empty())
                    ReportLevel(
                        "Info",
                        strName +
                            YTr(": Edge analysis of imported mesh revealed additional disjointed meshes"));
                else
                    apoParts.push_back(poSolid);
                for (const std::shared_ptr<CSolid>& poPart : apoParts)
                {
                    if (eNonManifold == eNonManifoldReject &&
                        (!poPart->aUnfixedEdges.empty() || !poPart->aUnfixedVertices.empty()))
                    {
                        YSetError(strName +
                                  YTr(": Rejecting non-manifold mesh due to strictest policy setting"));
                        return nullptr;
                    }
                    poPart->FixMeshNormals();
                    poAssembly->AddSolid(poPart);
                }
                if (bAborted(poProgress))
                    return nullptr;
            }
            if (bRestart)
            {
                poAssembly->m_apoSolids.clear();
                poAssembly->m_oBox.SetEmpty();
                poAssembly->m_bWatertight = true;
            }
        }

        uint64_t nTriangleTotal = 0;
        for (const std::shared_ptr<CSolid>& po : poAssembly->m_apoSolids)
        {
            po->CalculateMassProperties();
            if (po->bWatertight && po->dVolume < 0)
            {
                po->FlipOrientation();
                po->bFlippedInsideOut = true;
            }
            if (eNonManifold == eNonManifoldFuzzy)
                po->bFuzzyNonManifold = true;
            nTriangleTotal += po->nTriangleCount();
        }
        ReportLevel("Info", strName + YTr(": Final number of imported disjointed meshes: ") +
                                strNumber(poAssembly->m_apoSolids.size()));
        ReportLevel("Info", strName + YTr(": Final imported triangle count: ") + strNumber(nTriangleTotal));

        oOuter.SetBase(0.2f);
        oOuter.SetWeight(0.8f);
        if (poAssembly->m_apoSolids.empty())
        {
            YSetError(strName + YTr(": No valid meshes have been imported from this file."));
            return nullptr;
        }

        const unsigned nMergedOpen = poAssembly->nMergeOpenMeshes(bFuzzyMode);
        if (nMergedOpen > 0)
            ReportLevel("Info",
                        strName + QStringLiteral(": ") + strNumber(nMergedOpen) +
                            (bFuzzyMode ? YTr(" meshes merged into one (for fuzzy voxelization).")
                                        : YTr(" open meshes merged into one (for performance reasons).")));
        if (bFuzzyMode)
        {
            poAssembly->m_apoSolids.front()->bFuzzyVoxelization = true;
            return poAssembly;
        }
        if (poAssembly->m_apoSolids.size() > 100)
        {
            const size_t nBefore = poAssembly->m_apoSolids.size();
            const unsigned nGroups = poAssembly->nMergeNonIntersectingClosedMeshes({0.1f, 0.1f, 0.1f});
            ReportLevel("Info", strName + QStringLiteral(": ") + strNumber(nBefore) +
                                    YTr(" non-intersecting closed meshes merged into ") + strNumber(nGroups) +
                                    YTr(" (for performance reasons)."));
        }
        return poAssembly;
    }
    catch (...)
    {
        YSetError(strName + YTr(": Out of memory."));
        return nullptr;
    }
}

} // namespace Kv
