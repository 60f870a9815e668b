/*
 * Evaluates one-dimensional basis functions with their derivatives and combines them into
 * tensor-product functions at a point. The 1D functions supplied here are integrated Legendre
 * polynomials built by recurrence, while the general evaluators take the basis as an argument. The
 * tensor sweep starts from a table of ones and multiplies in one axis after another, in place;
 * chain_rule then scales the derivatives per axis. BasisEvaluator runs both steps with scratch it
 * keeps between calls.
 */
#include "quenta/fcm/basis.h"

#include "quenta/util/array_math.h"
#include "quenta/util/logging.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quenta::fcm
{
namespace
{

// 1/√(4k + 2): the factor of the bubble built from L_(k+1) and L_(k-1). Tabled for the degrees in
// use, computed beyond.
double normalisation(std::uint64_t k)
{
    // A function-local static: its one-time construction is safe when threads race to the first call.
    static const std::array<double, 32> table = []
    {
        std::array<double, 32> factors;
        for (std::size_t i = 0; i < factors.size(); ++i)
        {
            // Slot 1 holds 1/√6 ≈ 0.408, which integrated_legendre uses for n = 2, as it asks for
            // k = n - 1.
            factors[i] = 1.0 / std::sqrt(4.0 * static_cast<double>(i) + 2.0);
        }
        return factors;
    }();
    return k < table.size() ? table[k] : 1.0 / std::sqrt(4.0 * static_cast<double>(k) + 2.0);
}

// The tensor sweep of eval_tensor_basis with caller-owned scratch of p + 1 entries each.
template <std::size_t D>
void sweep_tensor_basis(std::uint64_t degree, const std::array<double, D>& r, const BasisFunction& basis,
                        TensorBasisEval& target, util::Span<double> values, util::Span<double> derivatives)
{
    // Ones make entry 0 of every row the empty product, which the first axis then multiplies into.
    std::fill(target.begin(), target.end(), 1.0);
    std::fill(values.begin(), values.end(), 0.0);
    std::fill(derivatives.begin(), derivatives.end(), 0.0);
    std::array<double*, D + 1> rows;
    rows[0] = target.N(0).data();
    for (std::size_t b = 0; b < D; ++b)
    {
        rows[b + 1] = target.dN_d(b, 0).data();
    }
    std::uint64_t c = 1; // tensor functions over the axes before a
    for (std::size_t a = 0; a < D; ++a)
    {
        basis(degree, r[a], {values, derivatives});
        // Entry c·j + k takes the product over the earlier axes from entry k. Going down in j writes
        // entries k < c last, after every larger j has read them, so no copy of the table is needed.
        for (std::uint64_t j = degree + 1; j-- > 0;)
        {
            for (std::uint64_t k = 0; k < c; ++k)
            {
                // With degree 1 and D = 2, the first axis (c = 1) fills entries 1 and 0. The
                // second (c = 2) writes 2 and 3 from them, then overwrites 0 and 1. Axis 0
                // therefore varies fastest: entry = j0 + 2·j1.
                rows[0][c * j + k] = rows[0][k] * values[j];
                for (std::size_t b = 0; b < D; ++b)
                {
                    rows[b + 1][c * j + k] = rows[b + 1][k] * (b == a ? derivatives[j] : values[j]);
                }
            }
        }
        c *= degree + 1;
    }
}

} // namespace

template <std::size_t Derivative>
void integrated_legendre(std::uint64_t degree, double x,
                         std::array<util::Span<double>, Derivative + 1> targets)
{
    // At degree 0 the two end functions below would share slot 0.
    if (degree == 0)
    {
        util::assertion_failed("degree > 0", "integrated_legendre needs a degree of at least 1");
    }
    util::Span<double> values = targets[0];
    // The linear end functions: slot 0 falls from 1 at x = -1 to 0 at x = 1, slot degree rises the
    // other way, and they sum to 1.
    values[0] = (1.0 - x) * 0.5;
    values[degree] = (x + 1.0) * 0.5;
    if constexpr (Derivative == 1)
    {
        targets[1][0] = -0.5;
        targets[1][degree] = 0.5;
    }
    double l_2 = 1.0, l_1 = x;     // L_(n-2), L_(n-1)
    double dl_2 = 0.0, dl_1 = 1.0; // their derivatives
    for (std::uint64_t n = 2; n <= degree; ++n)
    {
        // With g = (n - 1)/n the next line is the Legendre recurrence n·L_n = (2n - 1)·x·L_(n-1) -
        // (n - 1)·L_(n-2), divided by n. For n = 2, g is 0.5 and l is 1.5x² - 0.5.
        const double g = 1.0 - 1.0 / static_cast<double>(n);
        const double l = (g + 1.0) * x * l_1 - g * l_2;
        const double factor = normalisation(n - 1);
        // L_n and L_(n-2) agree at x = ±1, so these inner functions vanish at both ends. At x = 0,
        // slot 1 gets (-0.5 - 1)·0.408 ≈ -0.612.
        values[n - 1] = (l - l_2) * factor;
        if constexpr (Derivative == 1)
        {
            // The differentiated recurrence, which stays accurate where (2n - 1)·L_(n-1) would not.
            const double dl = (g + 1.0) * (x * dl_1 + l_1) - g * dl_2;
            targets[1][n - 1] = (dl - dl_2) * factor;
            dl_2 = dl_1;
            dl_1 = dl;
        }
        // Shifted last, because the derivative step above still needs L_(n-1) in l_1.
        l_2 = l_1;
        l_1 = l;
    }
}

template void integrated_legendre<0>(std::uint64_t, double, std::array<util::Span<double>, 1>);
template void integrated_legendre<1>(std::uint64_t, double, std::array<util::Span<double>, 2>);

BasisEval::BasisEval(std::uint64_t num_functions, std::uint64_t num_derivatives, std::uint64_t num_points)
    : num_functions_(num_functions), num_derivatives_(num_derivatives), num_points_(num_points),
      data_(num_functions * (num_derivatives + 1) * num_points, 0.0)
{
}

BasisEval eval_basis_1d(std::uint64_t degree, const std::vector<double>& coordinates,
                        const BasisFunction& basis)
{
    BasisEval target(degree + 1, 1, coordinates.size());
    eval_basis_1d(degree, coordinates, basis, target);
    return target;
}

void eval_basis_1d(std::uint64_t degree, const std::vector<double>& coordinates, const BasisFunction& basis,
                   BasisEval& target)
{
    // Tested before the loop, so that an empty basis is refused even when there are no
    // coordinates.
    if (!basis)
    {
        throw std::bad_function_call();
    }
    for (std::uint64_t i = 0; i < coordinates.size(); ++i)
    {
        basis(degree, coordinates[i], {target.get(0, i), target.get(1, i)});
    }
}

BasisEval eval_integrated_legendre_1d(std::uint64_t degree, const std::vector<double>& coordinates)
{
    return eval_basis_1d(degree, coordinates, integrated_legendre<1>);
}

template <std::size_t D>
void eval_tensor_basis(std::uint64_t degree, const std::array<double, D>& r, const BasisFunction& basis,
                       TensorBasisEval& target)
{
    std::vector<double> values(degree + 1), derivatives(degree + 1);
    sweep_tensor_basis<D>(degree, r, basis, target, values, derivatives);
}

// Takes one factor per axis, so it fits maps that scale each axis by itself. It works in place: a
// second call on the same table would scale the derivatives twice.
template <std::size_t D> void chain_rule(TensorBasisEval& target, const std::array<double, D>& scale)
{
    for (std::size_t a = 0; a < D; ++a)
    {
        for (double& entry : target.dN_d(a, 0))
        {
            entry *= scale[a];
        }
    }
}

BasisEvaluator::BasisEvaluator(std::uint64_t degree, BasisFunction basis, TensorBasisEval eval)
    : degree_(degree), basis_(std::move(basis)), eval_(std::move(eval)), values_(degree + 1),
      derivatives_(degree + 1)
{
}

// The sweep refills eval_ from ones, so the scaling of an earlier point does not build up. The
// returned reference is to eval_ itself: copy what must outlast the next call.
template <std::size_t D>
const TensorBasisEval& BasisEvaluator::tensor_eval(const std::array<double, D>& r,
                                                   const std::array<double, D>& inverse_jacobian)
{
    if (!basis_)
    {
        throw std::bad_function_call();
    }
    sweep_tensor_basis<D>(degree_, r, basis_, eval_, values_, derivatives_);
    chain_rule<D>(eval_, inverse_jacobian);
    return eval_;
}

BasisEvaluator basis_evaluator(std::uint64_t degree, std::uint64_t dimension, BasisFunction basis,
                               std::uint64_t num_derivatives, std::uint64_t num_points)
{
    // One function for each choice of a 1D function per axis: degree 2 in 3 dimensions gives 3³ =
    // 27. The dimension must match the D later used with tensor_eval.
    return BasisEvaluator(degree, std::move(basis),
                          TensorBasisEval(util::int_pow(degree + 1, dimension), num_derivatives, num_points));
}

BasisEvaluator point_basis_evaluator(std::uint64_t degree, std::uint64_t dimension, BasisFunction basis)
{
    return basis_evaluator(degree, dimension, std::move(basis), dimension, 1);
}

#define QUENTA_INSTANTIATE_TENSOR_BASIS(D)                                                                   \
    template void eval_tensor_basis<D>(std::uint64_t, const std::array<double, D>&, const BasisFunction&,    \
                                       TensorBasisEval&);                                                    \
    template void chain_rule<D>(TensorBasisEval&, const std::array<double, D>&);                             \
    template const TensorBasisEval& BasisEvaluator::tensor_eval<D>(const std::array<double, D>&,             \
                                                                   const std::array<double, D>&);
QUENTA_INSTANTIATE_TENSOR_BASIS(2)
QUENTA_INSTANTIATE_TENSOR_BASIS(3)
#undef QUENTA_INSTANTIATE_TENSOR_BASIS

} // namespace quenta::fcm
