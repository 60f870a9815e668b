#pragma once

// Placed geometry turned into density fields at a recipe's voxel size, and a density
// instance's field into a surface: the entry point for any geometry instance, the assembly
// path (solids combined largest first under the cavity policy), lattices, oriented point
// clouds. They open the instances and hand their contents to the voxelizers and the
// contouring below.

#include "Contouring/IsoContour.h"
#include "Math/IntegerBox.h"

#include <memory>

class IYActionProgress;

namespace Kv
{

class CAssemblyInstance;
class CDensityField;
class CDensityInstance;
class CGeometryInstance;
class CLatticeInstance;
class COrientedPointCloudInstance;
class CRecipe;
class CSolid;
class CVoxelSize;

// Empty on failure (YSetError for out of memory), on abort and for instances of other kinds.
// A density instance gives its own field. poWindowBox (may be null): voxel positions the
// result's data window must include. fLift: lift of down-facing surfaces in model units.
std::shared_ptr<CDensityField> oVoxelizeGeometry(std::shared_ptr<CGeometryInstance> poInstance,
                                                 CRecipe* poRecipe, IYActionProgress* poProgress,
                                                 TYIntegerBox<int>* poWindowBox, float fLift);
std::shared_ptr<CDensityField> oVoxelizeAssembly(std::shared_ptr<CAssemblyInstance> poInstance,
                                                 CRecipe* poRecipe, IYActionProgress* poProgress,
                                                 TYIntegerBox<int>* poWindowBox, float fLift);
std::shared_ptr<CDensityField> oVoxelizeSolid(std::shared_ptr<CSolid> poSolid,
                                              std::shared_ptr<CAssemblyInstance> poInstance,
                                              CRecipe* poRecipe, IYActionProgress* poProgress,
                                              TYIntegerBox<int>* poWindowBox, float fLift);

// The recipe lives in a layer above this one; the project installs what the voxelizer needs
// of it: the voxel size, and the fill-cavities filter run on a field through the recipe's
// operands (empty result: the filter failed).
struct SVoxelizationRecipeServices
{
    const CVoxelSize& (*pfnVoxelSize)(const CRecipe* poRecipe) = nullptr;
    std::shared_ptr<CDensityField> (*pfnFillCavities)(CRecipe* poRecipe,
                                                      std::shared_ptr<CDensityField> poField,
                                                      IYActionProgress* poProgress) = nullptr;
};
void InstallVoxelizationRecipeServices(const SVoxelizationRecipeServices& oServices);

// The instance's lattice, placed, as Voxelization/LatticeVoxelization.h voxelizes a lattice.
std::shared_ptr<CDensityField> oVoxelizeLattice(std::shared_ptr<CLatticeInstance> poInstance,
                                                const CVoxelSize& oVoxelSize, IYActionProgress* poProgress,
                                                TYIntegerBox<int>* poWindowBox);

// Reconstructs a closed mesh through the cloud in voxel space (a ball of 1.5 voxels) and
// voxelizes it as an assembly "OPC" through the entry point with the recipe, whose voxel
// size is oVoxelSize; the result's window includes the cloud's voxels and poWindowBox.
std::shared_ptr<CDensityField> oVoxelizePointCloud(std::shared_ptr<COrientedPointCloudInstance> poInstance,
                                                   const CVoxelSize& oVoxelSize, CRecipe* poRecipe,
                                                   IYActionProgress* poProgress,
                                                   TYIntegerBox<int>* poWindowBox);

// oExtractIsoContour (Contouring/IsoContour.h) on an instance's field; the instance's
// placement is not applied. Throws std::runtime_error when the instance or its field is null.
CFieldMesh oExtractIsoContour(const std::shared_ptr<CDensityInstance>& poInstance,
                                  IYActionProgress* poProgress);

} // namespace Kv
