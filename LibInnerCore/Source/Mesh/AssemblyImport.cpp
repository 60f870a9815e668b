// Building assemblies from mesh files: reading, welding, splitting, then the build from mesh
// data (AssemblyFromMeshData.cpp); and the policies' texts.

#include "Mesh/Assembly.h"
#include "Mesh/MeshFileReaders.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/Solid.h"

#include "MeshSteps.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "SparseGrid/VoxelSize.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace Kv
{

namespace
{

using MeshSteps::ReportLevel;
using MeshSteps::bAborted;
using MeshSteps::strNumber;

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
    const CVoxelSize oWeldSize(10.0f);
    std::shared_ptr<CMeshIOData> poMesh;
    // (vertices merged, triangles deleted) once the mesh data is welded.
    std::optional<std::pair<uint32_t, uint32_t>> oWelded;
    // As the read and weld in one left it: nothing below changes the mesh before the split
    // but the reduction.
    CMeshIOData::EWeldState eWeldState = CMeshIOData::EWeldState::eUnknown;
    {
        const QByteArray abBytes = oYLoadAsset(strPath);
        // Nothing found: say so, rather than let the readers call an absent file's format
        // unknown.
        if (abBytes.isEmpty())
        {
            if (!QFileInfo::exists(strPath))
            {
                YSetError(strPath + QStringLiteral(": ") + YTr("The file does not exist."));
                return nullptr;
            }
            QFile oFile(strPath);
            if (QFileInfo(strPath).isDir() || !oFile.open(QIODevice::ReadOnly))
            {
                YSetError(strPath + QStringLiteral(": ") + YTr("The file cannot be read."));
                return nullptr;
            }
        }
        if (QFileInfo(strPath).suffix().compare(QLatin1String("obj"), Qt::CaseInsensitive) == 0)
            poMesh = poReadOBJ(strPath, abBytes);
        else if (bSimplify)
            poMesh = poReadSTL(strPath, abBytes);
        else
        {
            // Read and welded in one: the weld's vertices are never made.
            BeginPhase(0.7f);
            oWelded.emplace();
            poMesh = poReadWeldedSTL(strPath, abBytes, oWeldSize, &oProgress, *oWelded);
            eWeldState = CMeshIOData::EWeldState::eAsWelded;
        }
    }
    if (!poMesh || bAborted(poProgress))
        return nullptr;

    if (!oWelded)
    {
        BeginPhase(0.7f);
        // The decimator takes the buffer with its merged vertices; the split alone needs none.
        oWelded = bSimplify ? poMesh->oWeldVerticesWithTheSamePosition(oWeldSize, &oProgress)
                            : poMesh->oWeldVerticesDroppingMerged(oWeldSize, &oProgress);
    }
    const auto [nMerged, nDegenerate] = *oWelded;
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
    poMesh->ReportReduction(eWeldState);
    if (bAborted(poProgress))
        return nullptr;

    BeginPhase(0.21f);
    poMesh->SplitIntoSolids(&oProgress, eWeldState);

    BeginPhase(0.05f);
    return poFromMeshData(poMesh, QFileInfo(strPath).fileName(), &oProgress, eOpenMesh, eNonManifold,
                          eCavity);
}

} // namespace Kv
