#pragma once

// The shape functions of the finite cells: one-dimensional integrated Legendre polynomials of degree
// p on [-1, 1] and their tensor products on the reference element [-1, 1]^D.
//
// Along an axis the p + 1 functions are ordered lower vertex (1 - x)/2, bubbles by rising degree,
// upper vertex (1 + x)/2, which is the order of an element's nodes along that axis. The tensor
// function of the 1D indices (i0, i1, i2) has index i0 + (p + 1)·i1 + (p + 1)²·i2, the element's local
// node index.

#include "quenta/util/span.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quenta::fcm
{

// Writes the p + 1 values at x into the first span and the p + 1 first derivatives into the second.
using BasisFunction = std::function<void(std::uint64_t, double, std::array<util::Span<double>, 2>)>;

// Integrated Legendre functions of degree p (at least 1) at x: with Derivative = 1 the values and
// first derivatives, with Derivative = 0 the values only. The spans must hold p + 1 entries each;
// their lengths are not checked and nothing past them is written.
template <std::size_t Derivative>
void integrated_legendre(std::uint64_t degree, double x,
                         std::array<util::Span<double>, Derivative + 1> targets);

extern template void integrated_legendre<0>(std::uint64_t, double, std::array<util::Span<double>, 1>);
extern template void integrated_legendre<1>(std::uint64_t, double, std::array<util::Span<double>, 2>);

// Function values and derivatives at points. Row d (0: values, d >= 1: derivative row d) of point i
// is the run of num_functions entries starting at (d·num_points + i)·num_functions: all points of
// the value row first, then all points of derivative row 1, and so on.
class BasisEval
{
public:
    // A zero-filled table.
    BasisEval(std::uint64_t num_functions, std::uint64_t num_derivatives, std::uint64_t num_points);

    util::Span<double> get(std::uint64_t d, std::uint64_t i)
    {
        return {data_.data() + get_index(d, i), num_functions_};
    }
    util::Span<double const> get(std::uint64_t d, std::uint64_t i) const
    {
        return {data_.data() + get_index(d, i), num_functions_};
    }

    util::Span<double> N(std::uint64_t i) { return get(0, i); }
    util::Span<double const> N(std::uint64_t i) const { return get(0, i); }
    util::Span<double> dN(std::uint64_t i) { return get(1, i); }
    util::Span<double const> dN(std::uint64_t i) const { return get(1, i); }
    // The derivative row of coordinate a.
    util::Span<double> dN_d(std::uint64_t a, std::uint64_t i) { return get(a + 1, i); }
    util::Span<double const> dN_d(std::uint64_t a, std::uint64_t i) const { return get(a + 1, i); }

    std::uint64_t get_index(std::uint64_t d, std::uint64_t i) const
    {
        return (i + d * num_points_) * num_functions_;
    }

    std::uint64_t num_functions() const { return num_functions_; }
    std::uint64_t num_derivatives() const { return num_derivatives_; }
    std::uint64_t num_points() const { return num_points_; }

    double* begin() { return data_.data(); }
    double* end() { return data_.data() + data_.size(); }
    const double* begin() const { return data_.data(); }
    const double* end() const { return data_.data() + data_.size(); }

private:
    std::uint64_t num_functions_;
    std::uint64_t num_derivatives_;
    std::uint64_t num_points_;
    std::vector<double> data_;
};

// The same layout for tensor-product functions.
class TensorBasisEval
{
public:
    TensorBasisEval(std::uint64_t num_functions, std::uint64_t num_derivatives, std::uint64_t num_points)
        : eval_(num_functions, num_derivatives, num_points)
    {
    }

    util::Span<double> N(std::uint64_t i) { return eval_.N(i); }
    util::Span<double const> N(std::uint64_t i) const { return eval_.N(i); }
    util::Span<double> dN_d(std::uint64_t a, std::uint64_t i) { return eval_.dN_d(a, i); }
    util::Span<double const> dN_d(std::uint64_t a, std::uint64_t i) const { return eval_.dN_d(a, i); }

    std::uint64_t num_functions() const { return eval_.num_functions(); }
    std::uint64_t num_derivatives() const { return eval_.num_derivatives(); }
    std::uint64_t num_points() const { return eval_.num_points(); }

    double* begin() { return eval_.begin(); }
    double* end() { return eval_.end(); }
    const double* begin() const { return eval_.begin(); }
    const double* end() const { return eval_.end(); }

private:
    BasisEval eval_;
};

// The callback at every coordinate in list order, into a new table of p + 1 functions, one derivative
// row and one point per coordinate.
BasisEval eval_basis_1d(std::uint64_t degree, const std::vector<double>& coordinates,
                        const BasisFunction& basis);
// The same into a table of p + 1 functions with at least one derivative row and as many points as
// coordinates (not checked).
void eval_basis_1d(std::uint64_t degree, const std::vector<double>& coordinates, const BasisFunction& basis,
                   BasisEval& target);
BasisEval eval_integrated_legendre_1d(std::uint64_t degree, const std::vector<double>& coordinates);

// Values and the D partial derivatives of the (p + 1)^D tensor functions at the reference point r,
// into point 0 of the target, which needs (p + 1)^D functions and at least D derivative rows. Every
// other entry of the target is set to 1.
template <std::size_t D>
void eval_tensor_basis(std::uint64_t degree, const std::array<double, D>& r, const BasisFunction& basis,
                       TensorBasisEval& target);

// Multiplies the derivative row of coordinate a at point 0 by scale[a].
template <std::size_t D> void chain_rule(TensorBasisEval& target, const std::array<double, D>& scale);

// Evaluates the tensor basis at one point after another into a table of its own. Not for use by two
// threads at once: element loops give every thread its own copy.
class BasisEvaluator
{
public:
    BasisEvaluator(std::uint64_t degree, BasisFunction basis, TensorBasisEval eval);

    // The basis at the reference point r with its derivatives in physical coordinates: inverse_jacobian
    // holds the reciprocal of the reference-to-cell Jacobian diagonal (2/h for cells of size h). The
    // reference stays valid until the next evaluation.
    template <std::size_t D>
    const TensorBasisEval& tensor_eval(const std::array<double, D>& r,
                                       const std::array<double, D>& inverse_jacobian);

    std::uint64_t degree() const { return degree_; }
    const TensorBasisEval& eval() const { return eval_; }

private:
    std::uint64_t degree_;
    BasisFunction basis_;
    TensorBasisEval eval_;
    // Scratch of the 1D values and derivatives, kept so that an evaluation allocates nothing.
    std::vector<double> values_;
    std::vector<double> derivatives_;
};

BasisEvaluator basis_evaluator(std::uint64_t degree, std::uint64_t dimension, BasisFunction basis,
                               std::uint64_t num_derivatives, std::uint64_t num_points);
// The single-point evaluator with one derivative row per dimension.
BasisEvaluator point_basis_evaluator(std::uint64_t degree, std::uint64_t dimension, BasisFunction basis);

} // namespace quenta::fcm
