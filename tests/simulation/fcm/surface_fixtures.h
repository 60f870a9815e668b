#pragma once

// Integration over the triangles of a surface in tests.

#include "quenta/fcm/quadrature.h"
#include "quenta/util/triangles.h"

#include <array>
#include <cstdint>

// Calls f(x, weight) at the points of a triangle rule exact for polynomials of the given degree.
template <typename F>
void for_each_triangle_point(const quenta::util::Triangle<3, double>& triangle, std::uint64_t degree, F&& f)
{
    const quenta::fcm::TriangleQuadrature rule = quenta::fcm::make_triangle_quadrature(degree);
    const double jacobian = 2 * quenta::util::area(triangle);
    const auto& a = triangle.vertex0();
    const auto& b = triangle.vertex1();
    const auto& c = triangle.vertex2();
    for (std::uint64_t q = 0; q < rule.num_points(); ++q)
    {
        std::array<double, 3> x;
        for (int d = 0; d < 3; ++d)
            x[d] = a[d] + rule.r()[q] * (b[d] - a[d]) + rule.s()[q] * (c[d] - a[d]);
        f(x, rule.w()[q] * jacobian);
    }
}
