#pragma once

// Measure policies of the bounding-volume tree: the size of a box, by which the tree
// decides where a new leaf costs least.

#include "Math/AxisAlignedBox.h"
#include "Math/AxisAlignedRect.h"

// Volume of a 3D box.
template <typename TScalar> struct TYAABBCalculator3D
{
    static constexpr int nDimensions = 3;
    static TScalar rMeasure(const TYAxisAlignedBox<TScalar>& oBox)
    {
        const TY3Vector<TScalar> vecSize = oBox.vecSize();
        return vecSize.x * vecSize.y * vecSize.z;
    }
};

// Area of a rectangle.
template <typename TScalar> struct TYAABBCalculator2D
{
    static constexpr int nDimensions = 2;
    static TScalar rMeasure(const TYAxisAlignedRect<TScalar>& oRect)
    {
        const TY2Vector<TScalar> vecSize = oRect.vecSize();
        return vecSize.x * vecSize.y;
    }
};
