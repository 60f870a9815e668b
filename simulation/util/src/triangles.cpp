/*
 * Checks, measures and samples triangles in three dimensions, and clamps points to a box.
 * Triangles holds a flat list of coordinates, and the total area visits its triangles one by one
 * through the single-triangle overload. The free functions read their arguments and return new
 * values.
 */
#include "quenta/util/triangles.h"

#include "quenta/util/array_math.h"
#include "quenta/util/logging.h"

namespace quenta::util
{

template <std::size_t D>
Triangles<D>::Triangles(std::vector<double> coordinates) : coordinates_(std::move(coordinates))
{
    // A partial triangle at the end is refused, while an empty list passes because 0 leaves no
    // remainder.
    if (coordinates_.size() % (D * NumTriangleVertices) != 0)
    {
        assertion_failed("triangles.size() % ( D * NumTriangleVertices ) == 0",
                         "triangles have incompatible size. Triangulation maybe corrupted.");
    }
}

template class Triangles<3>;

double area(const Triangle<3, double>& triangle)
{
    const auto& a = triangle.vertex0();
    const auto& b = triangle.vertex1();
    const auto& c = triangle.vertex2();
    return 0.5 *
           norm(cross({b[0] - a[0], b[1] - a[1], b[2] - a[2]}, {c[0] - a[0], c[1] - a[1], c[2] - a[2]}));
}

double area(const Triangles<3>& triangles)
{
    double sum = 0.0;
    for (std::uint64_t t = 0; t < triangles.num_triangles(); ++t)
    {
        sum += area(triangles.triangle(t));
    }
    return sum;
}

std::array<double, 3> internal_point(const Triangle<3, double>& triangle)
{
    std::array<double, 3> point;
    for (std::size_t d = 0; d < 3; ++d)
    {
        // The weights 0.25, 0.25 and 0.5 are positive and sum to 1, so the point lies off the
        // edges of a non-degenerate triangle.
        point[d] =
            (0.25 * triangle.vertex1()[d] + 0.25 * triangle.vertex0()[d]) + 0.5 * triangle.vertex2()[d];
    }
    return point;
}

std::array<double, 3> project(const std::array<double, 3>& point, const AxisAlignedBox<3, double>& box)
{
    auto lo = box.min_vertex();
    auto hi = box.max_vertex();
    std::array<double, 3> result = point;
    for (std::size_t d = 0; d < 3; ++d)
    {
        if (point[d] > hi[d])
        {
            result[d] = hi[d];
        }
        else if (point[d] < lo[d])
        {
            result[d] = lo[d];
        }
    }
    return result;
}

} // namespace quenta::util
