/*
 * Checks the quadrature loops that the element kernels are built from, on tensor rules split into
 * sub-cells. The first test fixes the visiting order of sub-cells and points and the split of the
 * volume among them. The later ones run the matrix loops over such sub-cells with integrands whose
 * integrals are known by hand, so a wrong stride, a lost weight or a target that is overwritten
 * instead of added to shows up as a wrong entry.
 */
#include "kernel_fixtures.h"

#include "quenta/io/integration_loops.h"
#include "quenta/io/preintegration.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace quenta;

TEST(IntegrationLoops, SubCellsAndPointsVisitAxisZeroFirst)
{
    const auto rule = fcm::make_grid_quadrature(2, 3, fcm::make_gauss_quadrature(2, 8.0));
    std::vector<std::array<std::uint64_t, 3>> cells;
    rule.for_each_subspan<3>(
        [&](const fcm::MultiIndex<3>& cell)
        {
            // Axis 0 runs fastest, so the flat number is i + 2j + 4k: cell (0, 0, 1) is the fifth
            // one visited, at position 4.
            EXPECT_EQ(cell.flat_index, cells.size());
            cells.push_back(cell.index);
        });
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_EQ(cells[1], (std::array<std::uint64_t, 3>{1, 0, 0}));
    EXPECT_EQ(cells[2], (std::array<std::uint64_t, 3>{0, 1, 0}));
    EXPECT_EQ(cells[4], (std::array<std::uint64_t, 3>{0, 0, 1}));

    // Within sub-cell (1, 0, 1) the flat numbers restart at 0 and the indices address the whole
    // point list; the weights hold the sub-cell's share of the volume.
    const auto span = rule.subspan<3>({1, 0, 1});
    std::vector<std::uint64_t> flats;
    double volume = 0.0;
    fcm::for_each_product_point(
        span,
        [&](const fcm::MultiIndex<3>& point, const std::array<double, 3>& x, double weight)
        {
            flats.push_back(point.flat_index);
            // Each sub-cell holds two points per axis, so sub-cell 1 owns points 2 and 3 of an
            // axis and sub-cell 0 owns points 0 and 1.
            EXPECT_GE(point.index[0], 2u);
            EXPECT_LT(point.index[1], 2u);
            EXPECT_GE(point.index[2], 2u);
            EXPECT_GT(x[0], 0.0);
            EXPECT_LT(x[1], 0.0);
            volume += weight;
        });
    EXPECT_EQ(flats, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_NEAR(volume, 8.0, 1e-14); // det_j 8 over the reference cube, one eighth per sub-cell

    // The range {3, 3} on axis 1 is empty, so the product has no points although the other two
    // axes offer two each.
    int calls = 0;
    fcm::for_each_product_point<3>(rule.r(), rule.w(), 1.0, {fcm::IndexRange{0, 2}, {3, 3}, {0, 2}},
                                   [&](auto, auto, double) { ++calls; });
    EXPECT_EQ(calls, 0);
}

// Entry (i, j) = w·(i + 10·j) at every point.
struct CountingEvaluator
{
    std::uint64_t num_rows() const { return 2; }
    std::uint64_t num_cols() const { return 3; }
    auto eval_point(fcm::MultiIndex<3>, std::array<double, 3>, double weight)
    {
        // The weight is captured by value because the returned callable is used after eval_point
        // has returned.
        return [weight](std::uint64_t i, std::uint64_t j) { return weight * double(i + 10 * j); };
    }
};

TEST(IntegrationLoops, MatrixwiseLoopsAddAndBlock)
{
    const auto rule = fcm::make_grid_quadrature(2, 3, fcm::make_gauss_quadrature(2, 8.0));
    CountingEvaluator evaluator;
    std::vector<double> target(6, 1.0);
    fcm::matrixwise_lhs<3>(rule.subspan<3>({0, 0, 0}), evaluator, target);
    for (std::uint64_t i = 0; i < 2; ++i)
    {
        for (std::uint64_t j = 0; j < 3; ++j)
        {
            EXPECT_NEAR(target[i * 3 + j], 1.0 + 8.0 * double(i + 10 * j), 1e-13); // volume 8, added to 1
        }
    }
    const auto blocks = fcm::matrixwise_preintegrate_lhs(rule, evaluator);
    ASSERT_EQ(blocks.size(), 8u * 6u);
    for (std::uint64_t s = 0; s < 8; ++s)
    {
        // Entry 5 of a row-major 2 x 3 block is (1, 2), whose integrand is 1 + 10 · 2 = 21.
        EXPECT_NEAR(blocks[s * 6 + 5], 8.0 * 21.0, 1e-13);
    }
    // One row per sub-cell; the columns are 3³ · 2 = 54 in three dimensions and 3 · 2 = 6 in one.
    EXPECT_EQ(fcm::allocate_preintegrated_rhs<3>(rule, fcm::BasisEval(3, 1, 4), 2).num_rows(), 8u);
    EXPECT_EQ(fcm::allocate_preintegrated_rhs<3>(rule, fcm::BasisEval(3, 1, 4), 2).num_cols(), 54u);
    EXPECT_EQ(fcm::allocate_preintegrated_rhs<1>(rule, fcm::BasisEval(3, 1, 4), 2).num_cols(), 6u);
}

TEST(IntegrationLoops, DenseLhsStaysInItsComponentBlock)
{
    const auto rule = fcm::make_grid_quadrature(1, 3, fcm::make_gauss_quadrature(2, 1.0));
    const auto table = fcm::eval_basis_1d(1, rule.r(), kernel_test::legendre_basis());
    auto integrand = fcm::make_mass_integrand<3>([](const std::array<double, 3>&) { return 1.0; });
    const std::uint64_t n = 8;
    const std::uint64_t size = 3 * n;
    std::vector<double> target(size * size, 0.0);
    fcm::dense_lhs(rule.subspan<3>({0, 0, 0}), table, 2, 3, integrand, target);
    double sum = 0.0;
    for (std::uint64_t r = 0; r < size; ++r)
    {
        for (std::uint64_t c = 0; c < size; ++c)
        {
            // Component 2 of 3 with 8 functions owns rows and columns 16 to 23; everything before
            // them must stay exactly zero.
            if (r < 2 * n || c < 2 * n)
            {
                ASSERT_EQ(target[r * size + c], 0.0);
            }
            sum += target[r * size + c];
        }
    }
    // At p = 1 the functions add up to 1 at every point, so the sum of all mass entries is the
    // volume of the reference cube, 2³ = 8.
    EXPECT_NEAR(sum, 8.0, 1e-14);
    // The corner functions' mass: ∫(1−x)²/4 = 2/3 per axis.
    EXPECT_NEAR(target[(2 * n) * size + 2 * n], 8.0 / 27.0, 1e-14);
}

} // namespace
