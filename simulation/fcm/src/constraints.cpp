/*
 * Imposes fixed values on faces of a structured grid by way of the location map. constrain marks
 * the ids on the given faces and renumbers the map so that free ids come first and fixed ids after
 * them. set_constrained_values then writes the prescribed values into a vector indexed by the ids
 * of the map it is given, so a vector in the new numbering needs the map as constrain left it.
 */
#include "quenta/fcm/constraints.h"

#include <algorithm>
#include <stdexcept>

namespace quenta::fcm
{

namespace
{

// The axis later indexes std::array without a bounds check, so this has to run before on_face.
template <std::size_t D> void check_axes(const std::vector<AxisBoundaryValue>& values)
{
    for (const AxisBoundaryValue& value : values)
    {
        if (!(value.axis < D))
        {
            util::assertion_failed("value.axis < D", "axis is out of bounds");
        }
    }
}

template <std::size_t D>
bool on_face(const AxisBoundaryValue& value, const std::array<std::uint64_t, D>& cell,
             const std::array<std::uint64_t, D>& num_cells)
{
    // With 4 cells along the axis, the positive face belongs to layer 3 and the negative one to
    // layer 0.
    const std::uint64_t layer = value.direction == AxisDirection::Positive ? num_cells[value.axis] - 1 : 0;
    return cell[value.axis] == layer;
}

} // namespace

std::uint64_t ConstrainedMarker::num_dofs() const
{
    return static_cast<std::uint64_t>(std::count_if(flags_.begin(), flags_.end(), is_dof));
}

template <std::size_t D>
void mark_constrained(const SparseGrid<D>& grid, std::uint64_t degree,
                      const std::vector<AxisBoundaryValue>& values, LocationMapView map,
                      ConstrainedMarker& marker)
{
    check_axes<D>(values);
    for_each_active_element<D>(
        grid,
        [&](const ActiveIndex<D>& element)
        {
            for (const AxisBoundaryValue& value : values)
            {
                if (!on_face<D>(value, element.cell, grid.num_cells()))
                {
                    continue;
                }
                // Every node on the face is marked, not just the corners, because the higher
                // functions there must be held fixed too.
                for_each_boundary_id<D>(degree, value.axis, value.direction,
                                        [&](const std::array<std::uint64_t, D>& node) {
                                            marker.mark_constrained(map.entry(
                                                element.active_index, value.field, ravel(node, degree + 1)));
                                        });
            }
        });
}

template <std::size_t D>
void set_constrained_values(const SparseGrid<D>& grid, std::uint64_t degree,
                            const std::vector<AxisBoundaryValue>& values, LocationMapView map,
                            util::Span<double> x)
{
    check_axes<D>(values);
    // Values form the outer loop, so where two faces share a corner id the later value in the list
    // wins across all elements.
    for (const AxisBoundaryValue& value : values)
    {
        for_each_active_element<D>(
            grid,
            [&](const ActiveIndex<D>& element)
            {
                if (!on_face<D>(value, element.cell, grid.num_cells()))
                {
                    return;
                }
                // The corners: each other axis at node 0 or p.
                for_each_boundary_id<D>(
                    1, value.axis, value.direction,
                    [&](std::array<std::uint64_t, D> corner)
                    {
                        for (std::uint64_t& i : corner)
                        {
                            i *= degree;
                        }
                        x[map.entry(element.active_index, value.field, ravel(corner, degree + 1))] =
                            value.value;
                    });
            });
    }
}

void renumber_free_then_fixed(ConstrainedMarker&& marker, util::Span<std::uint64_t> ids)
{
    // Must be read before get_flags moves the flags out of the marker.
    const std::uint64_t num_free = marker.num_dofs();
    std::vector<std::uint64_t> new_ids = std::move(marker).get_flags();
    std::uint64_t next_free = 0;
    std::uint64_t next_fixed = num_free;
    for (std::uint64_t& flag : new_ids)
    {
        // Each slot is read as a flag and then reused for the new id of that old id. Flags (free,
        // fixed, free, fixed) become (0, 2, 1, 3), so the order within each group is kept.
        flag = ConstrainedMarker::is_dof(flag) ? next_free++ : next_fixed++;
    }
    for (std::uint64_t& id : ids)
    {
        id = new_ids[id];
    }
}

template <std::size_t D>
void constrain(const SparseGrid<D>& grid, std::uint64_t degree, const std::vector<AxisBoundaryValue>& values,
               LocationMap& map)
{
    const std::uint64_t num_ids = map.num_ids();
    if (values.empty())
    {
        // Without boundary values every id is free and the numbering stays as it is.
        map.set_num_dofs(num_ids);
        return;
    }
    // The marker is indexed by id: a gap or a NoId in the numbering would index past it.
    const std::uint64_t largest = map.begin() == map.end() ? 0 : *std::max_element(map.begin(), map.end());
    // num_ids counts distinct ids, so this comparison is enough to find a gap: ids 0, 1, 3 give
    // num_ids 3 and largest 3, and are refused.
    if (!(largest < num_ids))
    {
        util::assertion_failed("largest < num_ids", "constrain needs the ids 0 .. num_ids - 1 without gaps");
    }
    ConstrainedMarker marker(num_ids);
    mark_constrained<D>(grid, degree, values, map.view(), marker);
    // Taken before the marker is handed over below. Afterwards an id is free exactly when it is
    // less than this number.
    map.set_num_dofs(marker.num_dofs());
    renumber_free_then_fixed(std::move(marker),
                             util::Span<std::uint64_t>(map.begin(), map.end() - map.begin()));
}

template void mark_constrained<2>(const SparseGrid<2>&, std::uint64_t, const std::vector<AxisBoundaryValue>&,
                                  LocationMapView, ConstrainedMarker&);
template void mark_constrained<3>(const SparseGrid<3>&, std::uint64_t, const std::vector<AxisBoundaryValue>&,
                                  LocationMapView, ConstrainedMarker&);
template void set_constrained_values<2>(const SparseGrid<2>&, std::uint64_t,
                                        const std::vector<AxisBoundaryValue>&, LocationMapView,
                                        util::Span<double>);
template void set_constrained_values<3>(const SparseGrid<3>&, std::uint64_t,
                                        const std::vector<AxisBoundaryValue>&, LocationMapView,
                                        util::Span<double>);
template void constrain<2>(const SparseGrid<2>&, std::uint64_t, const std::vector<AxisBoundaryValue>&,
                           LocationMap&);
template void constrain<3>(const SparseGrid<3>&, std::uint64_t, const std::vector<AxisBoundaryValue>&,
                           LocationMap&);

} // namespace quenta::fcm
