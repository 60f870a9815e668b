#pragma once

// Which cells of an element grid hold an element, and their numbers.
//
// Two numberings coexist. The table stores element numbers, which for the meshes of an assembly
// continue those of the earlier meshes (the first number of a mesh is the count of elements
// before it); `active_index` answers with them. The mesh-local position n (0 .. num_elements - 1)
// is the place of the cell in ascending flat order; `cell_index`, `cell_multi_index` and the
// per-element loops use it. For a lone mesh numbered from 0 the two coincide.

#include "quenta/fcm/no_id.h"
#include "quenta/util/grid_geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace quenta::fcm
{

namespace detail
{

[[noreturn]] inline void fail_subscript()
{
    throw std::out_of_range("invalid vector subscript");
}

inline std::uint64_t checked_entry(const std::vector<std::uint64_t>& table, std::uint64_t i)
{
    if (i >= table.size())
    {
        fail_subscript();
    }
    return table[i];
}

} // namespace detail

template <std::size_t D> class SparseGrid
{
public:
    using Ijk = std::array<std::uint64_t, D>;

    // `global_to_active` holds per cell in flat order its element number or NoId; it is taken as
    // given.
    SparseGrid(const Ijk& num_cells, std::vector<std::uint64_t> global_to_active)
        : num_cells_(num_cells), global_to_active_map_(std::move(global_to_active))
    {
        for (std::uint64_t flat = 0; flat < global_to_active_map_.size(); ++flat)
        {
            if (global_to_active_map_[flat] != NoId)
            {
                active_to_global_map_.push_back(flat);
            }
        }
    }

    const Ijk& num_cells() const { return num_cells_; }
    std::uint64_t num_elements() const { return active_to_global_map_.size(); }

    // The element number of the cell, NoId when inactive.
    std::uint64_t active_index(std::uint64_t flat) const
    {
        return detail::checked_entry(global_to_active_map_, flat);
    }
    bool is_active(std::uint64_t flat) const { return active_index(flat) != NoId; }

    // The flat cell index of mesh-local element n.
    std::uint64_t cell_index(std::uint64_t n) const
    {
        return detail::checked_entry(active_to_global_map_, n);
    }
    Ijk cell_multi_index(std::uint64_t n) const { return unravel(cell_index(n)); }

    Ijk unravel(std::uint64_t flat) const { return fcm::unravel(flat, size_to_offset(num_cells_)); }

private:
    Ijk num_cells_;
    std::vector<std::uint64_t> global_to_active_map_;
    std::vector<std::uint64_t> active_to_global_map_;
};

// Answers like a sparse grid from a table owned elsewhere (which must outlive the filter).
template <std::size_t D> class ActiveFilter
{
public:
    explicit ActiveFilter(const std::vector<std::uint64_t>& global_to_active) : table_(&global_to_active) {}

    std::uint64_t active_index(std::uint64_t flat) const { return detail::checked_entry(*table_, flat); }
    bool is_active(std::uint64_t flat) const { return active_index(flat) != NoId; }

private:
    const std::vector<std::uint64_t>* table_;
};

} // namespace quenta::fcm
