#pragma once

// Closed axis-aligned box: a point on the boundary is inside. The empty box has its
// corners at the opposite extremes so that including anything yields that thing.

#include "Math/Vector3.h"

template <typename T> struct TYAxisAlignedBox
{
    TY3Vector<T> vecMin = TY3Vector<T>::vecMax();
    TY3Vector<T> vecMax = TY3Vector<T>::vecLowest();

    TYAxisAlignedBox() = default;
    TYAxisAlignedBox(const TY3Vector<T>& vecLow, const TY3Vector<T>& vecHigh)
        : vecMin(vecLow), vecMax(vecHigh)
    {
    }

    void SetEmpty()
    {
        vecMin = TY3Vector<T>::vecMax();
        vecMax = TY3Vector<T>::vecLowest();
    }

    // Valid when min <= max on every axis; the empty box and inverted boxes are not.
    bool bIsValid() const { return vecMin.x <= vecMax.x && vecMin.y <= vecMax.y && vecMin.z <= vecMax.z; }

    void Include(const TYAxisAlignedBox& oOther)
    {
        if (!oOther.bIsValid())
            return;
        vecMin = vecMin.vecComponentMin(oOther.vecMin);
        vecMax = vecMax.vecComponentMax(oOther.vecMax);
    }

    void IncludePoint(const TY3Vector<T>& vec)
    {
        vecMin = vecMin.vecComponentMin(vec);
        vecMax = vecMax.vecComponentMax(vec);
    }

    bool bContains(const TY3Vector<T>& vec) const
    {
        return vec.x >= vecMin.x && vec.x <= vecMax.x && vec.y >= vecMin.y && vec.y <= vecMax.y &&
               vec.z >= vecMin.z && vec.z <= vecMax.z;
    }

    TY3Vector<T> vecSize() const { return vecMax - vecMin; }
    TY3Vector<T> vecCenter() const { return (vecMin + vecMax) * T(0.5); }

    bool operator==(const TYAxisAlignedBox& o) const { return vecMin == o.vecMin && vecMax == o.vecMax; }
    bool operator!=(const TYAxisAlignedBox& o) const { return !(*this == o); }
};
