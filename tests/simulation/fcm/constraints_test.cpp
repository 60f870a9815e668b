/*
 * Checks how prescribed boundary values reorder the ids of a location map. The tests number a
 * small grid, keep a copy of the ids, let constrain rewrite the map in place, and compare the two.
 * Constrained ids end up in the range from num_global_dofs() to num_ids(), free ones below it.
 * set_constrained_values then works on the map as constrain left it, so the two calls have to come
 * in that order and with the same values.
 */
#include "quenta/fcm/constraints.h"

#include "quenta/fcm/node_numbering.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{

using namespace quenta::fcm;

// The map is sized for p before it is filled, so the same p has to reach both calls.
template <std::size_t D>
LocationMap numbered(const SparseGrid<D>& grid, std::uint64_t p, std::uint64_t fields)
{
    LocationMap map(grid.num_elements(), fields, num_element_nodes<D>(p));
    make_location_map(grid, p, map.view(), 0);
    return map;
}

// Constrained ids go behind the free ones in their old order; the count per face follows the degree.
TEST(Constraints, FaceNodesAreRenumberedBehindFreeIds)
{
    // Two of the four cells touch x = 0, which makes that face 2p+1 nodes long in y and p+1 high
    // in z. For p = 1 that is 6 of the 18 nodes of field 1, so 30 of the 36 ids stay free.
    const auto grid = grid_of<3>({2, 2, 1}, {0, 1, 2, 3});
    for (std::uint64_t p : {1u, 2u, 3u})
    {
        // constrain changes the map in place, so each degree starts from a freshly numbered one.
        LocationMap map = numbered(grid, p, 2);
        const std::vector<std::uint64_t> before = map.vector();
        const std::uint64_t num_ids = map.num_ids();
        // Field 1 on the lower x face: 2 elements there, (2p+1)(p+1) distinct nodes.
        constrain<3>(grid, p, {AxisBoundaryValue(0, AxisDirection::Negative, 1, 0.5)}, map);
        const std::uint64_t face_nodes = (2 * p + 1) * (p + 1);
        const std::uint64_t num_free = num_ids - face_nodes;
        ASSERT_EQ(map.view().num_global_dofs(), num_free) << p;

        // The new ids are a monotone map of the old ones within each group.
        const std::vector<std::uint64_t> after = map.vector();
        // Neighbouring elements share ids, so an entry may be written several times. An old id
        // that occurred in no element would keep NoId and fail the comparison below.
        std::vector<std::uint64_t> renumbered(num_ids, NoId);
        for (std::uint64_t i = 0; i < after.size(); ++i)
            renumbered[before[i]] = after[i];
        // One counter per group: walking the old ids upwards, each must receive the next number of
        // the group it landed in. This proves both that the order is kept and that neither group
        // has gaps.
        std::uint64_t free = 0, fixed = num_free;
        for (std::uint64_t old = 0; old < num_ids; ++old)
        {
            EXPECT_EQ(renumbered[old], renumbered[old] < num_free ? free++ : fixed++);
        }
        EXPECT_EQ(free, num_free);

        // Exactly the field 1 nodes of cells at x = 0 with local x index 0 are constrained.
        const LocationMapView view = map.view();
        for (std::uint64_t e = 0; e < grid.num_elements(); ++e)
        {
            const auto cell = grid.cell_multi_index(e);
            for_each_element_id<3>(p,
                                   [&](const MultiIndex<3>& node)
                                   {
                                       for (std::uint64_t f = 0; f < 2; ++f)
                                       {
                                           // Field 0 on the same face has to stay free, since the
                                           // boundary value names field 1 alone.
                                           const bool expected = f == 1 && cell[0] == 0 && node.index[0] == 0;
                                           EXPECT_EQ(view.entry(e, f, node.flat_index) >= num_free, expected);
                                       }
                                   });
        }
    }
}

TEST(Constraints, EmptyListAndUnreachedFaceKeepIds)
{
    // Only the lower left cell of a 3×3 grid is active: the upper faces are out of reach.
    const auto grid = grid_of<2>({3, 3}, {0});
    // One element of degree 2 has 3 × 3 nodes, hence the 9 dofs expected below.
    LocationMap map = numbered(grid, 2, 1);
    const std::vector<std::uint64_t> before = map.vector();
    constrain<2>(grid, 2, {}, map);
    EXPECT_EQ(map.vector(), before);
    EXPECT_EQ(map.view().num_global_dofs(), 9u);

    LocationMap other = numbered(grid, 2, 1);
    // The active cell sits at (0, 0), while the upper faces belong to cells with index 2, which
    // are inactive. The faces are those of the whole grid, not of the active region, so nothing is
    // constrained.
    constrain<2>(grid, 2,
                 {AxisBoundaryValue(0, AxisDirection::Positive, 0, 1.0),
                  AxisBoundaryValue(1, AxisDirection::Positive, 0, 1.0)},
                 other);
    EXPECT_EQ(other.vector(), before);
    EXPECT_EQ(other.view().num_global_dofs(), 9u);
}

TEST(Constraints, ValuesGoToFaceCornersLaterEntryWins)
{
    // With p = 3 the faces also carry nodes between the corners, which lets the test tell
    // constrained nodes from nodes that receive a value.
    const auto grid = grid_of<2>({2, 2}, {0, 1, 2, 3});
    const std::uint64_t p = 3;
    LocationMap map = numbered(grid, p, 1);
    const std::vector<AxisBoundaryValue> values = {AxisBoundaryValue(0, AxisDirection::Negative, 0, 1.0),
                                                   AxisBoundaryValue(1, AxisDirection::Negative, 0, 2.0)};
    constrain<2>(grid, p, values, map);
    // Sized by all ids, because the constrained ones lie beyond num_global_dofs(). The -1 marks
    // entries that were not written.
    std::vector<double> x(map.num_ids(), -1.0);
    set_constrained_values<2>(grid, p, values, map.view(), x);

    // Node positions on a grid of 2p+1 per axis; corners lie at multiples of p.
    const LocationMapView view = map.view();
    for (std::uint64_t e = 0; e < 4; ++e)
    {
        const auto cell = grid.cell_multi_index(e);
        for_each_element_id<2>(p,
                               [&](const MultiIndex<2>& node)
                               {
                                   const std::uint64_t gx = cell[0] * p + node.index[0];
                                   const std::uint64_t gy = cell[1] * p + node.index[1];
                                   // For p = 3 the lattice runs from 0 to 6 per axis and the
                                   // corners are 0, 3 and 6. A node such as (1, 0) is constrained
                                   // yet keeps -1.
                                   const bool corner = gx % p == 0 && gy % p == 0;
                                   double expected = -1.0;
                                   // The lower y face is tested first because it is the later
                                   // entry: (0, 0) lies on both faces and must hold 2, while (0,
                                   // 3) and (0, 6) hold 1.
                                   if (corner && gy == 0)
                                       expected = 2.0;
                                   else if (corner && gx == 0)
                                       expected = 1.0;
                                   EXPECT_EQ(x[view.entry(e, 0, node.flat_index)], expected)
                                       << gx << " " << gy;
                               });
    }
}

TEST(Constraints, FlagsOtherThanOneAreFreeAndBadAxesAreRefused)
{
    ConstrainedMarker marker(4);
    marker.mark_constrained(1);
    EXPECT_TRUE(ConstrainedMarker::is_dof(7));
    EXPECT_TRUE(ConstrainedMarker::is_constrained(1));
    EXPECT_EQ(marker.num_dofs(), 3u);
    // Id 1 is fixed, so the free ids 0, 2, 3 become 0, 1, 2 and id 1 becomes 3. The repeated 1
    // shows that equal ids stay equal.
    std::vector<std::uint64_t> ids = {3, 2, 1, 0, 1};
    renumber_free_then_fixed(std::move(marker), ids);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 1, 3, 0, 3}));

    const auto grid = grid_of<2>({1, 1}, {0});
    LocationMap map = numbered(grid, 1, 1);
    const std::vector<std::uint64_t> before = map.vector();
    // Axis 2 does not exist in two dimensions. The comparison after it makes sure the refusal
    // comes before any id is changed.
    EXPECT_THROW(constrain<2>(grid, 1, {AxisBoundaryValue(2, AxisDirection::Negative, 0, 0.0)}, map),
                 std::runtime_error);
    EXPECT_EQ(map.vector(), before);
    std::array<std::uint64_t, 3> vol{};
    EXPECT_THROW(aligned_surf_to_vol_coords<3>({1, 2}, 3, vol), std::runtime_error);
    // The assignment resets vol and passes it on in one step. The two surface coordinates go to
    // axes 0 and 2 in order, and the 9 on the fixed axis 1 is left alone.
    aligned_surf_to_vol_coords<3>({1, 2}, 1, vol = {0, 9, 0});
    EXPECT_EQ(vol, (std::array<std::uint64_t, 3>{1, 9, 2}));
}

} // namespace
