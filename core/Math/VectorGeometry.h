#pragma once

// Free geometric helpers on vectors, boxes and rays.

#include "Math/AxisAlignedBox.h"
#include "Math/AxisAlignedRect.h"
#include "Math/Ray.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"

#include <algorithm>
#include <type_traits>

// Unit normal of the triangle a, b, c ((b - a) x (c - a)), worked out in double so that
// thin triangles keep their direction; a degenerate triangle gives the zero vector.
// Inline: the mesh import and writers call it once per triangle in their hot loops.
inline TY3Vector<float> vecYPreciseNormal(const TY3Vector<float>& a, const TY3Vector<float>& b,
                                          const TY3Vector<float>& c)
{
    const TY3Vector<double> vecA(a);
    const TY3Vector<double> vecN = (TY3Vector<double>(b) - vecA).vecCross(TY3Vector<double>(c) - vecA);
    return TY3Vector<float>(vecN.vecNormalized());
}

// A right-handed orthonormal frame whose z axis is the direction and whose y axis points to
// the reference's side. A zero direction means +z; a zero or parallel reference means +z,
// and when +z is itself parallel to the direction, +y (or -y for a downward direction).
template <typename T>
void YGetLocalAxes(const TY3Vector<T>& vecDirection, const TY3Vector<T>& vecReference, TY3Vector<T>* pvecX,
                   TY3Vector<T>* pvecY, TY3Vector<T>* pvecZ)
{
    TY3Vector<T> vecZ = vecDirection.bIsZero() ? TY3Vector<T>::vecZAxis() : vecDirection.vecNormalized();
    TY3Vector<T> vecRef = vecReference;
    if (vecRef.bIsZero() || vecRef.bColinear(vecZ))
    {
        vecRef = TY3Vector<T>::vecZAxis();
        if (vecRef.bColinear(vecZ))
            vecRef = vecZ.z > T(0) ? TY3Vector<T>::vecYAxis() : -TY3Vector<T>::vecYAxis();
    }
    TY3Vector<T> vecX = vecRef.vecCross(vecZ).vecNormalized();
    TY3Vector<T> vecY = vecZ.vecCross(vecX);
    if (pvecX)
        *pvecX = vecX;
    if (pvecY)
        *pvecY = vecY;
    if (pvecZ)
        *pvecZ = vecZ;
}

// The point of the box nearest to the given point (the point clamped into the box) and,
// when asked, the box corner farthest from it: per axis max when the box centre lies above
// the point's coordinate, else min. For boxes and rectangles of nDimensions axes alike.
template <int nDimensions, typename TVector, typename TBox>
void YClosestPointInBoxN(const TVector& vecPoint, const TBox& oBox, TVector* pvecClosest,
                         TVector* pvecFarthest)
{
    for (int i = 0; i < nDimensions; ++i)
    {
        if (pvecClosest)
            (*pvecClosest)[i] = std::min(std::max(vecPoint[i], oBox.vecMin[i]), oBox.vecMax[i]);
        if (pvecFarthest)
        {
            const auto tCentre = (oBox.vecMin[i] + oBox.vecMax[i]) / 2;
            (*pvecFarthest)[i] = tCentre > vecPoint[i] ? oBox.vecMax[i] : oBox.vecMin[i];
        }
    }
}

template <typename T>
void YClosestPointInBox(const TY3Vector<T>& vecPoint, const TYAxisAlignedBox<T>& oBox,
                        TY3Vector<T>* pvecClosest, std::type_identity_t<TY3Vector<T>>* pvecFarthest)
{
    YClosestPointInBoxN<3>(vecPoint, oBox, pvecClosest, pvecFarthest);
}

template <typename T>
void YClosestPointInRect(const TY2Vector<T>& vecPoint, const TYAxisAlignedRect<T>& oRect,
                         TY2Vector<T>* pvecClosest, std::type_identity_t<TY2Vector<T>>* pvecFarthest)
{
    YClosestPointInBoxN<2>(vecPoint, oRect, pvecClosest, pvecFarthest);
}

// Slab test. Near and far are stored whether the ray hits or not; a ray that starts inside
// the box hits with a negative near. The box is closed: a ray lying in one of its faces
// hits. A zero direction component is decided by the origin alone, since the slab formula
// would multiply 0 by infinity there.
template <typename T>
bool bYRayBoxIntersection(const TYAxisAlignedBox<T>& oBox, const TYRay<T>& oRay,
                          std::type_identity_t<T>* ptNear, std::type_identity_t<T>* ptFar,
                          std::type_identity_t<T> tMin, std::type_identity_t<T> tMax)
{
    const TY3Vector<T>& vecInv = oRay.vecReciprocalDirection();
    T tNear = std::numeric_limits<T>::lowest();
    T tFar = std::numeric_limits<T>::max();
    for (int i = 0; i < 3; ++i)
    {
        if (oRay.vecDirection[i] == T(0))
        {
            if (oRay.vecOrigin[i] < oBox.vecMin[i] || oRay.vecOrigin[i] > oBox.vecMax[i])
            {
                // Parallel to the slab and outside it: no parameter enters the box.
                tNear = std::numeric_limits<T>::max();
                tFar = std::numeric_limits<T>::lowest();
            }
            continue;
        }
        const T t1 = (oBox.vecMin[i] - oRay.vecOrigin[i]) * vecInv[i];
        const T t2 = (oBox.vecMax[i] - oRay.vecOrigin[i]) * vecInv[i];
        tNear = std::max(tNear, std::min(t1, t2));
        tFar = std::min(tFar, std::max(t1, t2));
    }
    if (ptNear)
        *ptNear = tNear;
    if (ptFar)
        *ptFar = tFar;
    return tFar >= std::max(tNear, tMin) && tMax > tNear;
}
