#pragma once

// Integration rules of the finite cells: Gauss–Legendre rules used as tensor-product rules on the
// reference element [-1, 1]^D, split rules that repeat a Gauss rule in each of n equal sub-intervals
// per axis (the voxel layers of an element), and symmetric rules on the reference triangle.

#include "quenta/fcm/multi_index.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace quenta::fcm
{

struct ProductQuadratureData
{
    // Multiplies every product weight: normally the Jacobian determinant of the reference-to-cell map.
    double det_j = 1.0;
    // One-dimensional points in [-1, 1] and their weights.
    std::vector<double> r;
    std::vector<double> w;
};

// The D-dimensional rule whose points are all combinations of the one-dimensional points, with
// weight det_j·w[k0]·…·w[k(D-1)]; the code that sums over it chooses D.
class ProductQuadrature
{
public:
    explicit ProductQuadrature(ProductQuadratureData data) : data_(std::move(data)) {}

    const std::vector<double>& r() const { return data_.r; }
    const std::vector<double>& w() const { return data_.w; }
    double det_j() const { return data_.det_j; }
    // The number of one-dimensional points.
    std::uint64_t num_points() const { return data_.r.size(); }

private:
    ProductQuadratureData data_;
};

// Part of a product rule: on every axis d the points with indices in ranges[d] of the rule's
// one-dimensional list. Does not own the rule.
template <std::size_t D> struct QuadratureSpan
{
    const ProductQuadrature* quadrature;
    std::array<IndexRange, D> ranges;
};

// A base rule of m points repeated in each of num_breaks equal sub-intervals of [-1, 1]: n·m points,
// the base weights unchanged and the sub-intervals' Jacobian gathered into det_j. Restricting every
// axis to range(i_a) integrates over the sub-cell (i_0, …).
class SplitQuadrature
{
public:
    // Fails for zero breaks.
    SplitQuadrature(std::uint64_t num_breaks, ProductQuadratureData data);
    SplitQuadrature(std::uint64_t num_breaks, ProductQuadrature quadrature);

    std::uint64_t num_breaks() const { return num_breaks_; }
    const ProductQuadrature& quadrature() const { return quadrature_; }
    const std::vector<double>& r() const { return quadrature_.r(); }
    const std::vector<double>& w() const { return quadrature_.w(); }
    double det_j() const { return quadrature_.det_j(); }

    // The length of the composite point list.
    std::uint64_t num_points() const { return quadrature_.num_points(); }
    // Points per sub-interval.
    std::uint64_t break_size() const { return num_points() / num_breaks_; }
    // The half-open index range of the points of sub-interval i.
    std::pair<std::uint64_t, std::uint64_t> range(std::uint64_t i) const
    {
        return {i * break_size(), (i + 1) * break_size()};
    }

    // The points of one sub-cell (sub-interval sub_cell[d] on axis d).
    template <std::size_t D> QuadratureSpan<D> subspan(const std::array<std::uint64_t, D>& sub_cell) const
    {
        QuadratureSpan<D> span{&quadrature_, {}};
        for (std::size_t d = 0; d < D; ++d)
        {
            span.ranges[d] = range(sub_cell[d]);
        }
        return span;
    }

    // Every sub-cell, axis 0 fastest; `flat_index` is the sub-cell's block number.
    template <std::size_t D, typename F> void for_each_subspan(F&& f) const
    {
        for_each_multi_index<D>(num_breaks_, f);
    }

private:
    std::uint64_t num_breaks_;
    ProductQuadrature quadrature_;
};

// A rule on the triangle (0, 0), (1, 0), (0, 1): point (r_[i], s_[i]) with weight w_[i]; the weights
// sum to 1/2.
class TriangleQuadrature
{
public:
    // Fails unless the three lists have one length.
    TriangleQuadrature(std::vector<double> r, std::vector<double> s, std::vector<double> w);

    const std::vector<double>& r() const { return r_; }
    const std::vector<double>& s() const { return s_; }
    const std::vector<double>& w() const { return w_; }
    std::uint64_t num_points() const { return w_.size(); }
    std::uint64_t size() const { return w_.size(); }
    // Point i, unchecked.
    double r(std::uint64_t i) const { return r_[i]; }
    double s(std::uint64_t i) const { return s_[i]; }
    double w(std::uint64_t i) const { return w_[i]; }

private:
    std::vector<double> r_;
    std::vector<double> s_;
    std::vector<double> w_;
};

// Replaces x and weights by the Gauss–Legendre rule of 1 to 4 points on [-1, 1], points rising.
void gauss_legendre_quadrature(std::uint64_t num_points, std::vector<double>& x,
                               std::vector<double>& weights);
ProductQuadrature make_gauss_quadrature(std::uint64_t num_points, double det_j);
// The base rule repeated in num_breaks sub-intervals (at least one) with det_j divided by
// num_breaks^dimension.
SplitQuadrature make_grid_quadrature(std::uint64_t num_breaks, std::uint64_t dimension,
                                     const ProductQuadrature& base);
// A rule exact for polynomials of at least the given total degree (up to 13).
TriangleQuadrature make_triangle_quadrature(std::uint64_t order);

} // namespace quenta::fcm
