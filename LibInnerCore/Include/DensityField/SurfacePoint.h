#pragma once

// A search for the half-density surface of a density field near a position or a voxel,
// along a ray or along a segment. Nothing is searched at construction; each accessor
// computes what it needs on first use and keeps it, returning null when the result does
// not exist. The surface point keeps a plain pointer to the field, which must outlive it
// and stay unchanged while it is used; one thread at a time.

#include "DensityField/DensityField.h"
#include "Math/AxisAlignedBox.h"
#include "Math/IntVector3.h"
#include "Math/Ray.h"
#include "Math/Vector3.h"

#include <vector>

namespace Kv
{

class CDensityField::CSurfacePoint
{
public:
    // Nearest surface cell to a position in units.
    CSurfacePoint(const CDensityField* poField, const TY3Vector<float>& vecPosition);
    // Nearest surface cell to a voxel (the search starts at its centre).
    CSurfacePoint(const CDensityField* poField, const TY3IntVector<int>& vecVoxel);
    // First crossing of the density tLevel along the ray.
    CSurfacePoint(const CDensityField* poField, const TYRay<float>& oRay, TDensity tLevel);
    // First half-density crossing along the segment from a to b.
    CSurfacePoint(const CDensityField* poField, const TY3Vector<float>& vecA, const TY3Vector<float>& vecB);

    bool bOnRay() const { return m_bOnRay; }
    const TY3Vector<float>& vecSearchOrigin() const { return m_vecSearchOrigin; }
    // The ray of a ray search as given; zero for the other searches.
    const TY3Vector<float>& vecRayOrigin() const { return m_oRay.vecOrigin; }
    const TY3Vector<float>& vecRayDirection() const { return m_oRay.vecDirection; }

    // Box around the nearest surface cell (nearest modes only).
    const TYAxisAlignedBox<float>* oApproximateLocation();
    const TY3Vector<float>* vecPreciseLocation();
    // Unit normal of the nearest local triangle (nearest modes only).
    const TY3Vector<float>* vecLocalNormal();
    // Outward unit normal from central differences at the found voxel.
    const TY3Vector<float>* vecGradientNormal();
    // Vertex normals of the nearest triangle interpolated at the precise location.
    const TY3Vector<float>* vecSmoothNormal();
    // Mean unit normal of the local triangles on the local normal's side.
    const TY3Vector<float>* vecNormalizedGradient();

    // After a location was found: the voxel of the surface cell or of the precise location,
    // and for ray hits the parameter t of origin + t * direction.
    const TY3IntVector<int>& vecFoundVoxel() const { return m_vecFoundVoxel; }
    float fRayParameter() const { return m_fRayParameter; }

private:
    void SearchNearestCell();
    bool bMakePreciseLocation();
    void SearchAlongRay();

    const CDensityField* m_poField;
    TY3Vector<float> m_vecSearchOrigin;
    TY3Vector<double> m_vecQuery; // voxel-index coordinates of the search origin
    TYRay<float> m_oRay;
    TDensity m_tLevel = 0x7FFF;
    bool m_bOnRay = false;
    bool m_bBounded = false;

    TY3IntVector<int> m_vecFoundVoxel;
    TYAxisAlignedBox<float> m_oApproximateLocation;
    TY3Vector<float> m_vecPreciseLocation;
    float m_fRayParameter = 0;
    std::vector<TY3Vector<float>> m_avecLocalTriangles;
    int m_iNearestTriangle = -1;
    TY3Vector<float> m_vecLocalNormal;
    TY3Vector<float> m_vecSmoothNormal;
    TY3Vector<float> m_vecAveragedNormal;
    TY3Vector<float> m_vecGradientNormal;

    bool m_bNearestSearched = false;
    bool m_bSurfaceCellFound = false;
    bool m_bPreciseLocationFound = false;
    bool m_bLocalTrianglesMade = false;
    bool m_bSmoothNormalReady = false;
    bool m_bAveragedNormalReady = false;
    bool m_bGradientNormalReady = false;
};

} // namespace Kv
