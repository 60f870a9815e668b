#pragma once

// A set of points, each with a normal and the number of the surface it belongs to.

#include "Math/AxisAlignedBox.h"
#include "Math/Vector3.h"

#include <cstdint>
#include <vector>

namespace Kv
{

class COrientedPointCloud
{
public:
    struct SPoint
    {
        TY3Vector<float> vecPosition;
        TY3Vector<float> vecNormal;
        uint32_t nSurfaceID = 0;
    };

    // In source order.
    std::vector<SPoint> m_aPoints;
    // Box of all positions, valid only while m_bBoxValid; whoever edits the points clears it.
    TYAxisAlignedBox<float> m_oBox;
    bool m_bBoxValid = false;
};

} // namespace Kv
