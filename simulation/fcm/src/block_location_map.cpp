/*
 * Keeps the ids of several location map blocks in one array, block after block. A block brings its
 * number of ids and a factory that turns its stretch of the array into a view, so blocks can
 * differ in layout while counting runs over the whole array.
 */
#include "quenta/fcm/block_location_map.h"

#include "quenta/fcm/multi_index.h"
#include "quenta/util/logging.h"

namespace quenta::fcm
{

BlockLocationMap::BlockLocationMap(std::vector<LocationMapBlock> blocks) : blocks_(std::move(blocks))
{
    if (!(!blocks_.empty()))
    {
        util::assertion_failed("not blocks_.empty()", "cannot create a location map with zero blocks");
    }
    std::uint64_t total = 0;
    for (const LocationMapBlock& block : blocks_)
    {
        // The offset is the total before this block is added: blocks of 10, 6 and 4 ids start at
        // 0, 10 and 16.
        offsets_.push_back(total);
        total += block.num_ids;
    }
    ids_.assign(total, NoId);
}

LocationMapView BlockLocationMap::get_block_map(std::uint64_t i) const
{
    // Views are how the numbering writes into the map.
    auto* ids = const_cast<std::uint64_t*>(ids_.data()) + offsets_[i];
    // The view points into ids_, so it must not outlive this map. It is given num_dofs_ as it
    // stands at this call.
    return blocks_[i].view_factory(util::Span<std::uint64_t>(ids, blocks_[i].num_ids), num_dofs_);
}

std::uint64_t BlockLocationMap::num_ids() const
{
    // Counted over all blocks together, since an id shared by two blocks must count once.
    return count_distinct_ids(begin(), end());
}

std::uint64_t BlockLocationMap::num_elements() const
{
    std::uint64_t n = 0;
    for (const LocationMapView& view : blocks_view())
    {
        n += view.num_elements();
    }
    return n;
}

void check_entries(const BlockLocationMap& map)
{
    for (const LocationMapView& view : map.blocks_view())
    {
        static_cast<void>(view);
    }
}

template <std::size_t D>
void add_location_map_blocks(const MeshAssembly<D>& assembly, std::uint64_t p, std::uint64_t num_fields,
                             std::vector<LocationMapBlock>& blocks)
{
    const std::uint64_t num_elements = count_elements(assembly);
    const std::uint64_t num_element_ids = num_element_nodes<D>(p);
    // With 3 fields, 8 ids per element and 10 elements the block holds 240 ids. The factory
    // captures its numbers by value because it runs after this function has returned.
    blocks.push_back(
        LocationMapBlock()
            .set_num_ids(num_fields * num_element_ids * num_elements)
            .set_view_factory(
                [num_fields, num_element_ids](util::Span<std::uint64_t> ids, std::uint64_t num_dofs)
                { return LocationMapView(ids, num_dofs, num_fields, num_element_ids); }));
}

template void add_location_map_blocks<3>(const MeshAssembly<3>&, std::uint64_t, std::uint64_t,
                                         std::vector<LocationMapBlock>&);

} // namespace quenta::fcm
