#pragma once

// Isotropic linear elasticity (E = 1, ν = 0.3) on unit elements, for tests: strains, stresses and
// element stiffness of the tensor basis, the displacement ids field after field.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/quadrature.h"

#include <Eigen/Dense>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

inline constexpr double element_size = 1.0;
inline constexpr double nu = 0.3;
inline constexpr double lambda = nu / ((1 + nu) * (1 - 2 * nu)), mu = 1 / (2 * (1 + nu));

// Strains in Voigt order (xx, yy, zz, xy, yz, zx; engineering shears) per displacement id, from the
// physical derivatives of point 0 of the basis values.
inline Eigen::MatrixXd strain_matrix(const quenta::fcm::TensorBasisEval& shapes)
{
    const std::uint64_t nf = shapes.num_functions();
    Eigen::MatrixXd b = Eigen::MatrixXd::Zero(6, static_cast<Eigen::Index>(3 * nf));
    for (std::uint64_t i = 0; i < nf; ++i)
    {
        const double dx = shapes.dN_d(0, 0)[i], dy = shapes.dN_d(1, 0)[i], dz = shapes.dN_d(2, 0)[i];
        const auto ux = static_cast<Eigen::Index>(i), uy = ux + static_cast<Eigen::Index>(nf),
                   uz = uy + static_cast<Eigen::Index>(nf);
        b(0, ux) = dx, b(1, uy) = dy, b(2, uz) = dz;
        b(3, ux) = dy, b(3, uy) = dx;
        b(4, uy) = dz, b(4, uz) = dy;
        b(5, ux) = dz, b(5, uz) = dx;
    }
    return b;
}

inline Eigen::Matrix<double, 6, 6> material_matrix()
{
    Eigen::Matrix<double, 6, 6> c = Eigen::Matrix<double, 6, 6>::Zero();
    c.topLeftCorner<3, 3>().setConstant(lambda);
    c.diagonal() << lambda + 2 * mu, lambda + 2 * mu, lambda + 2 * mu, mu, mu, mu;
    return c;
}

// The reference sub-boxes [lo, hi]³ integrated over (the inside voxels of an element).
using Box = std::array<std::array<double, 2>, 3>;

// BᵀCB of one element by Gauss quadrature (exact for the polynomial integrand), row-major.
inline std::vector<double> element_stiffness(std::uint64_t p,
                                             const std::vector<Box>& boxes = {{{{-1, 1}, {-1, 1}, {-1, 1}}}})
{
    using namespace quenta::fcm;
    const auto n = static_cast<Eigen::Index>(3 * num_element_nodes<3>(p));
    const ProductQuadrature gauss = make_gauss_quadrature(p + 1, 1.0);
    BasisEvaluator evaluator = point_basis_evaluator(p, 3, integrated_legendre<1>);
    const double inverse = 2 / element_size, det_j = std::pow(element_size / 2, 3);
    const Eigen::Matrix<double, 6, 6> c = material_matrix();
    Eigen::MatrixXd k = Eigen::MatrixXd::Zero(n, n);
    for (const Box& box : boxes)
    {
        auto map = [&](int axis, std::uint64_t q)
        { return box[axis][0] + (gauss.r()[q] + 1) / 2 * (box[axis][1] - box[axis][0]); };
        const double scale = (box[0][1] - box[0][0]) * (box[1][1] - box[1][0]) * (box[2][1] - box[2][0]) / 8;
        for_each_multi_index<3>(
            p + 1,
            [&](const MultiIndex<3>& point)
            {
                const Eigen::MatrixXd b = strain_matrix(evaluator.tensor_eval<3>(
                    {map(0, point.index[0]), map(1, point.index[1]), map(2, point.index[2])},
                    {inverse, inverse, inverse}));
                const double weight = det_j * scale * gauss.w()[point.index[0]] * gauss.w()[point.index[1]] *
                                      gauss.w()[point.index[2]];
                k += weight * b.transpose() * c * b;
            });
    }
    return std::vector<double>(k.data(), k.data() + k.size()); // symmetric: storage order does not matter
}
