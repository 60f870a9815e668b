#pragma once

// Voxelization of beam lattices (beams as cone segments with flat or rounded ends, or the
// nodes as spheres in a lattice without beams) and of oriented point clouds (through a
// reconstructed closed mesh) into new density fields at a voxel size.

#include "Math/IntegerBox.h"

#include <memory>

class IYActionProgress;

namespace Kv
{

class CDensityField;
class CLatticeInstance;
class COrientedPointCloudInstance;
class CRecipe;
class CVoxelSize;

// Empty when there is nothing to voxelize, on failure (reported) and on abort. poWindowBox
// (may be null): voxel positions the result's data window must include. Parts thinner than
// 1.35 voxels are thickened (ends) or left out (whole beams or nodes, with a warning).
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

} // namespace Kv
