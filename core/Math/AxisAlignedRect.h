/*
 * Grows a bounding rectangle from nothing: the corners start inverted, points and other rectangles
 * widen them by component-wise minimum and maximum, and the queries read the two corners directly.
 */
#pragma once

// Closed axis-aligned rectangle, the two-dimensional counterpart of the box, with the
// same empty state and validity rule.

#include "Math/Vector2.h"

template <typename T> struct TYAxisAlignedRect
{
    // With min at the largest value and max at the lowest, the first IncludePoint sets both
    // corners to that point without a special case.
    TY2Vector<T> vecMin = TY2Vector<T>::vecMax();
    TY2Vector<T> vecMax = TY2Vector<T>::vecLowest();

    TYAxisAlignedRect() = default;
    TYAxisAlignedRect(const TY2Vector<T>& vecLow, const TY2Vector<T>& vecHigh)
        : vecMin(vecLow), vecMax(vecHigh)
    {
    }

    void Reset()
    {
        vecMin = TY2Vector<T>::vecMax();
        vecMax = TY2Vector<T>::vecLowest();
    }

    // Equal corners count as valid, so a rectangle around a single point is valid with size zero.
    bool bIsValid() const { return vecMin.x <= vecMax.x && vecMin.y <= vecMax.y; }

    void Include(const TYAxisAlignedRect& oOther)
    {
        // An inverted argument would still widen the result: merging x 5..3 into 0..1 would give
        // 0..3.
        if (!oOther.bIsValid())
            return;
        vecMin = vecMin.vecComponentMin(oOther.vecMin);
        vecMax = vecMax.vecComponentMax(oOther.vecMax);
    }

    void IncludePoint(const TY2Vector<T>& vec)
    {
        vecMin = vecMin.vecComponentMin(vec);
        vecMax = vecMax.vecComponentMax(vec);
    }

    bool bContains(const TY2Vector<T>& vec) const
    {
        return vec.x >= vecMin.x && vec.x <= vecMax.x && vec.y >= vecMin.y && vec.y <= vecMax.y;
    }

    TY2Vector<T> vecSize() const { return vecMax - vecMin; }
    TY2Vector<T> vecCenter() const { return (vecMin + vecMax) * T(0.5); }

    bool operator==(const TYAxisAlignedRect& o) const { return vecMin == o.vecMin && vecMax == o.vecMax; }
    bool operator!=(const TYAxisAlignedRect& o) const { return !(*this == o); }
};
