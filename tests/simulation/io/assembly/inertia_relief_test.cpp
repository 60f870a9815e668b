#include "../../util/log_capture.h"
#include "quenta/io/inertia_relief.h"
#include "weak_terms_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace weak_test;

// A free bar of 4 x 1 x 1 cells under inertia relief (p = 1), assembled and factorised.
struct FreeBar
{
    explicit FreeBar(double rho = 7.8, bool relief = true)
        : a({4, 1, 1}, 1, io::AnalysisType::LINEAR_ELASTIC, 1, {[](const Ijk&) { return true; }},
            {elastic(1000.0, 0.3, rho)})
    {
        if (relief)
            a.model.inertia_relief = io::InertiaRelief{};
    }

    void set_up()
    {
        a.set_up();
        solve = io::make_linear_system_solver(a.model, a.system->matrix);
    }

    void relieve()
    {
        io::assemble_inertia_relief<3>(a.model, *a.voxelizations, *a.assembly, *a.map,
                                       kernel_test::legendre_basis(), solve, a.fixed, io::to_view(*a.system));
    }

    // The id of component c at the node at x.
    std::uint64_t id_at(const std::array<double, 3>& x, std::uint64_t c) const
    {
        const auto positions = a.node_positions();
        for (std::uint64_t id : a.field_ids(c))
            if (positions[id] == x)
                return id;
        throw std::runtime_error("no node there");
    }

    // Resultant force and moment about the origin of the right-hand side (p = 1: nodal forces).
    std::array<double, 6> resultant() const
    {
        const auto x = a.node_positions();
        std::array<double, 6> r{};
        for (std::uint64_t c = 0; c < 3; ++c)
            for (std::uint64_t id : a.field_ids(c))
            {
                const double f = a.system->rhs[id];
                r[c] += f;
                // (x × f)
                const std::uint64_t c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                r[3 + c2] += x[id][c1] * f;
                r[3 + c1] -= x[id][c2] * f;
            }
        return r;
    }

    WeakAnalysis a;
    io::LinearSolveFunction solve;
};

TEST(InertiaRelief, UnbalancedLoadLosesItsResultant)
{
    FreeBar bar;
    bar.set_up();
    bar.a.system->rhs[bar.id_at({4, 1, 1}, 2)] += 3.0;
    bar.a.system->rhs[bar.id_at({4, 0, 1}, 1)] -= 1.0;
    const auto before = bar.resultant();
    EXPECT_NEAR(before[2], 3.0, 1e-12);
    bar.relieve();
    for (double r : bar.resultant())
        EXPECT_NEAR(r, 0.0, 1e-10);
    // The deformation of the relieved bar is finite and not zero.
    const std::vector<double> u = bar.a.solve();
    double largest = 0.0;
    for (double v : u)
    {
        ASSERT_TRUE(std::isfinite(v));
        largest = std::max(largest, std::abs(v));
    }
    EXPECT_GT(largest, 1e-4);
}

TEST(InertiaRelief, BalancedLoadsAndRequestsLeaveTheLoadAlone)
{
    for (bool relief : {true, false})
    {
        FreeBar bar(7.8, relief);
        bar.set_up();
        // Equal and opposite forces along one line: no resultant, nothing to relieve.
        bar.a.system->rhs[bar.id_at({0, 0, 0}, 0)] -= 2.0;
        bar.a.system->rhs[bar.id_at({4, 0, 0}, 0)] += 2.0;
        if (!relief)
            bar.a.system->rhs[bar.id_at({4, 1, 1}, 2)] += 3.0;
        const std::vector<double> before = bar.a.system->rhs;
        bar.relieve();
        ASSERT_EQ(bar.a.system->rhs.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(bar.a.system->rhs[i], before[i], 1e-12) << (relief ? "balanced" : "no request");
    }
}

TEST(InertiaRelief, GravityAloneDoesNotDeform)
{
    FreeBar bar;
    bar.a.model.gravity = io::ConstantSource(std::array<double, 3>{0.0, -3.0, -9.81});
    bar.set_up();
    EXPECT_NEAR(bar.resultant()[2], -9.81 * 7.8 * 4.0, 1e-9);
    bar.relieve();
    const std::vector<double> u = bar.a.solve();
    // The scale of the sag the same load would give a clamped bar: ρ g L² / E.
    const double scale = 7.8 * 9.81 * 16.0 / 1000.0;
    for (double v : u)
        EXPECT_LT(std::abs(v), 1e-9 * scale);
}

TEST(InertiaRelief, MasslessBodyIsRefused)
{
    FreeBar bar(0.0);
    bar.set_up();
    bar.a.system->rhs[bar.id_at({4, 1, 1}, 2)] += 3.0;
    expect_failure(
        [&] { bar.relieve(); }, "llt.info( ) == Eigen::Success",
        "inertia relief failed: the rigid-body mass matrix is not positive definite (check that every "
        "domain has a positive density \"rho\" and enough material)");
}

} // namespace
