/*
 * Exercises the storage of node ids per element and field, and the views that read and write it. A
 * map owns one flat array, ordered by element, then field, then node, and its views address that
 * same array, so a write through a view shows in the map. The later tests check that the count of
 * free ids must be set before it can be read, and that a map can be filled with consecutive ids.
 */
#include "quenta/fcm/location_map.h"

#include "../util/log_capture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{

using namespace quenta::fcm;

TEST(LocationMap, LayoutAndViews)
{
    LocationMap map(2, 3, 8);
    // The count is of distinct values, and NoId counts as one of them; a map without elements
    // holds no value and gives 0.
    EXPECT_EQ(map.num_ids(), 1u) << "every entry is NoId";
    EXPECT_EQ(LocationMap(0, 3, 8).num_ids(), 0u);

    std::iota(map.begin(), map.end(), 0);
    LocationMapView view = map;
    EXPECT_EQ(view.num_elements(), 2u);
    // Eight nodes per field and three fields make 24 ids per element, so the index is 1 * 24 + 2 *
    // 8 + 5 = 45.
    EXPECT_EQ(view.index(1, 2, 5), 45u);
    EXPECT_EQ(view.entry(1, 2, 5), 45u);
    EXPECT_EQ(view.element(1)[0], 24u);
    EXPECT_EQ(view.element(1).size(), 24u);
    EXPECT_EQ(view.field(1, 2)[0], 40u);
    EXPECT_EQ(view.field(1, 2).size(), 8u);
    view.entry(0, 1, 2) = 99;
    EXPECT_EQ(map.vector()[10], 99u);

    const LocationMapView whole = view.subview(0, 2);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), view.begin(), view.end()));
    const LocationMapView second = view.subview(1, 1);
    EXPECT_EQ(second.num_elements(), 1u);
    EXPECT_EQ(second.entry(0, 2, 5), 45u);
    EXPECT_EQ(view.subview(2, 0).num_elements(), 0u);
    EXPECT_EQ(view.subview(2, 0).size(), 0u);

    // Ids behind the last whole element are reached only through begin/end.
    std::vector<std::uint64_t> ten(10, NoId);
    // 10 / 4 rounds down to 2 elements, which leaves two ids over.
    EXPECT_EQ(LocationMapView(ten, NoId, 1, 4).num_elements(), 2u);

    // Moving keeps the storage.
    const std::uint64_t* storage = map.begin();
    LocationMap moved = std::move(map);
    EXPECT_EQ(moved.begin(), storage);
}

TEST(LocationMap, DofCount)
{
    LocationMap map(1, 1, 4);
    expect_failure([&] { map.view().num_global_dofs(); }, "num_global_dofs_unsafe() != NoId",
                   "num_global_dofs is uninitialized");
    // Unset, every id but NoId counts as free.
    EXPECT_TRUE(map.view().is_unconstrained(12345));
    EXPECT_FALSE(map.view().is_unconstrained(NoId));

    // Zero is a valid count, distinct from the unset state that fails above.
    map.set_num_dofs(0);
    EXPECT_EQ(map.view().num_global_dofs(), 0u);
    map.set_num_dofs(2);
    EXPECT_TRUE(map.view().is_unconstrained(1));
    EXPECT_FALSE(map.view().is_unconstrained(2));
}

TEST(LocationMap, UniformlyPopulate)
{
    LocationMap map(2, 2, 1);
    uniformly_populate(map, 10);
    EXPECT_EQ(map.vector(), (std::vector<std::uint64_t>{10, 11, 12, 13}));
    EXPECT_EQ(map.num_ids(), 4u);
}

} // namespace
