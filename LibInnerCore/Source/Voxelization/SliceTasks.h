#pragma once

// The layer tasks of the voxelizers, as free functions over the run and the field they
// write: the mesh layer, the lattice layer (with the per-beam records its voxelizer builds
// and the row range of a beam), and the flood and vote steps of the dense fuzzy fill. Each
// runs on the pool, one layer (or stack) per task; a failed layer write sets the run's
// status.

#include "DensityField/DensityField.h"
#include "Math/AxisAlignedBox.h"
#include "Math/Vector3.h"
#include "VoxelizationRun.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class IYActionProgress;

namespace Kv
{

class CLattice;
class CTransformedSolid;

namespace Voxelization
{

// One record per beam in voxel space, built by the lattice voxelizer and read by its layer
// tasks. Outline sets hold four lines (a, b, c), valued a (b t + c) at t: aOutlineYZ bounds y
// over z, aOutlineXY and aOutlineXZ bound x over y and z; lines 0 and 1 are lower bounds, 2
// and 3 upper ones, and lines 1 and 3 whose floats are all the largest float are absent.
struct SBeamExtraData
{
    TYAxisAlignedBox<float> oBox;
    TY3Vector<float> vecDirection;     // end node minus start node
    TY3Vector<float> vecUnitDirection; // zero for a beam collapsed into a sphere
    int32_t nBeam = 0;
    float fLengthSqr = 0;
    float fLength = 0;
    float fRadiusSlope = 0;
    bool bSkip = false;
    bool bHasOutlines = false;
    float aOutlineXY[12] = {};
    float aOutlineXZ[12] = {};
    float aOutlineYZ[12] = {};
};

// One stack block of the dense fuzzy fill's flood.
struct SStackBlock
{
    int32_t* piEntries = nullptr; // 1,048,576 entries
    int32_t iTop = 0;
};

// Writes mesh layer z of the field from the triangles listed (voxel space); pfOverlap gets
// the layer's overlap sum. Does nothing once the run's status is set or on abort.
void VoxelizeSliceThreadFn(CVoxelizationRun* poRun, CDensityField* poField, CTransformedSolid* poSolid,
                           std::shared_ptr<std::vector<uint32_t>> panTriangles, int z, float* pfOverlap,
                           EVoxelizationMode eMode, IYActionProgress* poProgress);
// Writes lattice layer z from the nodes (no records) or the records listed in panIndices.
void VoxelizeLatticeSliceThreadFn(CVoxelizationRun* poRun, CDensityField* poField, const CLattice* poLattice,
                                  std::shared_ptr<std::vector<uint32_t>> panIndices,
                                  std::shared_ptr<std::vector<SBeamExtraData>> paRecords, int z,
                                  IYActionProgress* poProgress);
// The x range of the row at (yc, zc) that the beam can reach, widened by fW; may be empty.
std::pair<float, float> oBeamRowXRange(float yc, float zc, float fW, const SBeamExtraData& oRecord);
// The flood of the dense fuzzy fill over one stack of blocks; *pnError 255 when memory ran out.
void FloodFillDenseThreadFn(std::vector<SStackBlock>* paStack, unsigned nX, unsigned nXY,
                            unsigned char* pnError);
// The vote of layer z of the dense fuzzy fill.
void FuzzyLogicSliceThreadFn(int z, unsigned nX, unsigned nY, TDensity* psOutput, const TDensity* psInput);

} // namespace Voxelization

} // namespace Kv
