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

    // No cell: max <= min on some axis.
    bool bIsEmpty() const { return !(vecMax.x > vecMin.x && vecMax.y > vecMin.y && vecMax.z > vecMin.z); }

    // The cell lies in the box: min <= cell < max on every axis.
    bool bContains(const TY3IntVector<T>& vec) const
    {
        return vec.x >= vecMin.x && vec.x < vecMax.x && vec.y >= vecMin.y && vec.y < vecMax.y &&
               vec.z >= vecMin.z && vec.z < vecMax.z;
    }

    // Every cell of o lies in the box (corners compared as given, so an empty o inside the
    // corners counts).
    bool bContains(const TYIntegerBox& o) const
    {
        return o.vecMin.x >= vecMin.x && o.vecMax.x <= vecMax.x && o.vecMin.y >= vecMin.y &&
               o.vecMax.y <= vecMax.y && o.vecMin.z >= vecMin.z && o.vecMax.z <= vecMax.z;
    }

    // The boxes share a cell.
    bool bIntersects(const TYIntegerBox& o) const
    {
        return vecMin.x < o.vecMax.x && o.vecMin.x < vecMax.x && vecMin.y < o.vecMax.y &&
               o.vecMin.y < vecMax.y && vecMin.z < o.vecMax.z && o.vecMin.z < vecMax.z;
    }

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
