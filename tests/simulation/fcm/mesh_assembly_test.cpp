/*
 * Checks how voxel domains on a common grid are combined into a set, and how one mesh per domain
 * is built from that set. Elements are numbered on from mesh to mesh, which lets a single location
 * map serve the assembly, with each mesh owning a contiguous block of rows. The later tests cover
 * the set itself: converting voxels between domains, removing overlaps in order of insertion,
 * filtering, and switching voxels on by flat index. Domains are added before meshes are made, and
 * both are then matched by position.
 */
#include "quenta/fcm/matching_voxelizations.h"

#include "../util/log_capture.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace
{

using namespace quenta::fcm;

// Voxels have edge length 1, so a domain's origin in space is also its voxel offset in this grid.
const GridGeometry<3> common_grid({0, 0, 0}, {12, 12, 12}, {12, 12, 12});

auto all_inside = [](const Ijk&) { return true; };

TEST(MeshAssembly, MeshesNumberedAcrossTheAssembly)
{
    MatchingVoxelizations domains(common_grid);
    domains.add(make_domain({0, 0, 0}, {10, 10, 10}, all_inside), "common", "first");
    domains.add(make_domain({4, 8, 0}, {4, 4, 8}, all_inside), "common", "second");

    // Three elements of four voxels per axis span the 12 voxels of the common grid. The first
    // domain has only 10 voxels per axis, and its 2.5 elements round up to 3, giving 27. The
    // second is 4 x 4 x 8 voxels, hence 1 x 1 x 2 elements, numbered on from 27.
    const MeshAssembly<3> assembly = make_mesh_assembly(domains, {3, 3, 3}, {4, 4, 4});
    ASSERT_EQ(assembly.num_grids(), 2u);
    EXPECT_EQ(assembly.grid().num_cells(), (Ijk{3, 3, 3}));
    EXPECT_EQ(assembly.grid().lengths(), (Point{12, 12, 12}));
    const SparseGridMesh<3>& first = assembly.domain(0);
    const SparseGridMesh<3>& second = assembly.domain(1);
    EXPECT_EQ(first.sparsity().num_elements(), 27u);
    EXPECT_EQ(second.grid().num_cells(), (Ijk{1, 1, 2}));
    EXPECT_EQ(second.grid().origin(), (Point{4, 8, 0}));
    EXPECT_EQ(second.sparsity().active_index(0), 27u);
    EXPECT_EQ(second.sparsity().active_index(1), 28u);
    EXPECT_EQ(assembly.index_of(second), 1u);
    EXPECT_THROW(assembly.domain(2), std::out_of_range);
    // The lookup goes by identity: a copy with equal content is still not a member.
    const SparseGridMesh<3> copy = first;
    expect_failure([&] { assembly.index_of(copy); }, "iterator < end()", "mesh is not part of the assembly");

    expect_failure(
        [&] {
            // Along the last axis 4 elements of 4 voxels need 16, but the grid has 12.
            make_mesh_assembly(domains, {3, 3, 4}, {4, 4, 4});
        },
        "voxel_domain.grid().num_cells()[d] == num_cells[d] * num_element_voxels[d]",
        "number of voxel domain cells [12] along 2 direction does not match the grid size [16]");
}

TEST(MeshAssembly, ForEachDomainGivesEachMeshItsRows)
{
    // Meshes with 5 and 7 active elements.
    MatchingVoxelizations domains(common_grid);
    // Voxels 0, 2, 4, 6 and 8 are inside. With one voxel per element below, these are the five
    // active elements.
    domains.add(make_domain({0, 0, 0}, {12, 1, 1}, [](const Ijk& v) { return v[0] % 2 == 0 && v[0] < 10; }),
                "common", "first");
    domains.add(make_domain({0, 4, 0}, {7, 1, 1}, all_inside), "common", "second");
    const MeshAssembly<3> assembly = make_mesh_assembly(domains, {12, 12, 12}, {1, 1, 1});
    EXPECT_EQ(assembly.domain(0).sparsity().num_elements(), 5u);
    EXPECT_EQ(assembly.domain(1).sparsity().num_elements(), 7u);
    EXPECT_EQ(assembly.domain(1).sparsity().active_index(0), 5u);

    // One row for each of the 5 + 7 elements, with 8 ids per row. The second mesh therefore starts
    // 5 * 8 = 40 ids into the map.
    LocationMap map(12, 1, 8);
    std::vector<std::pair<const std::uint64_t*, std::uint64_t>> calls;
    for_each_domain(domains, assembly, map,
                    [&](std::uint64_t i, const quenta::util::VoxelDomain<3>& domain,
                        const SparseGridMesh<3>& mesh, LocationMapView view)
                    {
                        EXPECT_EQ(&domain, &domains.domain(i));
                        EXPECT_EQ(&mesh, &assembly.domain(i));
                        calls.emplace_back(view.begin(), view.num_elements());
                    });
    EXPECT_EQ(calls, (std::vector<std::pair<const std::uint64_t*, std::uint64_t>>{{map.begin(), 5},
                                                                                  {map.begin() + 40, 7}}));

    // Three meshes against the two domains above: the mismatch has to be found before the first
    // callback, which the flag checks.
    MatchingVoxelizations three(common_grid);
    for (int i = 0; i < 3; ++i)
        three.add(make_domain({0, 0, 0}, {2, 2, 2}, all_inside), "common", "part");
    const MeshAssembly<3> three_meshes = make_mesh_assembly(three, {6, 6, 6}, {2, 2, 2});
    bool called = false;
    expect_failure(
        [&]
        {
            for_each_domain(domains, three_meshes, map,
                            [&](std::uint64_t, const quenta::util::VoxelDomain<3>&, const SparseGridMesh<3>&,
                                LocationMapView) { called = true; });
        },
        "domains.num_subdomains() == mesh_assembly.num_grids()",
        "number of grids does not match number of domains");
    EXPECT_FALSE(called);
}

TEST(MatchingVoxelizations, ConvertIndexOfAndAdd)
{
    MatchingVoxelizations domains(common_grid);
    domains.add(make_domain({2, 0, 0}, {4, 4, 4}, all_inside), "common", "shifted");
    domains.add(make_domain({0, 0, 0}, {4, 4, 4}, all_inside), "common", "plain");
    // Conversion goes through the common grid: add the offset of the source, subtract that of the
    // target. Voxel 0 of the shifted domain is common voxel 2, which is voxel 2 of the plain one.
    EXPECT_EQ(domains.convert(0, {0, 0, 0}, 1), (Ijk{2, 0, 0}));
    EXPECT_EQ(domains.convert(1, {2, 0, 0}, 0), (Ijk{0, 0, 0}));
    // Common voxel 1 lies before the target's first voxel, 2, so there is no result.
    EXPECT_EQ(domains.convert(1, {1, 0, 0}, 0), std::nullopt);
    // Here the common voxel is (4, 3, 3), one past the target's last voxel along the first axis.
    EXPECT_EQ(domains.convert(0, {2, 3, 3}, 1), std::nullopt);
    EXPECT_THROW(domains.convert(0, {0, 0, 0}, 2), std::out_of_range);

    EXPECT_EQ(index_of(domains, domains.domain(1)), 1u);
    // Same shape and place as domain 1, yet a separate object, so it is not found.
    const auto stranger = make_domain({0, 0, 0}, {4, 4, 4}, all_inside);
    expect_failure([&] { index_of(domains, *stranger); }, "iterator < domains.end()",
                   "domain is not part of the assembly");

    // A domain off the common lattice is refused and the set stays as it was.
    auto off = std::make_unique<quenta::util::VoxelDomainData<3, bool>>(
        GridGeometry<3>({0.5, 0, 0}, {2, 2, 2}, {2, 2, 2}), std::vector<bool>(8, true));
    EXPECT_THROW(domains.add(std::move(off), "common", "off"), std::runtime_error);
    EXPECT_EQ(domains.num_subdomains(), 2u);
}

// Whether domain d holds the voxel of the common grid.
bool inside_at(const MatchingVoxelizations& domains, std::uint64_t d, std::uint64_t common_flat)
{
    const Ijk v = quenta::fcm::unravel(common_flat, common_grid.offsets());
    const Ijk offset = domains.offset(d);
    const Ijk& n = domains.domain(d).num_voxels();
    Ijk w;
    for (int a = 0; a < 3; ++a)
    {
        // The range is tested before the offset is subtracted, so the local index stays within the
        // domain. For an offset of (2, 1, 0), common voxel (3, 1, 0) becomes (1, 0, 0).
        if (v[a] < offset[a] || v[a] >= offset[a] + n[a])
            return false;
        w[a] = v[a] - offset[a];
    }
    return domains.domain(d).inside(w);
}

TEST(MatchingVoxelizations, RemoveOverlapsEarliestWins)
{
    // Which domain keeps a shared voxel depends on the order of adding, so both orders are run.
    // The blocks share 2 * 3 * 2 = 12 voxels: added second, the half block drops from 32 to 20,
    // and the full block from 64 to 52.
    for (bool swapped : {false, true})
    {
        // A full block and a half block overlapping it in part; then a third covering both.
        auto full = make_domain({0, 0, 0}, {4, 4, 4}, all_inside);
        auto half = make_domain({2, 1, 0}, {4, 4, 4}, [](const Ijk& v) { return v[2] < 2; });
        MatchingVoxelizations domains(common_grid);
        if (swapped)
        {
            domains.add(std::move(half), "common", "half");
            domains.add(std::move(full), "common", "full");
        }
        else
        {
            domains.add(std::move(full), "common", "full");
            domains.add(std::move(half), "common", "half");
        }
        // The cover contains both blocks, whose union has 64 + 32 - 12 = 84 voxels, so 216 - 84 =
        // 132 remain in it either way.
        domains.add(make_domain({0, 0, 0}, {6, 6, 6}, all_inside), "common", "cover");

        // Brute force over the common grid: each voxel inside at most the first domain holding it.
        std::vector<std::vector<bool>> before(3, std::vector<bool>(12 * 12 * 12, false));
        for (std::uint64_t d = 0; d < 3; ++d)
            for (std::uint64_t flat = 0; flat < 12 * 12 * 12; ++flat)
            {
                before[d][flat] = inside_at(domains, d, flat);
            }
        remove_overlaps(domains);
        for (std::uint64_t d = 0; d < 3; ++d)
            for (std::uint64_t flat = 0; flat < 12 * 12 * 12; ++flat)
            {
                bool earlier = false;
                for (std::uint64_t e = 0; e < d; ++e)
                    earlier = earlier || before[e][flat];
                EXPECT_EQ(inside_at(domains, d, flat), before[d][flat] && !earlier)
                    << d << " " << flat << (swapped ? " swapped" : "");
            }
    }
}

TEST(MatchingVoxelizations, FilteredViewsAndSetInside)
{
    MatchingVoxelizations domains(common_grid);
    domains.add(make_domain({0, 0, 0}, {4, 4, 4}, all_inside), "common", "a");
    domains.add(make_domain({4, 0, 0}, {4, 4, 4}, [](const Ijk&) { return false; }), "common", "b");

    // Rejecting each voxel empties the domains but does not drop them, so positions still match
    // and the meshes simply have no elements.
    const MatchingVoxelizations none =
        make_filtered_view(domains, [](const quenta::util::VoxelDomain<3>&, const Ijk&) { return false; });
    ASSERT_EQ(none.num_subdomains(), 2u);
    const MeshAssembly<3> empty = make_mesh_assembly(none, {3, 3, 3}, {4, 4, 4});
    EXPECT_EQ(empty.domain(0).sparsity().num_elements(), 0u);
    EXPECT_EQ(empty.domain(1).sparsity().num_elements(), 0u);

    // One list of flat voxel indices per domain, by position. Fewer lists than domains are
    // accepted, and domains without a list stay unchanged.
    set_inside(domains, {});
    set_inside(domains, {{}, {5, 63}});
    EXPECT_TRUE(domains.domain(1).inside(std::uint64_t{5}));
    EXPECT_TRUE(domains.domain(1).inside(std::uint64_t{63}));
    EXPECT_FALSE(domains.domain(1).inside(std::uint64_t{6}));
    // Surplus lists fail only if they hold an index; the empty third list in the next call is
    // accepted.
    EXPECT_THROW(set_inside(domains, {{}, {}, {1}}), std::out_of_range);
    set_inside(domains, {{}, {}, {}});
    // A domain of 4³ voxels has the flat indices 0 to 63, so 64 is the first one outside.
    EXPECT_THROW(set_inside(domains, {{}, {64}}), std::out_of_range);

    // A view keeps the viewed domain's writes: the set's filtered copy sees what set_inside did.
    const MatchingVoxelizations same = make_filtered_view(
        domains, [](const quenta::util::VoxelDomain<3>& viewed, const Ijk& v) { return viewed.inside(v); });
    // Voxel (1, 1, 0) has the flat index 1 + 1 * 4 = 5, one of those switched on above.
    EXPECT_TRUE(same.domain(1).inside(Ijk{1, 1, 0}));
}

} // namespace
