#pragma once

// The ids on the nodes of any cell of a sparse grid: an active cell's element ids, or for an
// inactive cell the ids its active neighbours give to its nodes (NoId where none touches a node).
//
// The spans returned for inactive cells point into the object's own buffer and hold until the
// next call on the same object: use one object per thread.

#include "quenta/fcm/location_map.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/sparse_grid.h"
#include "quenta/util/span.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenta::fcm
{

template <std::size_t D> class InactiveLocationMap
{
public:
    // `active_map` is indexed by the element numbers the sparse grids store (the map of the whole
    // assembly, or of a lone mesh numbered from 0), numbered for the given degree.
    InactiveLocationMap(LocationMapView active_map, std::uint64_t degree);

    // All fields' ids of the cell of `index`, whose active_index is the grid's element number or
    // NoId; an empty span when no active neighbour touches the cell.
    util::Span<const std::uint64_t> element(const SparseGrid<D>& grid, const ActiveIndex<D>& index);
    util::Span<const std::uint64_t> field(const SparseGrid<D>& grid, const ActiveIndex<D>& index,
                                          std::uint64_t field);

    LocationMapView active_map() const { return active_map_; }
    std::uint64_t num_ids() const { return active_map_.num_ids(); }
    std::uint64_t num_fields() const { return active_map_.num_fields(); }
    std::uint64_t num_element_ids() const { return active_map_.num_element_ids(); }
    std::uint64_t num_elements() const { return active_map_.num_elements(); }

private:
    // Fills the buffer for fields first .. first + count - 1 of an inactive cell.
    util::Span<const std::uint64_t> gather(const SparseGrid<D>& grid,
                                           const std::array<std::uint64_t, D>& cell,
                                           std::uint64_t first_field, std::uint64_t num_fields);

    std::vector<std::uint64_t> buffer_;
    // The node lattice around an inactive cell, kept to spare an allocation per call.
    std::vector<std::uint64_t> lattice_;
    LocationMapView active_map_;
    std::uint64_t degree_;
};

extern template class InactiveLocationMap<2>;
extern template class InactiveLocationMap<3>;

} // namespace quenta::fcm
