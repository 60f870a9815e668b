#pragma once

// Eigen maps over the simulation's vectors and matrices, without copying. Kept in a header of its
// own so that Eigen stays out of the widely included ones.

#include "quenta/util/matrix.h"
#include "quenta/util/span.h"

#include <Eigen/Core>

#include <cstdint>

namespace quenta
{

using EigenRowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

inline Eigen::Map<const Eigen::VectorXd> to_eigen_view(const double* data, std::uint64_t count)
{
    return Eigen::Map<const Eigen::VectorXd>(data, static_cast<Eigen::Index>(count));
}

inline Eigen::Map<const Eigen::VectorXd> to_eigen_view(util::Span<const double> values)
{
    return to_eigen_view(values.data(), values.size());
}

inline Eigen::Map<EigenRowMajorMatrix> to_eigen_view(double* data, std::uint64_t rows, std::uint64_t cols)
{
    return Eigen::Map<EigenRowMajorMatrix>(data, static_cast<Eigen::Index>(rows),
                                           static_cast<Eigen::Index>(cols));
}

inline Eigen::Map<EigenRowMajorMatrix> to_eigen_view(util::Matrix& matrix)
{
    return to_eigen_view(matrix.span().data(), matrix.num_rows(), matrix.num_cols());
}

inline Eigen::Map<EigenRowMajorMatrix> to_eigen_view(util::MatrixView<double> matrix)
{
    return to_eigen_view(matrix.span().data(), matrix.num_rows(), matrix.num_cols());
}

} // namespace quenta
