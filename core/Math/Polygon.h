#pragma once

// Closed planar polygon: vertices in order, the outline closing from the last back to the
// first. The members are open because the flat interface reads and writes them directly.

#include "Math/AxisAlignedRect.h"
#include "Math/Vector2.h"

#include <vector>

namespace Kv
{

class CPolygon
{
public:
    // Reference point and default pivot of rotation; adding points does not move it.
    TY2Vector<float> m_vecCenter;
    std::vector<TY2Vector<float>> m_avecPoints;
    TYAxisAlignedRect<float> m_rcBounds;
    // Cached area, 0 while not computed; every change that can alter the area clears it.
    float m_fArea = 0;

    void AddPoint(const TY2Vector<float>& vecPoint);
    // Inserts before the vertex at the index; an index past the end appends.
    void InsertPoint(unsigned int nIndex, const TY2Vector<float>& vecPoint);
    // Counter-clockwise by the angle in degrees about the pivot (the centre when none is
    // given; a given pivot turns the centre too).
    void Rotate(float fAngleDegrees, const TY2Vector<float>* pvecPivot);

    // Even-odd rule; an empty polygon contains nothing.
    bool bIsPointInside(const TY2Vector<float>& vecPoint) const;
    // Distance to the outline, negative inside.
    float fSignedDistance(const TY2Vector<float>& vecPoint) const;
    // Index of the nearest vertex (the first on ties), the largest unsigned int when empty;
    // the squared distance goes out when asked (the largest float when empty).
    unsigned int nNearestPoint(const TY2Vector<float>& vecPoint, float* pfDistanceSqr) const;
    // Unsigned area by the shoelace sum, computed on demand and cached.
    float fArea();
};

} // namespace Kv
