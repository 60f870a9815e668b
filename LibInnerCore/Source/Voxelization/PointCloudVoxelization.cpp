// The point-cloud voxelizer: the cloud in voxel space, a closed mesh through it by the
// pivoting ball, an assembly of that mesh back in model units, and the assembly's
// voxelization through the entry point.
#include "Voxelization/LatticeVoxelization.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "LatticeInstance/OrientedPointCloud.h"
#include "LatticeVoxelizationShared.h"
#include "Mesh/Assembly.h"
#include "Mesh/MeshIOData.h"
#include "Voxelization/MeshVoxelization.h"
#include "VoxelizationRun.h"

namespace Kv
{

// Gives null without an instance, cloud or points, and when the window, the mesh or the assembly
// cannot be made.
std::shared_ptr<CDensityField> oVoxelizePointCloud(std::shared_ptr<COrientedPointCloudInstance> poInstance,
                                                   const CVoxelSize& oVoxelSize, CRecipe* poRecipe,
                                                   IYActionProgress* poProgress,
                                                   TYIntegerBox<int>* poWindowBox)
{
    const std::shared_ptr<COrientedPointCloud> poCloud = poInstance ? poInstance->poPointCloud() : nullptr;
    if (!poCloud || poCloud->m_aPoints.empty())
        return {};
    Voxelization::CVoxelizationRun oRun(poProgress);
    oRun.NextStep(0.05f);

    const float fVoxelsPerUnit = oVoxelSize.m_fVoxelsPerUnit;
    // Voxel scale and object-to-world transform are applied to the points together, in a copy.
    const std::shared_ptr<COrientedPointCloud> poVoxels = poCloud->poTransformed(
        Voxelization::matUniformScale(fVoxelsPerUnit) * poInstance->matObjectToWorld(), true);

    // The window is taken from the cloud itself, with a margin of sqrt(3) voxels and no bias. It
    // is handed to the final voxelization below, which is how a window given by the caller reaches
    // it.
    TYIntegerBox<int> oBox;
    if (!Voxelization::CVoxelizationRun::bWindow(poVoxels->oBBox(), LatticeVoxelization::fSqrt3, poWindowBox,
                                                 oBox))
        return {};

    const std::shared_ptr<CMeshIOData> poMesh = poVoxels->poToManifoldMesh();
    if (!poMesh)
        return {};
    poMesh->SplitIntoSolids(oRun.poProgress());
    std::shared_ptr<CAssembly> poAssembly =
        CAssembly::poFromMeshData(poMesh, QStringLiteral("OPC"), poProgress, CAssembly::EOpenMeshPolicy(2),
                                  CAssembly::ENonManifoldMeshPolicy(1), CAssembly::ECavityPolicy(2));
    if (!poAssembly)
        return {};
    // Undoes the voxel scale alone, with a factor of 0.05 at 20 voxels per unit; the
    // object-to-world transform stays in the vertices.
    poAssembly = poAssembly->poTransformed(Voxelization::matUniformScale(1.0f / fVoxelsPerUnit));
    if (!poAssembly)
        return {};
    oRun.LogStep("OPC to Assembly: %d ms");

    auto poAssemblyInstance = std::make_shared<CAssemblyInstance>(poAssembly);
    // A new instance knows nothing of the old one's post offset and rotation, so both are carried
    // over before it is voxelized.
    poAssemblyInstance->SetPostOffset(poInstance->vecPostOffset(), 0);
    poAssemblyInstance->SetPostZRotation(poInstance->fPostZRotation(), 0);
    return oVoxelizeGeometry(poAssemblyInstance, poRecipe, poProgress, &oBox, 0);
}

} // namespace Kv
