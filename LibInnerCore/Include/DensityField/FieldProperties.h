#pragma once

// The measured figures of a density field (CDensityField::oCalculateProperties). With
// lengths in millimetres the volume is in cubic centimetres and the areas in square
// centimetres.

#include "DensityField/DensityField.h"
#include "Math/Vector3.h"

#include <cstdint>

namespace Kv
{

class CDensityField::CProperties
{
public:
    explicit CProperties(const CVoxelSize& oVoxelSize) : m_oVoxelSize(oVoxelSize) {}

    double dVolume() const { return m_dVolume; }
    double dIsosurfaceArea() const { return m_dIsosurfaceArea; }
    double dFootprintArea() const { return m_dFootprintArea; }
    TY3Vector<double> vecCenterOfMass() const { return m_vecCenterOfMass; }
    // A mesh drawing every boundary face as two triangles.
    int64_t lnUniformMeshTriangles() const { return 2 * m_nBoundaryFaces; }

    CVoxelSize m_oVoxelSize;
    double m_dVolume = 0;                // inside voxels x s^3 x 0.001
    double m_dIsosurfaceArea = 0;        // surface voxels x s^2 x 0.01
    double m_dFootprintArea = 0;         // inside columns of the top view x s^2 x 0.01
    int64_t m_nBoundaryFaces = 0;        // faces between an inside voxel and one below half density
    TY3Vector<double> m_vecCenterOfMass; // centre of the inside voxels, in units
};

} // namespace Kv
