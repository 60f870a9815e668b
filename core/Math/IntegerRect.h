#pragma once

// Rectangle of cell (pixel or voxel column) indices; the max corner is exclusive. The
// empty rectangle has min at the type's largest value and max at its lowest.

#include "Math/IntVector2.h"

#include <limits>

template <typename T> struct TYIntegerRect
{
    TY2IntVector<T> vecMin{std::numeric_limits<T>::max(), std::numeric_limits<T>::max()};
    TY2IntVector<T> vecMax{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest()};

    TYIntegerRect() = default;
    TYIntegerRect(const TY2IntVector<T>& vecLow, const TY2IntVector<T>& vecHigh)
        : vecMin(vecLow), vecMax(vecHigh)
    {
    }

    void SetEmpty() { *this = TYIntegerRect(); }
    bool bIsEmpty() const { return !(vecMax.x > vecMin.x && vecMax.y > vecMin.y); }

    bool operator==(const TYIntegerRect& o) const { return vecMin == o.vecMin && vecMax == o.vecMax; }
    bool operator!=(const TYIntegerRect& o) const { return !(*this == o); }
};
