// The assembly of a mesh buffer split into solids, under the open-mesh, non-manifold and
// cavity policies: per solid number a solid with edge analysis and repair and the policies'
// decisions (a restart in fuzzy mode when a hole cannot be closed), then orientation, and
// merging of open and of very many closed solids.

#include "Mesh/Assembly.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"

#include "Memory/MemManager.h"
#include "MeshSteps.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <new>

namespace Kv
{

namespace
{

using MeshSteps::ReportLevel;
using MeshSteps::bAborted;
using MeshSteps::strNumber;

constexpr uint32_t nUnmapped = 0xFFFFFFFFu;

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

class CAssembly::CMeshDataBuild
{
public:
    CMeshDataBuild(CMeshIOData& oMesh, const QString& strName, IYActionProgress* poProgress,
                   EOpenMeshPolicy eOpenMesh, ENonManifoldMeshPolicy eNonManifold, ECavityPolicy eCavity)
        : m_oMesh(oMesh), m_strName(strName), m_poProgress(poProgress), m_eOpenMesh(eOpenMesh),
          m_eNonManifold(eNonManifold), m_oOuter(poProgress), m_oSteps(&m_oOuter),
          m_anRemap(oMesh.aVertices.size(), nUnmapped), m_bUVs(!oMesh.aTriangleUVs.empty()),
          m_bColors(!oMesh.aVertexColors.empty()), m_bMaterials(!oMesh.aTriangleMaterials.empty()),
          m_bPolygons(!oMesh.aPrimalEdges.empty())
    {
        m_poAssembly = std::make_shared<CAssembly>();
        m_poAssembly->m_strImportedFromFile = strName;
        m_poAssembly->m_eOpenMeshPolicy = eOpenMesh;
        m_poAssembly->m_eCavityPolicy = eCavity;
    }

    std::shared_ptr<CAssembly> poRun()
    {
        const size_t nSolidNumbers = m_oMesh.mapSolidTriangleCount.size();
        m_oOuter.SetTotal(1.0f);
        m_oOuter.SetWeight(0.2f);
        m_oSteps.SetTotal(1.0f);
        m_oSteps.SetWeight(nSolidNumbers ? 1.0f / float(nSolidNumbers) : 1.0f);
        if (nSolidNumbers > 1)
            ReportLevel("Info", m_strName + YTr(": Initial analysis upon import revealed ") +
                                    strNumber(nSolidNumbers) + YTr(" disjointed meshes"));

        bool bRestart = true;
        while (bRestart)
        {
            bRestart = false;
            if (!bBuildSolids(bRestart))
                return nullptr;
            if (bRestart)
            {
                m_poAssembly->m_apoSolids.clear();
                m_poAssembly->m_oBox.SetEmpty();
                m_poAssembly->m_bWatertight = true;
            }
        }
        OrientSolids();

        m_oOuter.SetBase(0.2f);
        m_oOuter.SetWeight(0.8f);
        if (m_poAssembly->m_apoSolids.empty())
        {
            YSetError(m_strName + YTr(": No valid meshes have been imported from this file."));
            return nullptr;
        }
        MergeSolids();
        return m_poAssembly;
    }

private:
    enum class EPolicyOutcome
    {
        Keep,
        Reject,
        Restart
    };

    // One pass over the solid numbers; false on failure or abort. bRestart: a hole that
    // could not be closed switched the build to fuzzy mode, and the pass must start over.
    bool bBuildSolids(bool& bRestart)
    {
        const size_t nSolidNumbers = m_oMesh.mapSolidTriangleCount.size();
        size_t t = 0;
        size_t nStep = 0;
        for (const auto& [nSolidNumber, nTriangleCount] : m_oMesh.mapSolidTriangleCount)
        {
            m_oSteps.SetBase(float(nStep++) / float(nSolidNumbers));
            m_oSteps.ActionProgress(0.0f);
            if (bAborted(m_poProgress))
                return false;
            std::shared_ptr<CSolid> poSolid =
                poCopySolid(nTriangleCount, m_oMesh.mapSolidVertexCount[nSolidNumber], t);
            if (!poSolid || !poSolid->EnforceManifoldness())
                return false;
            switch (eApplyOpenMeshPolicy(*poSolid))
            {
            case EPolicyOutcome::Reject:
                return false;
            case EPolicyOutcome::Restart:
                bRestart = true;
                return true;
            case EPolicyOutcome::Keep:
                break;
            }
            if (!bAddParts(poSolid) || bAborted(m_poProgress))
                return false;
        }
        return true;
    }

    // The triangles of one solid number (they follow each other from t on) with the vertices
    // they use, numbered in order of first use, and the per-triangle and per-vertex
    // attributes the buffer has. Null when memory cannot be had (reported).
    std::shared_ptr<CSolid> poCopySolid(uint32_t nTriangles, uint32_t nVertices, size_t& t)
    {
        // Only the entries the previous solid mapped are set: resetting those keeps the refill
        // linear in the buffer rather than in solids times vertices.
        for (uint32_t nVertex : m_anMapped)
            m_anRemap[nVertex] = nUnmapped;
        m_anMapped.clear();
        std::shared_ptr<CSolid> poSolid =
            poAllocateSolid(m_strName, nVertices, nTriangles, m_bUVs, m_bColors);
        if (!poSolid)
            return nullptr;
        CSolid& o = *poSolid;
        if (!m_oMesh.aMaterialNames.empty())
            o.aTriangleColors = m_oMesh.aMaterialNames;
        if (m_bMaterials)
            o.aTriangleColorIndices.reserve(nTriangles);
        if (m_bPolygons)
            o.aTriangleInfos.resize(nTriangles);

        uint32_t nLocal = 0;
        for (uint32_t i = 0; i < nTriangles; ++i, ++t)
        {
            const CMeshIOData::CTriangle& oTriangle = m_oMesh.aTriangles[t];
            for (uint32_t nVertex : oTriangle.anVertices)
            {
                if (m_anRemap[nVertex] == nUnmapped)
                {
                    m_anRemap[nVertex] = nLocal++;
                    m_anMapped.push_back(nVertex);
                    const TY3Vector<float>& vec = m_oMesh.aVertices[nVertex].vecPosition;
                    o.aVertices.insert(o.aVertices.end(), {vec.x, vec.y, vec.z});
                    if (m_bColors)
                    {
                        const TYColor<float>& c = m_oMesh.aVertexColors[nVertex];
                        o.aVertexColors.insert(o.aVertexColors.end(), {c.r, c.g, c.b, c.a});
                    }
                    o.oBoundingBox.IncludePoint(vec);
                }
                o.aTriangles.push_back(m_anRemap[nVertex]);
            }
            if (m_bUVs)
                for (const TY2Vector<float>& vecUV : m_oMesh.aTriangleUVs[t].avecUV)
                    o.aTriangleUVs.insert(o.aTriangleUVs.end(), {vecUV.x, vecUV.y});
            if (m_bMaterials)
                o.aTriangleColorIndices.push_back(m_oMesh.aTriangleMaterials[t].nMaterial);
            if (m_bPolygons)
            {
                CSolid::STriangleInfo& oInfo = o.aTriangleInfos[i];
                oInfo.nPolygon = m_oMesh.aPrimalEdges[t].nPolygon;
                oInfo.nFlags = (oInfo.nFlags & ~uint32_t(CSolid::STriangleInfo::nDefaultFlags)) |
                               ((m_oMesh.aPrimalEdges[t].nEdgeMask & 7u) << 7);
            }
        }
        return poSolid;
    }

    // What the open-mesh policy does with a solid that is not watertight.
    EPolicyOutcome eApplyOpenMeshPolicy(CSolid& o)
    {
        if (o.bWatertight)
            return EPolicyOutcome::Keep;
        switch (m_eOpenMesh)
        {
        case eOpenMeshStrict:
        case eOpenMeshReject:
            YSetError(m_strName + YTr(": Rejecting non-watertight mesh due to strictest policy setting"));
            return EPolicyOutcome::Reject;
        case eOpenMeshClose:
            if (!o.bPatchHoles())
            {
                YSetError(m_strName + YTr(": Some holes in the imported mesh could not be closed"));
                return EPolicyOutcome::Reject;
            }
            break;
        case eOpenMeshCloseFuzzy:
            if (!m_bFuzzyMode && !o.bPatchHoles())
            {
                ReportLevel("Info", m_strName + YTr(": Some holes in the imported mesh could not be "
                                                    "closed; fuzzy voxelization will be used"));
                m_bFuzzyMode = true;
                return EPolicyOutcome::Restart;
            }
            break;
        case eOpenMeshFuzzy:
            if (!m_bFuzzyMode)
            {
                ReportLevel("Info", m_strName + YTr(": Non-watertight mesh found; fuzzy voxelization "
                                                    "will be used as per the open mesh policy"));
                m_bFuzzyMode = true;
            }
            break;
        default:
            break;
        }
        return EPolicyOutcome::Keep;
    }

    // The solid, or the pieces its paired four-fold edges separate, oriented and added under
    // the non-manifold policy. False when the policy rejects one.
    bool bAddParts(const std::shared_ptr<CSolid>& poSolid)
    {
        std::vector<std::shared_ptr<CSolid>> apoParts;
        if (!poSolid->aFixedEdges.empty())
            poSolid->SplitIntoConnectedSolids(apoParts);
        if (!apoParts.empty())
            ReportLevel("Info",
                        m_strName +
                            YTr(": Edge analysis of imported mesh revealed additional disjointed meshes"));
        else
            apoParts.push_back(poSolid);
        for (const std::shared_ptr<CSolid>& poPart : apoParts)
        {
            if (m_eNonManifold == eNonManifoldReject &&
                (!poPart->aUnfixedEdges.empty() || !poPart->aUnfixedVertices.empty()))
            {
                YSetError(m_strName + YTr(": Rejecting non-manifold mesh due to strictest policy setting"));
                return false;
            }
            poPart->FixMeshNormals();
            m_poAssembly->AddSolid(poPart);
        }
        return true;
    }

    // Mass properties, inside-out solids turned over, the non-manifold flag; the counts
    // reported.
    void OrientSolids()
    {
        uint64_t nTriangleTotal = 0;
        for (const std::shared_ptr<CSolid>& po : m_poAssembly->m_apoSolids)
        {
            po->CalculateMassProperties();
            if (po->bWatertight && po->dVolume < 0)
            {
                po->FlipOrientation();
                po->bFlippedInsideOut = true;
            }
            if (m_eNonManifold == eNonManifoldFuzzy)
                po->bFuzzyNonManifold = true;
            nTriangleTotal += po->nTriangleCount();
        }
        ReportLevel("Info", m_strName + YTr(": Final number of imported disjointed meshes: ") +
                                strNumber(m_poAssembly->m_apoSolids.size()));
        ReportLevel("Info", m_strName + YTr(": Final imported triangle count: ") + strNumber(nTriangleTotal));
    }

    // Open solids merged into one (all solids in fuzzy mode, which marks the merged one), and
    // very many closed solids grouped, for the voxelizer's sake.
    void MergeSolids()
    {
        CAssembly& oAssembly = *m_poAssembly;
        const unsigned nMergedOpen = oAssembly.nMergeOpenMeshes(m_bFuzzyMode);
        if (nMergedOpen > 0)
            ReportLevel("Info",
                        m_strName + QStringLiteral(": ") + strNumber(nMergedOpen) +
                            (m_bFuzzyMode ? YTr(" meshes merged into one (for fuzzy voxelization).")
                                          : YTr(" open meshes merged into one (for performance reasons).")));
        if (m_bFuzzyMode)
        {
            oAssembly.m_apoSolids.front()->bFuzzyVoxelization = true;
            return;
        }
        if (oAssembly.m_apoSolids.size() > 100)
        {
            const size_t nBefore = oAssembly.m_apoSolids.size();
            const unsigned nGroups = oAssembly.nMergeNonIntersectingClosedMeshes({0.1f, 0.1f, 0.1f});
            ReportLevel("Info", m_strName + QStringLiteral(": ") + strNumber(nBefore) +
                                    YTr(" non-intersecting closed meshes merged into ") + strNumber(nGroups) +
                                    YTr(" (for performance reasons)."));
        }
    }

    CMeshIOData& m_oMesh;
    const QString& m_strName;
    IYActionProgress* m_poProgress;
    const EOpenMeshPolicy m_eOpenMesh;
    const ENonManifoldMeshPolicy m_eNonManifold;
    YComplexProgress m_oOuter;
    YComplexProgress m_oSteps;
    std::shared_ptr<CAssembly> m_poAssembly;
    // Buffer vertex to the current solid's vertex, and the buffer vertices mapped so far.
    std::vector<uint32_t> m_anRemap;
    std::vector<uint32_t> m_anMapped;
    const bool m_bUVs, m_bColors, m_bMaterials, m_bPolygons;
    bool m_bFuzzyMode = false;
};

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
        CMeshDataBuild oBuild(*poMesh, strName, poProgress, eOpenMesh, eNonManifold, eCavity);
        return oBuild.poRun();
    }
    catch (...)
    {
        YSetError(strName + YTr(": Out of memory."));
        return nullptr;
    }
}

} // namespace Kv
