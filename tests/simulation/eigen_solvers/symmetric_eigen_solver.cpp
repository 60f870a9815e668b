/*
 * Instantiates the solver's compute explicitly, matching the extern template declaration in the
 * header.
 */
#include "symmetric_eigen_solver.h"

template Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>&
Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>::compute<Eigen::MatrixXd>(
    const Eigen::EigenBase<Eigen::MatrixXd>& matrix, int options);
