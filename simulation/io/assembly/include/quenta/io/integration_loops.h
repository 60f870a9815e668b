#pragma once

// The tensor-product integration loops of the finite cells: points of a product rule, sub-cells
// of a split rule, and the integration of matrix-valued and entry-wise integrands, whole or per
// sub-cell (preintegration). Points and sub-cells run axis 0 fastest; the block of sub-cell
// (i0, i1, i2) is number i0 + b·(i1 + b·i2). Targets are added to, never cleared, and their
// lengths are the caller's care.

#include "quenta/fcm/basis.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/quadrature.h"
#include "quenta/util/matrix.h"
#include "quenta/util/span.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace quenta::fcm
{

// f(index, point, weight) for every point of the ranges: point[d] = points[index.index[d]],
// weight = w[i0]·…·w[i(D−1)]·scale; `flat_index` counts the points of these ranges from 0.
template <std::size_t D, typename F>
void for_each_product_point(const std::vector<double>& points, const std::vector<double>& weights,
                            double scale, const std::array<IndexRange, D>& ranges, F&& f)
{
    for_each_multi_index<D>(ranges,
                            [&](const MultiIndex<D>& index)
                            {
                                std::array<double, D> x;
                                double weight = 1.0;
                                for (std::size_t d = 0; d < D; ++d)
                                {
                                    x[d] = points[index.index[d]];
                                }
                                for (std::size_t d = 0; d < D; ++d)
                                {
                                    weight *= weights[index.index[d]];
                                }
                                weight *= scale;
                                f(index, x, weight);
                            });
}

template <std::size_t D, typename F> void for_each_product_point(const QuadratureSpan<D>& span, F&& f)
{
    const ProductQuadrature& rule = *span.quadrature;
    for_each_product_point<D>(rule.r(), rule.w(), rule.det_j(), span.ranges, f);
}

namespace detail
{

template <typename Entry>
concept AddsWholeMatrix = requires(const Entry& entry, util::MatrixView<double> target,
                                   std::vector<double>& row)
{
    entry.add_to(target, row);
};

} // namespace detail

// target (rows × cols, row-major) += the integral of the evaluator's entries over the span.
template <std::size_t D, typename Evaluator>
void matrixwise_lhs(const QuadratureSpan<D>& span, Evaluator& evaluator, util::Span<double> target)
{
    const std::uint64_t rows = evaluator.num_rows();
    const std::uint64_t cols = evaluator.num_cols();
    util::MatrixView<double> view(target, rows, cols);
    std::vector<double> scratch;
    for_each_product_point(span,
                           [&](const MultiIndex<D>& index, const std::array<double, D>& x, double weight)
                           {
                               const auto result = evaluator.eval_point(index, x, weight);
                               if constexpr (detail::AddsWholeMatrix<decltype(result)>)
                               {
                                   result.add_to(view, scratch);
                               }
                               else
                               {
                                   for (std::uint64_t i = 0; i < rows; ++i)
                                   {
                                       for (std::uint64_t j = 0; j < cols; ++j)
                                       {
                                           view(i, j) += result(i, j);
                                       }
                                   }
                               }
                           });
}

// One rows × cols block per sub-cell of the rule, in block order.
template <typename Evaluator>
std::vector<double> matrixwise_preintegrate_lhs(const SplitQuadrature& rule, Evaluator&& evaluator)
{
    const std::uint64_t block = evaluator.num_rows() * evaluator.num_cols();
    const std::uint64_t b = rule.num_breaks();
    std::vector<double> result(b * b * b * block, 0.0);
    rule.for_each_subspan<3>(
        [&](const MultiIndex<3>& sub_cell)
        {
            matrixwise_lhs<3>(rule.subspan<3>(sub_cell.index), evaluator,
                              util::Span<double>(result.data() + sub_cell.flat_index * block, block));
        });
    return result;
}

// Entry-wise integration over pairs of shape functions of component c (of a): target (N × N,
// N = m1³·a) entry (c·m1³ + test, c·m1³ + trial) += integrand(table, test, trial, point, x, w).
template <typename F>
void dense_lhs(const QuadratureSpan<3>& span, const BasisEval& table, std::uint64_t component,
               std::uint64_t num_components, F& integrand, util::Span<double> target)
{
    const std::uint64_t m1 = table.num_functions();
    const std::uint64_t n = m1 * m1 * m1;
    const std::uint64_t size = n * num_components;
    const std::uint64_t offset = component * n;
    for_each_multi_index<3>(
        m1,
        [&](const MultiIndex<3>& test)
        {
            for_each_multi_index<3>(
                m1,
                [&](const MultiIndex<3>& trial)
                {
                    double& entry = target[(offset + test.flat_index) * size + offset + trial.flat_index];
                    for_each_product_point(
                        span, [&](const MultiIndex<3>& point, const std::array<double, 3>& x, double weight)
                        { entry += integrand(table, test, trial, point, x, weight); });
                });
        });
}

// dense_lhs per sub-cell into the N × N blocks of target.
template <typename F>
void preintegrate_lhs(const SplitQuadrature& rule, const BasisEval& table, std::uint64_t component,
                      std::uint64_t num_components, util::Span<double> target, F& integrand)
{
    const std::uint64_t m1 = table.num_functions();
    const std::uint64_t size = m1 * m1 * m1 * num_components;
    const std::uint64_t block = size * size;
    rule.for_each_subspan<3>(
        [&](const MultiIndex<3>& sub_cell)
        {
            dense_lhs(rule.subspan<3>(sub_cell.index), table, component, num_components, integrand,
                      util::Span<double>(target.begin() + sub_cell.flat_index * block, block));
        });
}

template <typename F>
std::vector<double> preintegrate_lhs(const SplitQuadrature& rule, const BasisEval& table,
                                     std::uint64_t component, std::uint64_t num_components, F&& integrand)
{
    const std::uint64_t m1 = table.num_functions();
    const std::uint64_t size = m1 * m1 * m1 * num_components;
    const std::uint64_t b = rule.num_breaks();
    std::vector<double> result(b * b * b * size * size, 0.0);
    preintegrate_lhs(rule, table, component, num_components, util::Span<double>(result), integrand);
    return result;
}

// One row per sub-cell (b^D), one column per shape function and component (m1^D·a), zeros.
template <std::size_t D>
util::Matrix allocate_preintegrated_rhs(const SplitQuadrature& rule, const BasisEval& table,
                                        std::uint64_t num_components)
{
    std::uint64_t rows = 1;
    std::uint64_t cols = num_components;
    for (std::size_t d = 0; d < D; ++d)
    {
        rows *= rule.num_breaks();
        cols *= table.num_functions();
    }
    return util::Matrix(rows, cols);
}

} // namespace quenta::fcm
