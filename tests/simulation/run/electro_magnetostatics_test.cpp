#include "quenta/run/electro_magnetostatics.h"
#include "quenta/util/logging.h"
#include "solution_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

using namespace solution_test;
using io::Field;

// A straight round conductor of radius a along z through a square block of air, both one domain
// "conductor" of their model: the steady currents flow in the cylinder's voxels under a potential
// difference between the bottom and the top; the magnetostatic potential is held at zero on the
// block's sides. Ampère's law: B = μ I r / (2π a²) inside, μ I / (2π r) outside.
struct Conductor
{
    static constexpr double half = 2.0, height = 1.0, a = 0.5, sigma = 1.0, V0 = 1.0, mu = 1.0;

    std::uint64_t elements; // per side of the block
    const ScratchFolder& folder;
    std::uint64_t n_voxels = 4;

    std::uint64_t voxels() const { return elements * n_voxels; }
    double voxel() const { return 2 * half / double(voxels()); }

    io::Denfield field(bool cylinder) const
    {
        io::Denfield field;
        field.origin = {-half, -half, 0};
        field.lengths = {2 * half, 2 * half, height};
        field.num_voxels = {voxels(), voxels(), 2 * n_voxels};
        const double h = voxel();
        field.is_inside = [cylinder, h](std::array<int, 3> ijk)
        {
            const double x = -half + h * (ijk[0] + 0.5), y = -half + h * (ijk[1] + 0.5);
            return !cylinder || x * x + y * y < a * a;
        };
        field.id = "conductor";
        return field;
    }

    // The cross-section the voxels give the conductor.
    double area() const
    {
        const io::Denfield cylinder = field(true);
        std::uint64_t count = 0;
        for (int j = 0; j < int(voxels()); ++j)
            for (int i = 0; i < int(voxels()); ++i)
                count += cylinder.is_inside({i, j, 0}) ? 1 : 0;
        return double(count) * voxel() * voxel();
    }

    io::ElectroMagnetoStatics problem() const
    {
        io::ElectroMagnetoStatics problem;
        io::Model& steady = problem.steady_currents_model;
        steady.type = io::AnalysisType::ELECTRICAL;
        steady.discretization.n_elements = Ijk{elements, elements, 2};
        steady.discretization.n_voxels = {n_voxels, n_voxels, n_voxels};
        io::Domain wire;
        wire.geometry = field(true);
        wire.material = io::SteadyCurrentDefinition{sigma, 1.0, std::nullopt};
        steady.domains = {wire};
        steady.boundary_conditions = {condition(io::BoundaryConditionFace::BOTTOM, 0, io::ElectricPotential{V0}),
                                      condition(io::BoundaryConditionFace::TOP, 0, io::ElectricPotential{0.0})};
        io::Model& magnetic = problem.magnetostatic_model;
        magnetic.type = io::AnalysisType::MAGNETO_STATIC;
        magnetic.discretization = steady.discretization;
        io::Domain air;
        air.geometry = field(false);
        air.material = io::MagnetoStaticDefinition{mu, 1.0, std::nullopt};
        magnetic.domains = {air};
        // A magnetic potential is held weakly, on surface files of the four sides.
        for (int axis = 0; axis < 2; ++axis)
            for (const double at : {-half, half})
            {
                const std::string side = (folder / ("side" + std::to_string(axis) + (at < 0 ? "lo" : "hi") + ".stl")).string();
                write_stl(side, axis == 0 ? rectangle(0, at, {-half, 0}, {half, height}, at < 0)
                                          : rectangle(1, at, {0, -half}, {height, half}, at < 0));
                for (std::uint8_t c = 0; c < 3; ++c)
                    magnetic.boundary_conditions.push_back(condition(side, c, io::FixedMagneticPotential{0.0}));
            }
        return problem;
    }
};

double ampere(double r, double current)
{
    const double a = Conductor::a;
    return r < a ? Conductor::mu * current * r / (2 * std::numbers::pi * a * a)
                 : Conductor::mu * current / (2 * std::numbers::pi * r);
}

// The largest relative error of |B| (tangential, at mid-height, eight directions) over the radii.
double field_error(const io::AbsSolution<3>& magnetic, double current, const std::vector<double>& radii)
{
    const auto Bx = magnetic.make_evaluator(Field::MAGNETIC_FIELD, 0);
    const auto By = magnetic.make_evaluator(Field::MAGNETIC_FIELD, 1);
    const auto Bz = magnetic.make_evaluator(Field::MAGNETIC_FIELD, 2);
    double worst = 0.0;
    for (const double r : radii)
    {
        double sum = 0.0, axial = 0.0;
        for (int k = 0; k < 8; ++k)
        {
            const double t = std::numbers::pi * (0.125 + 0.25 * k);
            const Point x{r * std::cos(t), r * std::sin(t), Conductor::height / 2};
            sum += -Bx(x) * std::sin(t) + By(x) * std::cos(t);
            axial = std::max(axial, double(std::abs(Bz(x))));
        }
        const double error = std::abs(sum / 8 - ampere(r, current)) / ampere(r, current);
        worst = std::max(worst, error);
        EXPECT_LT(axial, 0.05 * ampere(r, current)) << r;
    }
    return worst;
}

TEST(ElectroMagnetostatics, StraightConductorFollowsAmpere)
{
    const std::vector<double> radii{0.25, 0.4, 0.75, 1.0, 1.25};
    std::vector<double> errors;
    for (const std::uint64_t elements : {8, 16, 32})
    {
        ScratchFolder folder;
        const Conductor conductor{elements, folder};
        const auto [steady, magnetic] = run::solve(conductor.problem());
        ASSERT_TRUE(steady && magnetic);
        // The current through the voxelized section: j = σ V0 / h over its area.
        const double current = conductor.sigma * conductor.V0 / conductor.height * conductor.area();
        const std::vector<double> j = steady->compute_domain_integral(Field::CURRENT_DENSITY);
        EXPECT_NEAR(j[2] / conductor.height, current, 1e-6 * current);
        errors.push_back(field_error(*magnetic, current, radii));

        // Three records for the one steady-current domain, components in order, on the voxels of
        // the magnetostatic domain with its id.
        const auto& model = dynamic_cast<const io::Solution<3>&>(*magnetic).model;
        const auto& records = std::get<std::vector<io::CurrentDensity>>(std::get<2>(model.source_term.value()));
        ASSERT_EQ(records.size(), 3u);
        for (std::uint8_t c = 0; c < 3; ++c)
        {
            EXPECT_EQ(records[c].component, c);
            const auto& field = std::get<io::Denfield>(records[c].geometry);
            EXPECT_EQ(field.id, "electric_domain_0_conductor");
            EXPECT_EQ(field.num_voxels, (Ijk{conductor.voxels(), conductor.voxels(), 8}));
            EXPECT_TRUE(field.is_inside({0, 0, 0})); // the air voxel far from the wire
        }
    }
    // The largest error over the radii falls from about 50 % to 22 % to under 3 %: the projected
    // field is smooth across the conductor's surface, where B has its kink.
    EXPECT_LT(errors[2], 0.05);
    EXPECT_LT(errors[2], errors[1]);
    EXPECT_LT(errors[1], errors[0]);
}

// The share of misses: 4 % is accepted with a warning, 5 % fails.
TEST(ElectroMagnetostatics, MissedEvaluations)
{
    io::Model model;
    model.type = io::AnalysisType::ELECTRICAL;
    model.discretization.n_elements = Ijk{1, 1, 1};
    model.domains = {domain_of("wire.nii", io::SteadyCurrentDefinition{1.0, 1.0, std::nullopt})};
    const std::shared_ptr<const io::Solution<3>> steady = hand_made_solution(model, std::vector<bool>(8, true), {});
    for (const int missed : {0, 4, 5})
    {
        auto counters = std::make_shared<run::detail::CurrentCounters>();
        const auto adapter =
            run::detail::make_current_adapter([](std::array<double, 3> x) { return float(x[0] + 10); }, steady, 0, counters);
        for (int i = 0; i < 100; ++i)
        {
            std::vector<double> x{i < missed ? 3.0 : 0.5, 0.5, 0.5};
            EXPECT_EQ(adapter(x), i < missed ? 0.0 : 10.5);
        }
        EXPECT_EQ(counters->evaluations.load(), 100u);
        EXPECT_EQ(counters->misses.load(), std::uint64_t(missed));
        const std::string warning = std::string(util::dev_log().name()) + "|warning|missed current-density evaluations: " +
                                    std::to_string(missed) + "/100=" + (missed == 4 ? "4.00e-02" : "5.00e-02");
        if (missed == 0)
        {
            LogCapture log;
            run::detail::check_missed_evaluations(*counters);
            EXPECT_TRUE(log.records().empty());
        }
        else if (missed == 4)
        {
            LogCapture log;
            run::detail::check_missed_evaluations(*counters);
            EXPECT_EQ(log.records(), std::vector<std::string>{warning});
        }
        else
        {
            expect_failure([&] { run::detail::check_missed_evaluations(*counters); },
                           "std::abs( relative_missed_evaluations ) < 0.05",
                           "more than 5% of current-density evaluations could not be evaluated", {warning});
        }
        std::vector<double> wrong{0.5, 0.5};
        expect_failure([&] { adapter(wrong); }, "x.size() == DD",
                       "current adapter invoked with wrong xyz coordinate size: please report");
    }
}

// Voxels of the grid outside the conductor carry no current, and are no misses.
TEST(ElectroMagnetostatics, NoCurrentOutsideTheConductor)
{
    io::Model model;
    model.type = io::AnalysisType::ELECTRICAL;
    model.discretization.n_elements = Ijk{1, 1, 1};
    model.domains = {domain_of("wire.nii", io::SteadyCurrentDefinition{1.0, 1.0, std::nullopt})};
    std::vector<bool> inside(8, false);
    inside[0] = true;
    const std::shared_ptr<const io::Solution<3>> steady = hand_made_solution(model, inside, {});
    auto counters = std::make_shared<run::detail::CurrentCounters>();
    const auto adapter = run::detail::make_current_adapter([](std::array<double, 3>) { return 2.0f; }, steady, 0, counters);
    std::vector<double> in{0.25, 0.25, 0.25}, out{0.75, 0.75, 0.25};
    EXPECT_EQ(adapter(in), 2.0);
    EXPECT_EQ(adapter(out), 0.0);
    EXPECT_EQ(counters->evaluations.load(), 2u);
    EXPECT_EQ(counters->misses.load(), 0u);
}

TEST(ElectroMagnetostatics, UnknownMagnetostaticDomain)
{
    ScratchFolder folder;
    Conductor conductor{4, folder};
    io::ElectroMagnetoStatics problem = conductor.problem();
    std::get<io::Denfield>(problem.magnetostatic_model.domains[0].geometry).id = "air";
    EXPECT_THROW(
        {
            try
            {
                run::solve(problem);
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "domain with id \"conductor\" not found");
                throw;
            }
        },
        std::runtime_error);
}

} // namespace
