#include "pipeline_fixtures.h"

#include <gtest/gtest.h>

namespace
{

using namespace pipeline_test;
using Ijk = std::array<std::uint64_t, 3>;

io::Domain domain_of(const std::string& path, io::Material material)
{
    io::Domain domain;
    domain.geometry = path;
    domain.material = std::move(material);
    return domain;
}

io::LinearElasticDefinition steel(double nu, double rho = 0.0)
{
    io::LinearElasticDefinition material;
    material.E = 1000.0;
    material.nu = nu;
    material.rho = rho;
    return material;
}

// A bar of 4 x 1 x 1 on rollers (left, front, bottom) pulled by a total force on its right face:
// u_x = F x / (E A), lateral strain -ν ε, σ_xx = F / A; the linear field is exact for every p.
TEST(ClosedForms, BarInTension)
{
    ScratchFolder folder;
    const std::string bar = (folder / "bar.stl").string();
    const std::string end = (folder / "end.stl").string();
    write_box(bar, {0, 0, 0}, {4, 1, 1});
    write_stl(end, rectangle(0, 4.0, {0, 0}, {1, 1}));
    const double F = 2.5, E = 1000.0, nu = 0.3, A = 1.0;
    for (std::uint64_t p : {1, 2, 3})
    {
        io::Model model;
        model.type = io::AnalysisType::LINEAR_ELASTIC;
        model.discretization.p = p;
        model.discretization.n_elements = Ijk{4, 1, 1};
        model.discretization.n_voxels = {2, 2, 2};
        model.domains = {domain_of(bar, steel(nu))};
        model.boundary_conditions = {
            condition(io::BoundaryConditionFace::LEFT, 0, io::FixedDisplacement{0.0}),
            condition(io::BoundaryConditionFace::FRONT, 1, io::FixedDisplacement{0.0}),
            condition(io::BoundaryConditionFace::BOTTOM, 2, io::FixedDisplacement{0.0}),
            condition(end, 0, io::TotalForce{F})};
        const auto solution = solve_file(model, folder);
        const double strain = F / (E * A);
        const double scale = strain * 4.0;
        EXPECT_LT(nodal_error(*solution, 0, [&](const Point& x) { return strain * x[0]; }), 1e-8 * scale)
            << p;
        EXPECT_LT(nodal_error(*solution, 1, [&](const Point& x) { return -nu * strain * x[1]; }),
                  1e-8 * scale)
            << p;
        EXPECT_LT(nodal_error(*solution, 2, [&](const Point& x) { return -nu * strain * x[2]; }),
                  1e-8 * scale)
            << p;
        // Projected stress: σ_xx = F / A, the rest zero.
        EXPECT_LT(projected_error(*solution, 0, [&](const Point&) { return F / A; }), 1e-7 * F) << p;
        for (std::uint64_t r = 1; r < 6; ++r)
            EXPECT_LT(projected_error(*solution, r, [](const Point&) { return 0.0; }), 1e-7 * F) << p;
        // Prescribed dofs keep their values: strong face constraints exist, so fewer free dofs.
        EXPECT_LT(solution->num_dofs(), solution->data.dofs.size());
    }
}

// A column of height 4 under its own weight (ν = 0, held at the bottom, rollers left and front):
// u_z(z) = -ρ g z (2L - z) / (2E), exact for p >= 2.
TEST(ClosedForms, ColumnUnderItsOwnWeight)
{
    ScratchFolder folder;
    const std::string column = (folder / "column.stl").string();
    write_box(column, {0, 0, 0}, {1, 1, 4});
    const double rho = 2.0, g = 9.81, E = 1000.0, L = 4.0;
    io::Model model;
    model.type = io::AnalysisType::LINEAR_ELASTIC;
    model.discretization.p = 2;
    model.discretization.n_elements = Ijk{1, 1, 4};
    model.domains = {domain_of(column, steel(0.0, rho))};
    model.gravity = io::ConstantSource(std::array<double, 3>{0, 0, -g});
    model.boundary_conditions = {condition(io::BoundaryConditionFace::LEFT, 0, io::FixedDisplacement{0.0}),
                                 condition(io::BoundaryConditionFace::FRONT, 1, io::FixedDisplacement{0.0}),
                                 condition(io::BoundaryConditionFace::BOTTOM, 2, io::FixedDisplacement{0.0})};
    const auto solution = solve_file(model, folder);
    const double top = rho * g * L * L / (2 * E);
    EXPECT_LT(
        nodal_error(*solution, 2, [&](const Point& x) { return -rho * g * x[2] * (2 * L - x[2]) / (2 * E); }),
        1e-8 * top);
    EXPECT_LT(nodal_error(*solution, 0, [](const Point&) { return 0.0; }), 1e-8 * top);
}

// Heat conduction through a slab of length 2: T = 0 and 1 on the two faces, and with a uniform
// source q, T = x / L + q x (L - x) / (2κ); exact for p >= 2. The projected flux of the linear
// case is the operator κ ∇T of the heat law: κ ΔT / L.
TEST(ClosedForms, HeatConductionThroughASlab)
{
    ScratchFolder folder;
    const std::string slab = (folder / "slab.stl").string();
    write_box(slab, {0, 0, 0}, {2, 1, 1});
    const double kappa = 3.0, L = 2.0;
    for (double q : {0.0, 6.0})
    {
        io::Model model;
        model.type = io::AnalysisType::THERMAL;
        model.discretization.p = 2;
        model.discretization.n_elements = Ijk{4, 1, 1};
        model.domains = {domain_of(slab, io::HeatConductionDefinition{kappa, 1.0, std::nullopt})};
        model.boundary_conditions = {
            condition(io::BoundaryConditionFace::LEFT, 0, io::FixedTemperature{0.0}),
            condition(io::BoundaryConditionFace::RIGHT, 0, io::FixedTemperature{1.0})};
        if (q != 0.0)
            model.source_term = io::SourceTerms(
                io::SourceTerm<io::HeatSource>(io::ConstantSource(std::array<double, 3>{q, 0, 0})));
        const auto solution = solve_file(model, folder);
        EXPECT_LT(nodal_error(*solution, 0,
                              [&](const Point& x) { return x[0] / L + q * x[0] * (L - x[0]) / (2 * kappa); }),
                  1e-9)
            << q;
        if (q == 0.0)
        {
            EXPECT_LT(projected_error(*solution, 0, [&](const Point&) { return kappa / L; }), 1e-8);
        }
    }
}

// Electric current along a bar of 4 x 1 x 1 (σ = 5, ΔV = 2): current density σ ΔV / L, total
// current σ A ΔV / L through every cross-section.
TEST(ClosedForms, ElectricCurrentThroughABar)
{
    ScratchFolder folder;
    const std::string bar = (folder / "bar.stl").string();
    write_box(bar, {0, 0, 0}, {4, 1, 1});
    io::Model model;
    model.type = io::AnalysisType::ELECTRICAL;
    model.discretization.p = 1;
    model.discretization.n_elements = Ijk{4, 1, 1};
    model.domains = {domain_of(bar, io::SteadyCurrentDefinition{5.0, 1.0, std::nullopt})};
    model.boundary_conditions = {condition(io::BoundaryConditionFace::LEFT, 0, io::ElectricPotential{2.0}),
                                 condition(io::BoundaryConditionFace::RIGHT, 0, io::ElectricPotential{0.0})};
    const auto solution = solve_file(model, folder);
    EXPECT_LT(nodal_error(*solution, 0, [](const Point& x) { return 2.0 - 0.5 * x[0]; }), 1e-10);
    // j = -σ ∇V = σ ΔV / L along x; over the unit cross-section this is the total current.
    EXPECT_LT(projected_error(*solution, 0, [](const Point&) { return 5.0 * 2.0 / 4.0; }), 1e-8);
}

} // namespace
