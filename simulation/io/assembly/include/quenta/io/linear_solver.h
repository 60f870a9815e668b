#pragma once

// The solve function of an analysis, made from the model's solver settings and the assembled
// matrix: a direct factorisation, or conjugate gradients preconditioned by a single-precision
// factorisation of the same matrix. Everything that depends on the matrix alone happens when the
// function is made; calling it solves for one right-hand side (it may be called again).
//
// The matrix's values are read in place: the matrix must outlive the function and stay unchanged.
// A function is used by one thread at a time.

#include "quenta/fcm/sparsity.h"
#include "quenta/io/model.h"
#include "quenta/util/span.h"

#include <cstdint>
#include <functional>

namespace quenta::io
{

// (right-hand side, solution), one entry per degree of freedom each.
using LinearSolveFunction = std::function<void(util::Span<double>, util::Span<double>)>;

LinearSolveFunction make_linear_system_solver(const Model& model, const fcm::CRSMatrixBase<1>& matrix);

// Whether a matrix of this many stored entries is factorised with 64-bit indices.
constexpr bool uses_64_bit_indices(std::uint64_t num_nonzeros)
{
    return num_nonzeros > 500'000'000;
}

} // namespace quenta::io
