#pragma once

// The tests check stiffness matrices through the eigenvalues of dense symmetric matrices. Eigen's
// solver for them is the costliest code those tests instantiate (about ten seconds of compiling
// per unity batch), so it is compiled once, in symmetric_eigen_solver.cpp, and every test that
// includes this header links that one copy instead of compiling its own.

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

extern template Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>&
Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>::compute<Eigen::MatrixXd>(
    const Eigen::EigenBase<Eigen::MatrixXd>& matrix, int options);
