/*
 * Gives the ids of a cell's nodes even when the cell is not active. Active cells are answered
 * straight from the active map; for the others, the ids are gathered from active neighbors that
 * share nodes with the cell. Gathered results sit in a buffer owned by the object, so a returned
 * span holds only until the next gathering call, and two threads must not share one object.
 */
#include "quenta/fcm/inactive_location_map.h"

#include <algorithm>

namespace quenta::fcm
{

// The buffer has room for all fields of one cell, so that gathering never reallocates it. The
// degree must be the one that the active map was numbered with.
template <std::size_t D>
InactiveLocationMap<D>::InactiveLocationMap(LocationMapView active_map, std::uint64_t degree)
    : buffer_(active_map.num_fields() * active_map.num_element_ids(), NoId), active_map_(active_map),
      degree_(degree)
{
}

template <std::size_t D>
util::Span<const std::uint64_t> InactiveLocationMap<D>::element(const SparseGrid<D>& grid,
                                                                const ActiveIndex<D>& index)
{
    if (index.active_index != NoId)
    {
        return active_map_.element(index.active_index);
    }
    return gather(grid, index.cell, 0, active_map_.num_fields());
}

template <std::size_t D>
util::Span<const std::uint64_t>
InactiveLocationMap<D>::field(const SparseGrid<D>& grid, const ActiveIndex<D>& index, std::uint64_t field)
{
    if (index.active_index != NoId)
    {
        return active_map_.field(index.active_index, field);
    }
    return gather(grid, index.cell, field, 1);
}

template <std::size_t D>
util::Span<const std::uint64_t>
InactiveLocationMap<D>::gather(const SparseGrid<D>& grid, const std::array<std::uint64_t, D>& cell,
                               std::uint64_t first_field, std::uint64_t num_fields)
{
    // Writes the ids of the neighbors into a common node lattice, then reads back the nodes of the
    // cell itself. Nodes that no active neighbor touches stay NoId.
    const std::uint64_t p = degree_;
    const std::uint64_t num_nodes = active_map_.num_element_ids();
    std::fill(buffer_.begin(), buffer_.end(), NoId);

    // The node lattice of the block of up to 3^D cells around the cell, one layer per field.
    std::array<std::uint64_t, D + 1> lattice_sizes;
    std::array<std::uint64_t, D> lower;
    for (std::size_t d = 0; d < D; ++d)
    {
        // Three cells of p + 1 nodes that share their border nodes span 3p + 1 nodes, so 7 for p =
        // 2.
        lattice_sizes[d] = 3 * p + 1;
        // At the lower edge of the grid the block starts at the cell itself, since 0 - 1 would
        // wrap around.
        lower[d] = cell[d] > 0 ? cell[d] - 1 : 0;
    }
    lattice_sizes[D] = num_fields;
    const std::array<std::uint64_t, D + 1> strides = size_to_offset(lattice_sizes);
    std::vector<std::uint64_t>& lattice = lattice_;
    lattice.assign(strides[D] * num_fields, NoId);
    const auto lattice_index =
        [&](const std::array<std::uint64_t, D>& c, const std::array<std::uint64_t, D>& a, std::uint64_t layer)
    {
        std::uint64_t i = layer * strides[D];
        for (std::size_t d = 0; d < D; ++d)
        {
            // Neighbors meet on the same lattice node. With p = 2 and cell 5, lower is 4: node 2
            // of cell 4 gives 2 + 0, and node 0 of cell 5 gives 0 + 2.
            i += (a[d] + p * (c[d] - lower[d])) * strides[d];
        }
        return i;
    };

    const std::array<std::uint64_t, D> cell_offsets = size_to_offset(grid.num_cells());
    for_each_neighbor<D>(
        cell, grid,
        [&](const std::array<std::uint64_t, D>& c)
        {
            const std::uint64_t e = grid.active_index(ravel(c, cell_offsets));
            if (e == NoId)
            {
                return;
            }
            for (std::uint64_t f = 0; f < num_fields; ++f)
            {
                const util::Span<const std::uint64_t> ids = active_map_.field(e, first_field + f);
                for_each_element_id<D>(p,
                                       [&](const MultiIndex<D>& node) {
                                           lattice.at(lattice_index(c, node.index, f)) = ids[node.flat_index];
                                       });
            }
        },
        1);

    bool any = false;
    for (std::uint64_t f = 0; f < num_fields; ++f)
    {
        for_each_element_id<D>(p,
                               [&](const MultiIndex<D>& node)
                               {
                                   const std::uint64_t id = lattice.at(lattice_index(cell, node.index, f));
                                   // The fields are packed from the front of the buffer, whatever
                                   // first_field was.
                                   buffer_.at(f * num_nodes + node.flat_index) = id;
                                   any = any || id != NoId;
                               });
    }
    // An empty span tells the caller that the cell touches no active one.
    if (!any)
    {
        return {};
    }
    return util::Span<const std::uint64_t>(buffer_.data(), num_fields * num_nodes);
}

template class InactiveLocationMap<2>;
template class InactiveLocationMap<3>;

} // namespace quenta::fcm
