#pragma once

// Dof ids of several kinds (the nodes of the meshes, rigid-body elements, ...) in one id array,
// in consecutive blocks. Ids are global over the whole array; each block presents its part as a
// location map view with its own fields and element size.

#include "quenta/fcm/location_map.h"
#include "quenta/fcm/mesh_assembly.h"
#include "quenta/util/span.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ranges>
#include <vector>

namespace quenta::fcm
{

class LocationMapBlock
{
public:
    // Presents the block's ids, with the map's dof count, as a view.
    using ViewFactory = std::function<LocationMapView(util::Span<std::uint64_t> ids, std::uint64_t num_dofs)>;

    LocationMapBlock& set_num_ids(std::uint64_t n)
    {
        num_ids = n;
        return *this;
    }
    LocationMapBlock& set_view_factory(ViewFactory factory)
    {
        view_factory = std::move(factory);
        return *this;
    }

    std::uint64_t num_ids = 0;
    ViewFactory view_factory;
};

class BlockLocationMap
{
public:
    // At least one block; every id starts as NoId.
    explicit BlockLocationMap(std::vector<LocationMapBlock> blocks);

    // Views carry the dof count of the moment: fetch them again after the constraint step.
    LocationMapView get_block_map(std::uint64_t i) const;

    // The block views in block order, built as the range is read.
    auto blocks_view() const
    {
        return std::views::iota(std::uint64_t{0}, static_cast<std::uint64_t>(blocks_.size())) |
               std::views::transform([this](std::uint64_t i) { return get_block_map(i); });
    }

    std::uint64_t* begin() { return ids_.data(); }
    std::uint64_t* end() { return ids_.data() + ids_.size(); }
    const std::uint64_t* begin() const { return ids_.data(); }
    const std::uint64_t* end() const { return ids_.data() + ids_.size(); }

    const std::vector<std::uint64_t>& offsets() const { return offsets_; }

    // The number of distinct ids in the whole array (NoId counts as one where present).
    std::uint64_t num_ids() const;
    // The free dofs once set, else every distinct id.
    std::uint64_t num_dofs() const { return num_dofs_ != NoId ? num_dofs_ : num_ids(); }
    void set_num_dofs(std::uint64_t n) { num_dofs_ = n; }
    std::uint64_t num_elements() const;

private:
    std::vector<LocationMapBlock> blocks_;
    std::vector<std::uint64_t> offsets_;
    std::vector<std::uint64_t> ids_;
    std::uint64_t num_dofs_ = NoId;
};

// Builds every block's view once; fails only where a block's factory fails.
void check_entries(const BlockLocationMap& map);

// Appends the block of all meshes of the assembly: (p+1)^D ids per field and element, to be
// numbered with populate_location_map through its view.
template <std::size_t D>
void add_location_map_blocks(const MeshAssembly<D>& assembly, std::uint64_t p, std::uint64_t num_fields,
                             std::vector<LocationMapBlock>& blocks);

} // namespace quenta::fcm
