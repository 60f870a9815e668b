#pragma once

// Shared pieces of the kernel tests: the basis callback and coefficient vectors of simple
// fields in the shape functions.

#include "quenta/fcm/basis.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kernel_test
{

inline quenta::fcm::BasisFunction legendre_basis()
{
    return [](std::uint64_t p, double x, std::array<quenta::util::Span<double>, 2> targets)
    { quenta::fcm::integrated_legendre<1>(p, x, targets); };
}

// Coefficients (n per component, component-blocked) of the vector field f(corner) that is
// trilinear over the reference element: vertex functions take the corner values, bubbles 0.
// Along an axis function 0 is the lower vertex (-1) and function p the upper one (+1).
inline std::vector<double>
trilinear_coefficients(std::uint64_t p, std::uint64_t components,
                       const std::function<std::array<double, 3>(std::array<double, 3>)>& f)
{
    const std::uint64_t q = p + 1;
    const std::uint64_t n = q * q * q;
    std::vector<double> u(components * n, 0.0);
    for (std::uint64_t a = 0; a < n; ++a)
    {
        const std::uint64_t ijk[3] = {a % q, (a / q) % q, a / (q * q)};
        std::array<double, 3> corner{};
        bool vertex = true;
        for (int d = 0; d < 3; ++d)
        {
            vertex = vertex && (ijk[d] == 0 || ijk[d] == p);
            corner[d] = ijk[d] == 0 ? -1.0 : 1.0;
        }
        if (!vertex)
        {
            continue;
        }
        const auto value = f(corner);
        for (std::uint64_t c = 0; c < components; ++c)
        {
            u[c * n + a] = value[c];
        }
    }
    return u;
}

} // namespace kernel_test
