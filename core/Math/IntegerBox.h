#pragma once

// Box of cell (voxel) indices. The max corner is exclusive: the box covers min .. max - 1
// on each axis, so its extent is max - min.

#include "Math/IntVector3.h"

template <typename T> struct TYIntegerBox
{
    TY3IntVector<T> vecMin = TY3IntVector<T>::vecMax();
    TY3IntVector<T> vecMax = TY3IntVector<T>::vecLowest();

    TYIntegerBox() = default;
    TYIntegerBox(const TY3IntVector<T>& vecLow, const TY3IntVector<T>& vecHigh)
        : vecMin(vecLow), vecMax(vecHigh)
    {
    }

    void SetEmpty()
    {
        vecMin = TY3IntVector<T>::vecMax();
        vecMax = TY3IntVector<T>::vecLowest();
    }

    TY3IntVector<T> vecSize() const { return vecMax - vecMin; }

    // Quarter turns counter-clockwise about the z axis through the origin. A cell (x, y)
    // goes to (-y, x); because max is exclusive the cell that starts at -y - 1 ... -y,
    // hence the 1 - max terms. Only the two low bits of the count matter (-1 is three).
    void Rotate90DegreesAroundZAxis(int nQuarterTurns)
    {
        const TY3IntVector<T> vecLow = vecMin;
        const TY3IntVector<T> vecHigh = vecMax;
        switch (nQuarterTurns & 3)
        {
        case 1:
            vecMin.x = T(1 - vecHigh.y);
            vecMin.y = vecLow.x;
            vecMax.x = T(1 - vecLow.y);
            vecMax.y = vecHigh.x;
            break;
        case 2:
            vecMin.x = T(1 - vecHigh.x);
            vecMin.y = T(1 - vecHigh.y);
            vecMax.x = T(1 - vecLow.x);
            vecMax.y = T(1 - vecLow.y);
            break;
        case 3:
            vecMin.x = vecLow.y;
            vecMin.y = T(1 - vecHigh.x);
            vecMax.x = vecHigh.y;
            vecMax.y = T(1 - vecLow.x);
            break;
        default:
            break;
        }
    }

    bool operator==(const TYIntegerBox& o) const { return vecMin == o.vecMin && vecMax == o.vecMax; }
    bool operator!=(const TYIntegerBox& o) const { return !(*this == o); }
};
