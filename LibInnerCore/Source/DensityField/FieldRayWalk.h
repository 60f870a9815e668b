#pragma once

// A walk along a ray through a density field in voxel-index space (voxel g centred at g),
// one voxel per step along the ray's dominant axis. Each sample reads the four voxels
// around the point in the plane across the dominant axis (the border value outside the
// window), without locks.

#include "DensityField/DensityField.h"
#include "Math/AxisAlignedBox.h"
#include "Math/Ray.h"

namespace Kv
{

class CFieldRayWalk
{
public:
    // Clips the ray to the box (in units) by the slab method; bValid() is false when the ray
    // misses it or has no direction.
    CFieldRayWalk(const CDensityField& oField, const TYRay<float>& oRay,
                  const TYAxisAlignedBox<float>& oClip);

    bool bValid() const { return m_bValid; }
    // The origin lies inside the clip box (the walk starts at it).
    bool bStartsInside() const { return m_bStartsInside; }
    const TY3Vector<double>& vecStart() const { return m_vecStart; }
    const TY3Vector<double>& vecStep() const { return m_vecStep; }
    // Steps after which the walk has left the field's bounding box for certain.
    int nStepLimit() const { return m_nStepLimit; }

    // The four voxels of a sample: V(0,0), V(1,0), V(0,1), V(1,1) along the two other axes.
    void ReadSample(const TY3Vector<double>& vecPoint, TDensity atValues[4]) const;
    // Their bilinear interpolation with 16-bit weights.
    static TDensity tInterpolate(const TY3Vector<double>& vecPoint, const TDensity atValues[4],
                                       int iFirst, int iSecond);
    TDensity tInterpolate(const TY3Vector<double>& vecPoint, const TDensity atValues[4]) const
    {
        return tInterpolate(vecPoint, atValues, m_iFirst, m_iSecond);
    }
    // The sample and every later one read only voxels outside the field's bounding box.
    bool bBeyondField(const TY3Vector<double>& vecPoint) const;

private:
    const CDensityField& m_oField;
    TYIntegerBox<int> m_oBoundingBox;
    TY3Vector<double> m_vecStart;
    TY3Vector<double> m_vecStep;
    int m_iDominant = 2;
    int m_iFirst = 0;
    int m_iSecond = 1;
    int m_nStepLimit = 0;
    bool m_bValid = false;
    bool m_bStartsInside = false;
};

} // namespace Kv
