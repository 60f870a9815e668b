#pragma once

// Convex footprint of an object in the xy plane: built as the convex hull of its points and
// grown outwards by a bias distance.

#include "Math/Polygon.h"

#include <memory>
#include <vector>

namespace Kv
{

class CConvexPolygon : public CPolygon
{
public:
    // For each vertex, its position in the point list the hull was built from.
    std::vector<unsigned int> m_anSourceIndices;

    CConvexPolygon() = default;
    explicit CConvexPolygon(const CPolygon& oPolygon);

    // Moves every edge outwards by |distance| (counter-clockwise vertices).
    void Offset(float fDistance);

    // Convex hull of the x and y of the points, counter-clockwise. The stride (bytes from one
    // point to the next) lets callers pass 2D or 3D float vectors. With an index list, hull
    // input i is the point at position (*pIndices)[i] of the array. Fewer than three inputs
    // give an empty pointer; exactly three come back as they are, in input order.
    static std::shared_ptr<CConvexPolygon> poConvexHull(const float* pfPoints, unsigned int nStride,
                                                        unsigned int nCount,
                                                        const std::vector<int>* pIndices);
};

} // namespace Kv
