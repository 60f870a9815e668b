/*
 * Turns cell indices and the rectangles holding them by matching quarter turns, so a turned index
 * stays inside its turned rectangle.
 */
#pragma once

// Rectangle and quarter-turn arithmetic shared by the slice and layer operations.

#include "Math/IntVector2.h"
#include "Math/IntegerRect.h"

#include <algorithm>

namespace Kv
{

inline int iPositiveMod(int a, int b)
{
    const int r = a % b;
    // The remainder takes the sign of a: with b = 16, a = -3 leaves r = -3, giving 13. Needs b >
    // 0.
    return r < 0 ? r + b : r;
}

// Turns an index by quarter turns about the origin, counter-clockwise.
inline TY2IntVector<int> vecTurned(int x, int y, int q)
{
    // The mask also folds negative turns: -1 acts as 3.
    switch (q & 3)
    {
    case 1:
        return {-y, x};
    case 2:
        return {-x, -y};
    case 3:
        return {y, -x};
    default:
        return {x, y};
    }
}

inline TYIntegerRect<int> rcTurned(const TYIntegerRect<int>& rc, int q)
{
    const int x0 = rc.vecMin.x, y0 = rc.vecMin.y, x1 = rc.vecMax.x, y1 = rc.vecMax.y;
    switch (q & 3)
    {
    // vecMax is exclusive, so the last row y1 - 1 becomes the lowest x, 1 - y1: {0, 0}..{4, 2}
    // turns to {-1, 0}..{1, 4}.
    case 1:
        return {{1 - y1, x0}, {1 - y0, x1}};
    case 2:
        return {{1 - x1, 1 - y1}, {1 - x0, 1 - y0}};
    case 3:
        return {{y0, 1 - x1}, {y1, 1 - x0}};
    default:
        return rc;
    }
}

inline bool bRectValid(const TYIntegerRect<int>& rc)
{
    return rc.vecMax.x >= rc.vecMin.x && rc.vecMax.y >= rc.vecMin.y;
}

inline TYIntegerRect<int> rcUnion(const TYIntegerRect<int>& a, const TYIntegerRect<int>& b)
{
    // An inverted rectangle adds nothing, but a zero-size one counts as valid and still stretches
    // the union.
    if (!bRectValid(b))
        return a;
    if (!bRectValid(a))
        return b;
    return {{std::min(a.vecMin.x, b.vecMin.x), std::min(a.vecMin.y, b.vecMin.y)},
            {std::max(a.vecMax.x, b.vecMax.x), std::max(a.vecMax.y, b.vecMax.y)}};
}

} // namespace Kv
