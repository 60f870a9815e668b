#pragma once

// Rectangles and points of the user interface: integers in logical pixels, y downwards.
// A rectangle is (left, top) = vecMin and (right, bottom) = vecMax. Unlike a cell range, a
// rectangle of zero width or height is valid (it is laid out, it only covers no point); it
// is invalid, the "never laid out" state, when right < left or bottom < top.

#include "Math/IntVector2.h"
#include "Math/IntegerRect.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using TYElementRect = TYIntegerRect<int>;
using TYElementPoint = TY2IntVector<int>;

inline TYElementRect oYRect(int iLeft, int iTop, int iRight, int iBottom)
{
    return TYElementRect({iLeft, iTop}, {iRight, iBottom});
}

inline bool bYRectValid(const TYElementRect& r)
{
    return r.vecMax.x >= r.vecMin.x && r.vecMax.y >= r.vecMin.y;
}

// The extent between two edges: 0 for an invalid rectangle (a never laid out one holds the
// widest opposite limits, whose difference does not fit an int), at most INT_MAX.
inline int iYRectExtent(int iMin, int iMax)
{
    return int(std::clamp<int64_t>(int64_t(iMax) - int64_t(iMin), 0, std::numeric_limits<int>::max()));
}

inline int iYRectWidth(const TYElementRect& r)
{
    return iYRectExtent(r.vecMin.x, r.vecMax.x);
}

inline int iYRectHeight(const TYElementRect& r)
{
    return iYRectExtent(r.vecMin.y, r.vecMax.y);
}

// Left and top edges inside, right and bottom edges outside.
inline bool bYRectContains(const TYElementRect& r, const TYElementPoint& p)
{
    return r.vecMin.x <= p.x && p.x < r.vecMax.x && r.vecMin.y <= p.y && p.y < r.vecMax.y;
}

inline TYElementRect oYRectIntersection(const TYElementRect& a, const TYElementRect& b)
{
    return oYRect(std::max(a.vecMin.x, b.vecMin.x), std::max(a.vecMin.y, b.vecMin.y), std::min(a.vecMax.x, b.vecMax.x),
                  std::min(a.vecMax.y, b.vecMax.y));
}

inline TYElementRect oYRectMoved(const TYElementRect& r, int iDx, int iDy)
{
    return oYRect(r.vecMin.x + iDx, r.vecMin.y + iDy, r.vecMax.x + iDx, r.vecMax.y + iDy);
}
