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
class CVoxelSize;

// Empty when there is nothing to voxelize, on failure (reported) and on abort. poWindowBox
// (may be null): voxel positions the result's data window must include. Parts thinner than
// 1.35 voxels are thickened (ends) or left out (whole beams or nodes, with a warning).
std::shared_ptr<CDensityField> oVoxelizeLattice(std::shared_ptr<CLatticeInstance> poInstance,
                                                const CVoxelSize& oVoxelSize, IYActionProgress* poProgress,
                                                TYIntegerBox<int>* poWindowBox);

// Test seam: asked before each layer task allocates its slice and row; false makes that
// allocation fail. Returns the previous gate.
using FLatticeAllocationGate = bool (*)();
FLatticeAllocationGate pfnSetLatticeAllocationGate(FLatticeAllocationGate pfnGate);

} // namespace Kv
