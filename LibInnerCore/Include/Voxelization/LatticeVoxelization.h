#pragma once

// Voxelization of beam lattices (beams as cone segments with flat or rounded ends, or the
// nodes as spheres in a lattice without beams) into new density fields at a voxel size.

#include "Math/IntegerBox.h"

#include <memory>

class IYActionProgress;
template <typename T> class TY44Matrix;

namespace Kv
{

class CDensityField;
class CLattice;
class CVoxelSize;

// The lattice placed by the matrix (object to world, model units), with the placement's bias
// fBias (model units).
// Empty when there is nothing to voxelize, on failure (reported) and on abort. poWindowBox
// (may be null): voxel positions the result's data window must include. Parts thinner than
// 1.35 voxels are thickened (ends) or left out (whole beams or nodes, with a warning).
std::shared_ptr<CDensityField> oVoxelizeLattice(const CLattice& oLattice,
                                                const TY44Matrix<float>& matObjectToWorld, float fBias,
                                                const CVoxelSize& oVoxelSize, IYActionProgress* poProgress,
                                                TYIntegerBox<int>* poWindowBox);

} // namespace Kv
