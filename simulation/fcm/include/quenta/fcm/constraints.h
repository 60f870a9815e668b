#pragma once

// Strong (Dirichlet) constraints on the bounding faces of a grid. Constraining renumbers the ids of
// a location map so that free ids come first (0 .. num_dofs - 1, the rows of the system) and
// constrained ids follow; constrained values are read from a separate array indexed by
// id - num_dofs.
//
// The element loops index the map with mesh-local element positions, so the map must be that of
// one grid alone.

#include "quenta/fcm/location_map.h"
#include "quenta/fcm/multi_index.h"
#include "quenta/fcm/no_id.h"
#include "quenta/fcm/sparse_grid.h"
#include "quenta/util/grid_geometry.h"
#include "quenta/util/logging.h"
#include "quenta/util/span.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenta::fcm
{

struct AxisBoundaryValue
{
    AxisBoundaryValue(std::uint8_t axis_, AxisDirection direction_, std::uint8_t field_, double value_)
        : axis(axis_), direction(direction_), field(field_), value(value_)
    {
    }

    std::uint8_t axis;
    // Positive: the face at the upper end of the axis; Negative: the lower one.
    AxisDirection direction;
    std::uint8_t field;
    double value;
};

// One flag per location-map id: 1 is constrained, anything else free.
class ConstrainedMarker
{
public:
    explicit ConstrainedMarker(std::uint64_t n) : flags_(n, 0) {}

    void mark_constrained(std::uint64_t i) { flags_[i] = 1; }
    bool constrained(std::uint64_t i) const { return is_constrained(flags_[i]); }
    static bool is_constrained(std::uint64_t flag) { return flag == 1; }
    static bool is_dof(std::uint64_t flag) { return flag != 1; }

    std::uint64_t num_dofs() const;
    std::uint64_t size() const { return flags_.size(); }

    std::vector<std::uint64_t> get_flags() && { return std::move(flags_); }

private:
    std::vector<std::uint64_t> flags_;
};

struct ConstrainedIds
{
    std::uint64_t num_dofs;

    bool is_constrained(std::uint64_t id) const { return id >= num_dofs; }
    bool is_dof(std::uint64_t id) const { return id < num_dofs; }
};

// Inserts the (D-1)-index of a face into a volume index around the slot `axis`, which keeps its
// value.
template <std::size_t D>
void aligned_surf_to_vol_coords(const std::array<std::uint64_t, D - 1>& surf, std::size_t axis,
                                std::array<std::uint64_t, D>& vol)
{
    if (!(axis < D))
    {
        util::assertion_failed("axis < D", "axis is out of bounds");
    }
    for (std::size_t d = 0, s = 0; d < D; ++d)
    {
        if (d != axis)
        {
            vol[d] = surf[s++];
        }
    }
}

// Calls f with the (p+1)^(D-1) node multi-indices of one element face, the first remaining axis
// fastest.
template <std::size_t D, typename F>
void for_each_boundary_id(std::uint64_t degree, std::size_t axis, AxisDirection direction, F&& f)
{
    std::array<std::uint64_t, D> node{};
    node[axis] = direction == AxisDirection::Positive ? degree : 0;
    for_each_multi_index<D - 1>(degree + 1,
                                [&](const MultiIndex<D - 1>& surf)
                                {
                                    aligned_surf_to_vol_coords<D>(surf.index, axis, node);
                                    f(node);
                                });
}

template <std::size_t D>
void mark_constrained(const SparseGrid<D>& grid, std::uint64_t degree,
                      const std::vector<AxisBoundaryValue>& values, LocationMapView map,
                      ConstrainedMarker& marker);

// Writes each value at the face corners only; the other entries of x keep their content.
template <std::size_t D>
void set_constrained_values(const SparseGrid<D>& grid, std::uint64_t degree,
                            const std::vector<AxisBoundaryValue>& values, LocationMapView map,
                            util::Span<double> x);

// Marks, counts and renumbers the map free ids first. Its ids must be exactly 0 .. num_ids - 1.
template <std::size_t D>
void constrain(const SparseGrid<D>& grid, std::uint64_t degree, const std::vector<AxisBoundaryValue>& values,
               LocationMap& map);

void renumber_free_then_fixed(ConstrainedMarker&& marker, util::Span<std::uint64_t> ids);

} // namespace quenta::fcm
