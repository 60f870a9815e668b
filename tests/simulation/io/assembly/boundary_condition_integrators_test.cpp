/*
 * Checks the pairs of cell integrators that io::make_boundary_condition_integrator builds, the
 * first for the element matrix and the second for the right-hand side, on a mesh of two cells
 * whose voxels are switched inside or outside by a predicate. Each test builds a pair, applies it
 * to one cell through run, and compares the zero-initialised target with a reference: a separate
 * Gauss integral, summed preintegrated mass blocks, a closed form or exact zeros. The helpers
 * share one degree and one geometry, so the voxel counts of model, mesh and region have to be
 * changed together.
 */
#include "kernel_fixtures.h"

#include "quenta/io/boundary_condition_integrators.h"
#include "quenta/io/preintegration.h"
#include "quenta/muparser/parse_to_function.h"
#include "quenta/util/voxel_domain.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

using namespace quenta;

// The vertex test decodes indices with a literal 3 and 9, which holds only for p = 2.
constexpr std::uint64_t p = 2;
// Functions per cell and component: 27 here, so a one-component element matrix has 27 · 27 = 729
// entries.
constexpr std::uint64_t n = (p + 1) * (p + 1) * (p + 1);

io::Model model()
{
    io::Model m;
    m.discretization.p = p;
    // Voxels per cell and axis. With the 2 x 1 x 1 cells of mesh() this gives the 4 x 2 x 2 voxels
    // of region().
    m.discretization.n_voxels = {2, 2, 2};
    return m;
}

// Two cells of size (1, 0.5, 2) side by side along x; voxels of half a cell.
fcm::SparseGridMesh<3> mesh()
{
    return fcm::SparseGridMesh<3>(fcm::GridGeometry<3>({0, 0, 0}, {2, 0.5, 2}, {2, 1, 1}),
                                  std::vector<std::uint64_t>{0, 1});
}

// The predicate takes grid-wide voxel indices, not indices within a cell: i = 0, 1 lie in cell 0
// and i = 2, 3 in cell 1.
std::unique_ptr<util::VoxelDomainData<3, bool>> region(std::function<bool(int, int, int)> inside)
{
    return util::make_voxel_domain({0, 0, 0}, {2, 0.5, 2}, {4, 2, 2}, std::move(inside));
}

// ∫ N_a over the cell's part with reference z in [z0, z1], by a 4-point Gauss rule per axis.
std::vector<double> direct_integral(double z0, double z1)
{
    const auto grid = mesh().grid();
    std::vector<double> x;
    std::vector<double> w;
    fcm::gauss_legendre_quadrature(4, x, w);
    auto evaluator = fcm::point_basis_evaluator(p, 3, kernel_test::legendre_basis());
    std::vector<double> result(n, 0.0);
    // Scale of the map from [-1, 1] to [z0, z1], which also multiplies the weight. For [-1, 0] it
    // is 0.5, so a Gauss point at 0 lands on z = -0.5.
    const double half = 0.5 * (z1 - z0);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t k = 0; k < 4; ++k)
            {
                const std::array<double, 3> r{x[i], x[j], z0 + half * (x[k] + 1.0)};
                const auto& basis = evaluator.tensor_eval<3>(r, {1.0, 1.0, 1.0});
                for (std::uint64_t a = 0; a < n; ++a)
                {
                    // det_j takes the reference cell of volume 8 to the real one of volume 1 · 0.5
                    // · 2 = 1, so it is 0.125.
                    result[a] += w[i] * w[j] * w[k] * half * grid.det_j() * basis.N(0)[a];
                }
            }
    return result;
}

// The target starts at zero, so entries an integrator leaves alone read exactly 0.0, which the
// exact comparisons rely on. The caller picks the size: n per component for a vector, its square
// for a matrix.
std::vector<double> run(const fcm::CellIntegrator& integrator, const util::VoxelDomain<3>& domain,
                        std::uint64_t cell, std::uint64_t size)
{
    std::vector<double> target(size, 0.0);
    integrator(domain, mesh(), cell, target);
    return target;
}

// A Neumann value only loads the right-hand side, with value · ∫ N_a over the inside voxels; its
// matrix integrator must leave the target untouched.
TEST(BoundaryConditionIntegrators, NeumannConstantOverFullAndHalfCells)
{
    const auto all = region([](int, int, int) { return true; });
    // k == 0 is the lower voxel layer, z in [0, 1], which is reference z in [-1, 0] as passed to
    // direct_integral.
    const auto lower = region([](int, int, int k) { return k == 0; });
    const auto [matrix, rhs] = io::make_boundary_condition_integrator<3>(
        model(), io::StandardBoundaryCondition{io::NeumannValue{3.0}}, 0, 1, mesh(),
        kernel_test::legendre_basis());
    const auto full = direct_integral(-1.0, 1.0);
    const auto half = direct_integral(-1.0, 0.0);
    for (std::uint64_t cell : {0u, 1u})
    {
        const auto whole = run(rhs, *all, cell, n);
        const auto lower_half = run(rhs, *lower, cell, n);
        for (std::uint64_t a = 0; a < n; ++a)
        {
            EXPECT_NEAR(whole[a], 3.0 * full[a], 1e-14) << a;
            EXPECT_NEAR(lower_half[a], 3.0 * half[a], 1e-14) << a;
        }
        const auto nothing = run(matrix, *all, cell, n * n);
        EXPECT_EQ(nothing, std::vector<double>(n * n, 0.0));
    }
    // A cell without inside voxels gets nothing.
    const auto right_only = region([](int i, int, int) { return i >= 2; });
    EXPECT_EQ(run(rhs, *right_only, 0, n), std::vector<double>(n, 0.0));
}

// The matrix must be P · ∫ N_a N_b and the vector P · value · ∫ N_a, both over the inside voxels
// only. The Neumann load with value 1 supplies ∫ N_a.
TEST(BoundaryConditionIntegrators, WeakDirichletIsPenaltyTimesMassAndValue)
{
    // In cell 0 this keeps six of the eight voxels, a shape that is not symmetric in x or z, so
    // swapped voxel indices would show.
    const auto lower = region([](int i, int, int k) { return k == 0 || i == 1; });
    const double P = 10.0;
    const auto neumann = io::make_boundary_condition_integrator<3>(model(), io::NeumannValue{1.0}, 0, 1,
                                                                   mesh(), kernel_test::legendre_basis());
    const auto constant = io::make_boundary_condition_integrator<3>(model(), io::WeakDirichlet{P, 2.0}, 0, 1,
                                                                    mesh(), kernel_test::legendre_basis());
    const auto formula = io::make_boundary_condition_integrator<3>(
        model(), io::WeakDirichlet{P, muparser::parse_to_function("1", {"x", "y", "z"})}, 0, 1, mesh(),
        kernel_test::legendre_basis());
    const auto unit = io::make_boundary_condition_integrator<3>(model(), io::WeakDirichlet{P, 1.0}, 0, 1,
                                                                mesh(), kernel_test::legendre_basis());
    // The mass of the inside voxels of cell 0 from the preintegrated blocks.
    const auto rule = io::make_quadrature(model(), mesh().grid().det_j());
    const auto table = fcm::eval_basis_1d(p, rule.r(), kernel_test::legendre_basis());
    const auto mass = io::preintegrate_mass<3>(rule, table, 0, 1, 1.0);
    std::vector<double> expected_matrix(n * n, 0.0);
    // Voxel blocks of n · n entries follow each other with x running fastest. s = 4 and s = 6 have
    // sx = 0 and sz = 1 and are the two left out; s = 5 has sx = 1 and counts.
    for (std::uint64_t s = 0; s < 8; ++s)
    {
        const std::uint64_t sx = s % 2;
        const std::uint64_t sz = s / 4;
        if (sz == 0 || sx == 1) // voxel i = sx of cell 0
        {
            for (std::uint64_t e = 0; e < n * n; ++e)
            {
                expected_matrix[e] += P * mass[s * n * n + e];
            }
        }
    }
    const auto K = run(constant.first, *lower, 0, n * n);
    for (std::uint64_t e = 0; e < n * n; ++e)
    {
        EXPECT_NEAR(K[e], expected_matrix[e], 1e-13);
    }
    const auto f1 = run(neumann.second, *lower, 0, n);
    const auto f2 = run(constant.second, *lower, 0, n);
    const auto from_formula = run(formula.second, *lower, 0, n);
    const auto from_unit = run(unit.second, *lower, 0, n);
    for (std::uint64_t a = 0; a < n; ++a)
    {
        // With P = 10 and value 2 the load is 20 times the unit Neumann load.
        EXPECT_NEAR(f2[a], P * 2.0 * f1[a], 1e-13) << a;
        // A formula that is constantly 1 must agree with the plain constant 1.
        EXPECT_NEAR(from_formula[a], from_unit[a], 1e-13) << a;
    }
}

// Cell 1 is used because its global x differs from its local one: coordinates counted from the
// cell's own corner would average 0.5, and reference coordinates 0, instead of 1.5.
TEST(BoundaryConditionIntegrators, FormulasSeeGlobalPoints)
{
    // f = x over cell 1 (x from 1 to 2): ∫ x N_a against a direct integral of (1.5 + r_x/2)·N_a.
    const auto all = region([](int, int, int) { return true; });
    const auto integrators = io::make_boundary_condition_integrator<3>(
        model(), io::WeakDirichlet{1.0, muparser::parse_to_function("x", {"x", "y", "z"})}, 0, 1, mesh(),
        kernel_test::legendre_basis());
    const auto rhs = run(integrators.second, *all, 1, n);
    // Σ_a over the vertex functions of ∫ x N_a is ∫ x = 1.5 · volume (they sum to 1).
    double vertex_sum = 0.0;
    // a = i + 3j + 9k, and index 1 on an axis is the function that is not a vertex function. a =
    // 20 gives (2, 0, 2) and is summed; a = 14 gives (2, 1, 1) and is skipped. Eight of the 27
    // remain.
    for (std::uint64_t a = 0; a < n; ++a)
    {
        const std::uint64_t i = a % 3;
        const std::uint64_t j = (a / 3) % 3;
        const std::uint64_t k = a / 9;
        if (i != 1 && j != 1 && k != 1)
        {
            vertex_sum += rhs[a];
        }
    }
    EXPECT_NEAR(vertex_sum, 1.5 * 1.0, 1e-13);
}

// Component 2 of 3 owns the last n rows and columns, 54 to 80 of 81; everything outside that block
// must stay exactly zero.
TEST(BoundaryConditionIntegrators, ComponentConfinementAndRefusedFormulas)
{
    const auto all = region([](int, int, int) { return true; });
    const auto integrators = io::make_boundary_condition_integrator<3>(
        model(), io::WeakDirichlet{5.0, 1.0}, 2, 3, mesh(), kernel_test::legendre_basis());
    const auto K = run(integrators.first, *all, 0, 9 * n * n);
    const auto f = run(integrators.second, *all, 0, 3 * n);
    for (std::uint64_t r = 0; r < 3 * n; ++r)
    {
        if (r < 2 * n)
        {
            ASSERT_EQ(f[r], 0.0);
        }
        else
        {
            // At p = 2 each function has a non-zero integral over the full cell, so each loaded
            // row must be non-zero.
            ASSERT_GT(std::abs(f[r]), 0.0);
        }
        for (std::uint64_t c = 0; c < 3 * n; ++c)
        {
            if (r < 2 * n || c < 2 * n)
            {
                ASSERT_EQ(K[r * 3 * n + c], 0.0);
            }
        }
    }
    // A formula is accepted for a weak Dirichlet value but refused for a Neumann value, and
    // already when the integrator is made, before any cell is visited.
    try
    {
        io::make_boundary_condition_integrator<3>(
            model(), io::NeumannValue{muparser::parse_to_function("x", {"x", "y", "z"})}, 0, 1, mesh(),
            kernel_test::legendre_basis());
        ADD_FAILURE() << "no failure";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Boundary condition is implemented only for constant values");
    }
}

} // namespace
