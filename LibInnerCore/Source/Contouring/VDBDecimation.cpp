// The decimated mesh of the OpenVDB mesher: the uniform mesh, reduced by the engine's edge
// collapse within an error bound and/or to a share of its triangles.

#include "Contouring/VDBBridge.h"

#include "Mesh/MeshIOData.h"
#include "Mesh/MeshSteps.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/VariableProgressPublisher.h"

namespace Kv::KvVDB
{

// Meshes the grid uniformly, copies the result into a CMeshIOData, collapses edges there and
// writes the surviving triangles to the two lists. False means an empty mesh or an abort; a mesh
// that cannot be decimated still gives true.
bool bVDBToQEMDecimatedMesh(const TVDBGridPtr& poGrid, const CVoxelSize& oVoxelSize, float fMaxError,
                            float fKeepRatio, IYActionProgress* poProgress, TContourVertices& aVertices,
                            TContourTriangles& aTriangles)
{
    // Zero or less stands for no error bound, expressed as one too large to matter in practice.
    if (fMaxError <= 0.0f)
        fMaxError = 1000000.0f;
    // Quads are split here because the simplifier's mesh holds triangles only.
    CFieldMesh oUniform = oMeshGrid(poGrid, 0.0, false);
    const TContourVertices& aUniformVertices = oUniform.aVertices();
    const TContourTriangles& aUniformTriangles = oUniform.aTriangles();
    if (aUniformTriangles.empty())
    {
        YSetError(YTr("Nothing to export: the uniform mesh is empty"));
        return false;
    }
    CMeshIOData oMesh(uint32_t(aUniformVertices.size()), uint32_t(aUniformTriangles.size()));
    for (size_t i = 0; i < aUniformVertices.size(); ++i)
    {
        const std::array<float, 3>& p = aUniformVertices[i];
        // Vertices keep their order, since the triangles below refer to them by position in the
        // list.
        oMesh.aVertices.emplace_back(TY3Vector<float>(p[0], p[1], p[2]), uint32_t(i));
    }
    for (size_t t = 0; t < aUniformTriangles.size(); ++t)
    {
        const std::array<uint32_t, 3>& a = aUniformTriangles[t];
        oMesh.aTriangles.emplace_back(a[0], a[1], a[2], uint32_t(t));
    }
    oMesh.bIndexed = true;
    // Everything needed is copied by now, so the uniform lists are released before the
    // simplification needs memory of its own. The two references above must not be used for its
    // data after this.
    oUniform = CFieldMesh();

    CVariableProgressPublisher oPublisher(QStringLiteral("Export.fDecimationProgress"), poProgress);
    // False covers both an abort and a mesh that cannot be decimated, so the abort flag is asked
    // to tell them apart.
    if (!oMesh.bSimplify(&oPublisher, oVoxelSize, fMaxError, false, fKeepRatio))
    {
        if (poProgress && poProgress->bAbortAction())
            return false;
        MeshSteps::ReportLevel("Warning",
                               YTr("Decimation is not possible for this mesh (open or non-manifold "
                                   "edges) - exporting it at full resolution."));
    }
    // Skips the triangles tagged as deleted and renumbers the vertices still in use, leaving no
    // unused ones.
    MeshDataToLists(oMesh, aVertices, aTriangles);
    if (aTriangles.empty())
    {
        YSetError(YTr("Nothing to export: the decimated mesh is empty"));
        return false;
    }
    oPublisher.ActionProgress(1.0f);
    return true;
}

} // namespace Kv::KvVDB
