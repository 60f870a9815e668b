#include "../../util/log_capture.h"
#include "../../util/scratch_folder.h"
#include "quenta/io/weak_constraints.h"
#include "quenta/util/nifti.h"
#include "weak_terms_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace weak_test;

const auto whole = [](const Ijk&) { return true; };

// Runs the weak boundary conditions on the set-up analysis.
void constrain(WeakAnalysis& a)
{
    io::weakly_constrain<3>(a.model, *a.voxelizations, *a.assembly, kernel_test::legendre_basis(),
                            a.map->solids_map(), a.fixed, io::to_view(*a.system));
}

std::string failure_of(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "no failure";
}

TEST(BoundaryGeometry, KindsAndNames)
{
    using Kind = io::BoundaryGeometryKind;
    const std::vector<std::pair<io::BoundaryConditionGeometry, Kind>> table{
        {std::string("face.STL"), Kind::StlSurface},
        {std::string("r.nii"), Kind::VoxelRegion},
        {std::string("r.nii.gz"), Kind::VoxelRegion},
        {std::string("r.qzd"), Kind::VoxelRegion},
        {std::string("load.obj"), Kind::Unknown},
        {io::Denfield{}, Kind::VoxelRegion},
        {io::ExternalRegionSurface{}, Kind::ExternalRegion},
        {io::BoundaryConditionFace::LEFT, Kind::Face}};
    for (const auto& [geometry, kind] : table)
        EXPECT_EQ(io::boundary_geometry_kind(geometry), kind) << io::get_bc_id(geometry);
    EXPECT_EQ(io::get_bc_id(io::BoundaryConditionFace::LEFT), "Boundary Face");
    EXPECT_EQ(io::get_bc_id(std::string("a/b.stl")), "a/b.stl");
    io::ExternalRegionSurface surface;
    surface.seed_point = {1, 2.5, 3};
    EXPECT_EQ(io::get_bc_id(surface), "external region surface at (1, 2.5, 3)");
}

// A total force of 10 on a face file, on a NIfTI region, and on both when they span two domains:
// the right-hand side of the loaded component sums to 10 (p = 1: the vertex functions are a
// partition of unity).
TEST(BoundaryGeometry, TotalForceIsCarriedOnce)
{
    ScratchFolder scratch;
    const std::string top = (scratch / "top.stl").string();
    write_stl(top, rectangle(2, 4.0, {0, 0}, {4, 4}));
    const std::string region = (scratch / "region.nii").string();
    // The upper half (z >= 2) of the 4³ box.
    util::dump_to_nifti(
        *util::make_voxel_domain({0, 0, 0}, {4, 4, 4}, {4, 4, 4}, [](int, int, int k) { return k >= 2; }),
        region);
    const auto left = [](const Ijk& v) { return v[0] < 2; };
    const auto right = [](const Ijk& v) { return v[0] >= 2; };
    // The two domains overlap on x in [1, 2]: the overlap must not count twice either.
    const auto overlapping = [](const Ijk& v) { return v[0] >= 1; };
    struct Case
    {
        std::string name;
        std::vector<std::function<bool(const Ijk&)>> insides;
        std::string geometry;
    };
    const std::vector<Case> cases{{"one domain, face", {whole}, top},
                                  {"one domain, region", {whole}, region},
                                  {"two domains, face", {left, right}, top},
                                  {"two domains, region", {left, right}, region},
                                  {"overlapping domains, face", {left, overlapping}, top},
                                  {"overlapping domains, region", {left, overlapping}, region}};
    for (const Case& c : cases)
    {
        WeakAnalysis a({4, 4, 4}, 2, io::AnalysisType::LINEAR_ELASTIC, 1, c.insides,
                       std::vector<io::Material>(c.insides.size(), elastic(1000.0)));
        a.model.boundary_conditions = {condition(c.geometry, 1, io::TotalForce{10.0})};
        a.set_up();
        constrain(a);
        EXPECT_NEAR(a.field_sum(1), 10.0, 1e-10) << c.name;
        EXPECT_NEAR(a.field_sum(0), 0.0, 1e-12) << c.name;
        EXPECT_NEAR(a.field_sum(2), 0.0, 1e-12) << c.name;
    }
}

TEST(BoundaryGeometry, FarSurfacesAndUnknownKindsFail)
{
    ScratchFolder scratch;
    // The domain fills x < 1 of a 4-wide grid; the plane x = 3 is two voxels away.
    const std::string far = (scratch / "far.stl").string();
    write_stl(far, rectangle(0, 3.0, {0, 0}, {2, 2}));
    const std::string tail =
        " contains a boundary segment that does not coincide with the domain boundary. The "
        "boundary segment of this surface at ";
    const auto near_x0 = [](const Ijk& v) { return v[0] < 1; };
    {
        WeakAnalysis a({4, 2, 2}, 1, io::AnalysisType::THERMAL, 1, {near_x0},
                       {io::HeatConductionDefinition{1.0, 0.0, std::nullopt}});
        a.model.boundary_conditions = {condition(far, 0, io::FixedTemperature{1.0})};
        const std::string message = failure_of([&] { a.set_up(); });
        EXPECT_EQ(message.rfind("The boundary condition on surface \"" + far + "\"" + tail, 0), 0u)
            << message;
        EXPECT_NE(
            message.find(" is more than one voxel away from the domain. Check that the boundary has the same "
                         "coordinate system as the domain, and that the boundary segment is on the domain "
                         "boundary."),
            std::string::npos);
    }
    {
        // A geometry of no known kind would silently drop the condition.
        WeakAnalysis a({2, 2, 2}, 1, io::AnalysisType::THERMAL, 1, {whole},
                       {io::HeatConductionDefinition{1.0, 0.0, std::nullopt}});
        a.model.boundary_conditions = {condition(std::string("load.obj"), 0, io::FixedTemperature{1.0})};
        a.set_up();
        expect_failure([&] { constrain(a); }, "is_stl( path ) or is_nifti( path ) or is_qzd_file( path )",
                       "cannot apply weak constraint on geometry \"load.obj\"");
    }
}

// A cube of 2³ voxels in the middle of a 4³ box under an external pressure: the load equals the
// surface load -p·n on six face files integrated by the triangle integrators, so exactly the
// surface faces carry it, each pushing into the solid, and the closed cube's resultant is zero.
TEST(BoundaryGeometry, ExternalPressureLoadsTheSurfaceFaces)
{
    ScratchFolder scratch;
    const auto cube = [](const Ijk& v)
    { return v[0] >= 1 && v[0] < 3 && v[1] >= 1 && v[1] < 3 && v[2] >= 1 && v[2] < 3; };
    const double p = 2.5;
    for (std::uint64_t degree : {1, 2})
    {
        WeakAnalysis pressure({4, 4, 4}, 1, io::AnalysisType::LINEAR_ELASTIC, degree, {cube},
                              {elastic(100.0)});
        io::ExternalRegionSurface surface;
        surface.seed_point = {0.5, 0.5, 0.5};
        pressure.model.boundary_conditions = {condition(surface, 0, io::PressureDensity{p})};
        pressure.set_up();
        constrain(pressure);

        WeakAnalysis faces({4, 4, 4}, 1, io::AnalysisType::LINEAR_ELASTIC, degree, {cube}, {elastic(100.0)});
        for (int axis = 0; axis < 3; ++axis)
            for (double at : {1.0, 3.0})
            {
                const std::string path =
                    (scratch / ("face" + std::to_string(axis) + std::to_string(int(at)) + ".stl")).string();
                write_stl(path, rectangle(axis, at, {1, 1}, {3, 3}));
                faces.model.boundary_conditions.push_back(
                    condition(path, std::uint8_t(axis), io::ForcePerUnitVolume{at > 2 ? -p : p}));
            }
        // The face files lie on the solid's boundary: refining would grow the solid.
        faces.set_up(false);
        constrain(faces);

        ASSERT_EQ(pressure.system->rhs.size(), faces.system->rhs.size());
        double largest = 0.0;
        for (std::size_t i = 0; i < faces.system->rhs.size(); ++i)
        {
            EXPECT_NEAR(pressure.system->rhs[i], faces.system->rhs[i], 1e-12)
                << "p " << degree << " id " << i;
            largest = std::max(largest, std::abs(faces.system->rhs[i]));
        }
        EXPECT_GT(largest, 0.1);
        if (degree == 1)
        {
            for (std::uint64_t c = 0; c < 3; ++c)
                EXPECT_NEAR(pressure.field_sum(c), 0.0, 1e-12);
        }
    }

    // An extra boundary filling x >= 3 closes the region off the +x face: only the -x face pushes.
    const std::string extra = (scratch / "extra.nii").string();
    util::dump_to_nifti(
        *util::make_voxel_domain({0, 0, 0}, {4, 4, 4}, {4, 4, 4}, [](int i, int, int) { return i >= 3; }),
        extra);
    WeakAnalysis closed({4, 4, 4}, 1, io::AnalysisType::LINEAR_ELASTIC, 1, {cube}, {elastic(100.0)});
    io::ExternalRegionSurface surface;
    surface.seed_point = {0.5, 0.5, 0.5};
    surface.extra_boundary = io::GeometryReference(extra);
    closed.model.boundary_conditions = {condition(surface, 0, io::PressureDensity{p})};
    closed.set_up();
    constrain(closed);
    EXPECT_NEAR(closed.field_sum(0), p * 4.0, 1e-12);
    EXPECT_NEAR(closed.field_sum(1), 0.0, 1e-12);
}

TEST(BoundaryGeometry, ExternalRegionRefusals)
{
    const auto cube = [](const Ijk& v) { return v[0] >= 1 && v[0] < 3; };
    const auto run =
        [&](std::array<double, 3> seed, io::BoundaryConditionDefinition value, std::size_t domains)
    {
        WeakAnalysis a({4, 2, 2}, 1, io::AnalysisType::LINEAR_ELASTIC, 1,
                       std::vector<std::function<bool(const Ijk&)>>(domains, cube),
                       std::vector<io::Material>(domains, elastic(1.0)));
        io::ExternalRegionSurface surface;
        surface.seed_point = seed;
        a.model.boundary_conditions = {condition(surface, 0, value)};
        a.set_up();
        return failure_of([&] { constrain(a); });
    };
    EXPECT_EQ(run({0.5, 0.5, 0.5}, io::FixedDisplacement{1.0}, 1),
              "only pressure boundary conditions can be applied to external region surfaces");
    EXPECT_EQ(run({0.5, 0.5, 0.5}, io::PressureDensity{1.0}, 2),
              "external region exploration implemented only for 1 domain");
    // Seeds that would load nothing fail instead of warning.
    EXPECT_EQ(run({9.0, 0.5, 0.5}, io::PressureDensity{1.0}, 1),
              "the seed point (9, 0.5, 0.5) of the external region surface lies outside the analysis grid");
    EXPECT_EQ(
        run({1.5, 0.5, 0.5}, io::PressureDensity{1.0}, 1),
        "the seed point (1.5, 0.5, 0.5) of the external region surface lies inside the solid or its extra "
        "boundary");
}

} // namespace
