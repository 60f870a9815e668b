/*
 * Checks a location map that keeps the ids of several blocks in one contiguous array and hands out
 * a view per block. Block sizes fix the offsets, and a factory stored with the block turns its
 * part of the array into a view with its own element layout. The second test combines a block for
 * two meshes with a hand-made one and numbers them in sequence, where the second block starts from
 * the id count of the first.
 */
#include "quenta/fcm/block_location_map.h"

#include "../util/log_capture.h"
#include "quenta/fcm/node_numbering.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace quenta::fcm;

// Captures by value, because the factory runs after this function has returned. An element takes
// fields * element_ids ids, so block(10, 1, 5) has 2 elements and block(6, 2, 1) has 3.
LocationMapBlock block(std::uint64_t num_ids, std::uint64_t fields, std::uint64_t element_ids)
{
    return LocationMapBlock().set_num_ids(num_ids).set_view_factory(
        [=](quenta::util::Span<std::uint64_t> ids, std::uint64_t num_dofs)
        { return LocationMapView(ids, num_dofs, fields, element_ids); });
}

TEST(BlockLocationMap, OffsetsAndDofCount)
{
    BlockLocationMap map({block(10, 1, 5), block(6, 2, 1), block(0, 1, 1)});
    EXPECT_EQ(map.offsets(), (std::vector<std::uint64_t>{0, 10, 16}));
    EXPECT_EQ(map.end() - map.begin(), 16);
    // The ids still hold 0, and the count is the largest id plus one, hence 1. Until set_num_dofs
    // is called, num_dofs() gives that same number.
    EXPECT_EQ(map.num_ids(), 1u);
    EXPECT_EQ(map.num_dofs(), 1u);
    EXPECT_EQ(map.get_block_map(1).begin(), map.begin() + 10);
    EXPECT_EQ(map.get_block_map(1).size(), 6u);
    EXPECT_EQ(map.get_block_map(2).num_elements(), 0u);
    EXPECT_EQ(map.num_elements(), 2u + 3u);

    // A block view has no such fallback: it throws until the map's dof count is set, and a view
    // fetched afterwards reports 12.
    EXPECT_THROW(map.get_block_map(0).num_global_dofs(), std::runtime_error);
    map.set_num_dofs(12);
    EXPECT_EQ(map.num_dofs(), 12u);
    EXPECT_EQ(map.get_block_map(0).num_global_dofs(), 12u);

    expect_failure([] { BlockLocationMap(std::vector<LocationMapBlock>{}); }, "not blocks_.empty()",
                   "cannot create a location map with zero blocks");
    // A block without a factory can be stored; the failure appears once its view is needed.
    const BlockLocationMap without_factory({LocationMapBlock().set_num_ids(3)});
    EXPECT_THROW(check_entries(without_factory), std::bad_function_call);
    EXPECT_EQ(BlockLocationMap({block(0, 1, 1)}).num_dofs(), 0u);
}

TEST(BlockLocationMap, MeshesAndRigidBodies)
{
    // Meshes with 5 and 7 elements (element numbers of the second from 5), p = 1, 3 fields.
    MeshAssembly<3> assembly(GridGeometry<3>({0, 0, 0}, {12, 1, 1}, {12, 1, 1}));
    std::vector<std::uint64_t> first(5, 0);
    std::vector<std::uint64_t> second(7, 0);
    for (std::uint64_t i = 0; i < 5; ++i)
        first[i] = i;
    for (std::uint64_t i = 0; i < 7; ++i)
        second[i] = 5 + i;
    assembly.add(SparseGridMesh<3>(GridGeometry<3>({0, 0, 0}, {5, 1, 1}, {5, 1, 1}), first));
    assembly.add(SparseGridMesh<3>(GridGeometry<3>({5, 0, 0}, {7, 1, 1}, {7, 1, 1}), second));

    std::vector<LocationMapBlock> blocks;
    add_location_map_blocks<3>(assembly, 1, 3, blocks);
    ASSERT_EQ(blocks.size(), 1u);
    // Both meshes share one block: 12 elements * 8 functions * 3 fields = 288 ids.
    EXPECT_EQ(blocks[0].num_ids, 288u);
    blocks.push_back(block(12, 6, 1));
    BlockLocationMap map(std::move(blocks));
    EXPECT_EQ(map.get_block_map(0).num_elements(), 12u);
    EXPECT_EQ(map.num_elements(), 14u);
    check_entries(map);

    // Numbered block by block, the ids of the whole array run from 0 without gaps.
    populate_location_map(assembly, 1, map.get_block_map(0));
    // Read after the mesh block is numbered, as it is the first free id. The meshes meet at x = 5
    // but do not share nodes there: 24 + 32 nodes * 3 fields = 168 ids, so the next block gets 168
    // to 179.
    const std::uint64_t mesh_ids = map.get_block_map(0).num_ids();
    EXPECT_EQ(mesh_ids, 3u * (6 * 4 + 8 * 4));
    uniformly_populate(map.get_block_map(1), mesh_ids);
    EXPECT_EQ(map.num_ids(), mesh_ids + 12);
    EXPECT_EQ(*std::max_element(map.begin(), map.end()), mesh_ids + 11);
}

} // namespace
