/*
 * Checks the projection of a solution onto the nodes as the operator values of the material law.
 * The path is the usual one: an analysis is set up, its dofs are written by hand through the
 * solids map, and the result is read back through the map that the projection returns. A linear
 * temperature gives a constant expected value, so errors in the numbering are not hidden by
 * approximation. A second analysis with two kinds of material must be refused.
 */
#include "../../util/log_capture.h"
#include "quenta/io/solution_projection.h"
#include "weak_terms_fixtures.h"

#include <gtest/gtest.h>

namespace
{

using namespace weak_test;

// A uniform temperature gradient projects to the same flux at every corner; at p = 2 the ids of
// the higher modes keep 0; materials of different row counts cannot be projected together.
TEST(SolutionProjection, CornersOnlyAndMismatchingMaterials)
{
    const auto whole = [](const Ijk&) { return true; };
    WeakAnalysis a({4, 2, 2}, 2, io::AnalysisType::THERMAL, 2, {whole},
                   {io::HeatConductionDefinition{2.0, 1.0, std::nullopt}});
    a.set_up(false);
    // T = 3x at every node: vertex coefficients from the corner positions, higher modes 0.
    std::vector<double> dofs(a.map->num_ids(), 0.0);
    const auto view = a.map->solids_map();
    const auto& mesh = a.assembly->domain(0);
    // Neighbouring elements write their shared vertices more than once, each time with the same
    // value, since the temperature depends on the position alone.
    for (std::uint64_t e = 0; e < view.num_elements(); ++e)
    {
        const auto origin = mesh.grid().cell_origin(mesh.sparsity().cell_multi_index(e));
        const double hx = mesh.grid().cell_size()[0];
        for (std::uint64_t corner = 0; corner < 8; ++corner)
        {
            const std::uint64_t ax = corner & 1, ay = (corner >> 1) & 1, az = (corner >> 2) & 1;
            // At p = 2 an axis has three functions, 0 for the lower vertex, 1 for the bubble and 2
            // for the upper vertex. Corner (1, 0, 1) therefore has the local number 2 + 0 + 9 · 2
            // = 20.
            const std::uint64_t local = ax * 2 + 3 * (ay * 2) + 9 * (az * 2);
            dofs[view.entry(e, 0, local)] = 3.0 * (origin[0] + hx * double(ax));
        }
    }
    auto [values, map, degree] = io::project_solution<3>(a.model, dofs, *a.assembly, view, *a.voxelizations,
                                                         kernel_test::legendre_basis());
    EXPECT_EQ(degree, 2u);
    ASSERT_EQ(map.num_fields(), 3u);
    const auto projection = map.view();
    for (std::uint64_t e = 0; e < projection.num_elements(); ++e)
        for (std::uint64_t r = 0; r < 3; ++r)
            for (std::uint64_t local = 0; local < 27; ++local)
            {
                const std::uint64_t ix = local % 3, iy = (local / 3) % 3, iz = local / 9;
                // An index of 1 on any axis marks a higher mode, which leaves 8 corners among the
                // 27 local functions.
                const bool corner = ix != 1 && iy != 1 && iz != 1;
                // The heat law's operator κ ∇T: (6, 0, 0) at the corners.
                const double expected = corner && r == 0 ? 6.0 : 0.0;
                EXPECT_NEAR(values[projection.entry(e, r, local)], expected, 1e-12)
                    << e << " " << r << " " << local;
            }

    // The elastic half needs 6 operator rows and the heat half 3, so no single number of projected
    // fields fits both.
    WeakAnalysis mixed({4, 2, 2}, 2, io::AnalysisType::LINEAR_ELASTIC, 1,
                       {[](const Ijk& v) { return v[0] < 2; }, [](const Ijk& v) { return v[0] >= 2; }},
                       {elastic(1.0), io::HeatConductionDefinition{1.0, 1.0, std::nullopt}});
    mixed.model.domains[1].geometry = std::string("other.nii");
    mixed.set_up(false);
    // Zero dofs suffice, because the refusal depends on the materials and not on the solution.
    const std::vector<double> zeros(mixed.map->num_ids(), 0.0);
    expect_failure(
        [&]
        {
            io::project_solution<3>(mixed.model, zeros, *mixed.assembly, mixed.map->solids_map(),
                                    *mixed.voxelizations, kernel_test::legendre_basis());
        },
        "constitutive_operator_rows( material, D ) == proj_num_fields",
        "materials have mismatching fields. Solution cannot be projected.");
}

} // namespace
