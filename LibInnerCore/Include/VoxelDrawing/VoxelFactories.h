#pragma once

// New fields holding one analytic solid, simplified with their window shrunk to it. Each
// returns an empty pointer (with the reason in the error report) when the field cannot be
// built or drawing runs out of memory: never a half-drawn field.

#include "DensityField/DensityField.h"

#include <memory>

namespace Kv
{

// The radius b of the flat end of a cone segment (axis length L) corrected so that the
// cone's side meets the rounded end of radius a tangentially.
float fTangentConeRadius(float a, float b, float L);

// A box from the origin to (x, y, z) units.
std::shared_ptr<CDensityField> oCreateCube(float x, float y, float z, const CVoxelSize& oVoxelSize);
// Axis along +z from the origin, flat ends.
std::shared_ptr<CDensityField> oCreateCylinder(float fRadius, float fHeight, const CVoxelSize& oVoxelSize);
// A cylinder along +z whose bottom is a conical tip of the full opening angle (degrees)
// with its apex at the origin; 180 degrees gives a flat bottom.
std::shared_ptr<CDensityField> oCreateDrillHole(float fRadius, float fDepth, float fTipAngle,
                                                const CVoxelSize& oVoxelSize);
// Centred on voxel (0, 0, 0), axis along z.
std::shared_ptr<CDensityField> oCreateTorus(float fMajorRadius, float fMinorRadius,
                                            const CVoxelSize& oVoxelSize);

// One chunk of x values of the torus: writes the non-zero values of the octant x, y, z >= 0
// into all eight mirrored voxels inside the window. Raises no error; a failed write clears
// *pbOk.
void CreateTorusThreadFn(const std::shared_ptr<CDensityField>& poField, const TY3IntVector<int>& vecUpper,
                         float fMajorVoxels, float fMinorVoxels, const CVoxelSize& oVoxelSize, int iFirstX,
                         int nCount, int iWorker, bool* pbOk = nullptr);

} // namespace Kv
