#pragma once

// The operator matrices of the shape functions at one point: small strain (Voigt order xx, yy,
// zz, xy, yz, zx, engineering shear), curl and gradient. Vector fields are blocked by component:
// columns c·n … c·n + n − 1 belong to component c. Each operator writes only its non-zero
// entries, as block copies of the n derivatives of the basis's first point: the target must be
// zero beforehand.

#include "quenta/fcm/basis.h"
#include "quenta/util/logging.h"
#include "quenta/util/matrix.h"

#include <algorithm>
#include <cstdint>

namespace quenta::fcm
{

namespace detail
{

// target(row, c·n + a) = sign · derivative_a along `axis`, for a = 0 … n − 1.
inline void copy_derivative_row(const TensorBasisEval& basis, std::uint64_t axis, double sign,
                                util::MatrixView<double> target, std::uint64_t row, std::uint64_t component)
{
    const auto dN = basis.dN_d(axis, 0);
    const std::uint64_t n = basis.num_functions();
    double* out = &target(row, component * n);
    for (std::uint64_t a = 0; a < n; ++a)
    {
        out[a] = sign * dN[a];
    }
}

} // namespace detail

// 6 × 3n.
template <std::size_t D>
void linear_strain_operator(const TensorBasisEval& basis, util::MatrixView<double> target);

template <>
inline void linear_strain_operator<3>(const TensorBasisEval& basis, util::MatrixView<double> target)
{
    using detail::copy_derivative_row;
    // (row, component, derivative axis)
    constexpr std::uint64_t entries[9][3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 0, 1}, {3, 1, 0},
                                             {4, 1, 2}, {4, 2, 1}, {5, 0, 2}, {5, 2, 0}};
    for (const auto& e : entries)
    {
        copy_derivative_row(basis, e[2], 1.0, target, e[0], e[1]);
    }
}

// 3 × 3n: the rows are the components of curl u.
template <std::size_t D>
void linear_curl_operator(const TensorBasisEval& basis, util::MatrixView<double> target);

template <> inline void linear_curl_operator<3>(const TensorBasisEval& basis, util::MatrixView<double> target)
{
    using detail::copy_derivative_row;
    copy_derivative_row(basis, 2, -1.0, target, 0, 1);
    copy_derivative_row(basis, 1, 1.0, target, 0, 2);
    copy_derivative_row(basis, 2, 1.0, target, 1, 0);
    copy_derivative_row(basis, 0, -1.0, target, 1, 2);
    copy_derivative_row(basis, 1, -1.0, target, 2, 0);
    copy_derivative_row(basis, 0, 1.0, target, 2, 1);
}

// D × n.
template <std::size_t D> void gradient_operator(const TensorBasisEval& basis, util::MatrixView<double> target)
{
    for (std::uint64_t d = 0; d < D; ++d)
    {
        const auto dN = basis.dN_d(d, 0);
        const auto row = target.row(d);
        if (!(dN.size() == row.size()))
        {
            util::assertion_failed("dN.size() == target.row( d ).size()",
                                   "target matrix has size mismatching the basis");
        }
        std::copy(dN.begin(), dN.end(), row.begin());
    }
}

} // namespace quenta::fcm
