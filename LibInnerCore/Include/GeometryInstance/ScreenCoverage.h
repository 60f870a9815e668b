#pragma once

// The projected extent of points on the camera's image plane, shared by the kinds that
// measure their screen coverage over positions.

#include "Math/Matrix44.h"
#include "Math/Vector3.h"

#include <cstddef>

namespace Kv
{

// The larger of the width and height of the rectangle covering (x / -z, y / -z) of every
// point in front of the camera (z < 0 after the object-to-camera matrix); negative when
// none is.
template <typename FPosition>
float fProjectedExtent(const TY44Matrix<float>& matObjectToCamera, size_t nPoints, FPosition&& fnPosition)
{
    float fMinX = 3.4028235e38f, fMinY = 3.4028235e38f, fMaxX = -3.4028235e38f, fMaxY = -3.4028235e38f;
    for (size_t i = 0; i < nPoints; ++i)
    {
        const TY3Vector<float> p = matObjectToCamera * fnPosition(i);
        if (!(p.z < 0))
            continue;
        const float x = p.x / -p.z, y = p.y / -p.z;
        fMinX = x < fMinX ? x : fMinX;
        fMaxX = x > fMaxX ? x : fMaxX;
        fMinY = y < fMinY ? y : fMinY;
        fMaxY = y > fMaxY ? y : fMaxY;
    }
    const float fWidth = fMaxX - fMinX, fHeight = fMaxY - fMinY;
    return fWidth > fHeight ? fWidth : fHeight;
}

} // namespace Kv
