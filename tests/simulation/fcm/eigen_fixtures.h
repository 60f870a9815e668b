#pragma once

// The stored upper triangle of a compressed-row matrix as an Eigen sparse matrix, for the tests'
// reference solves (read it through selfadjointView<Eigen::Upper>).

#include "quenta/fcm/sparsity.h"

#include <Eigen/Sparse>

#include <vector>

inline Eigen::SparseMatrix<double> to_eigen_upper(const quenta::fcm::CRSMatrixBase<1>& matrix)
{
    std::vector<Eigen::Triplet<double>> triplets;
    for (std::uint64_t r = 0; r < matrix.num_rows(); ++r)
        for (std::uint64_t i = matrix.row_offsets()[r]; i < matrix.row_offsets()[r + 1]; ++i)
            triplets.emplace_back(static_cast<Eigen::Index>(r),
                                  static_cast<Eigen::Index>(matrix.columns()[i]), matrix.values()[i]);
    const auto n = static_cast<Eigen::Index>(matrix.num_rows());
    Eigen::SparseMatrix<double> result(n, n);
    result.setFromTriplets(triplets.begin(), triplets.end());
    return result;
}
