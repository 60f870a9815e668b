/*
 * Counts and fills the ids of a location map.
 */
#include "quenta/fcm/location_map.h"

#include "quenta/util/logging.h"

#include <algorithm>
#include <numeric>

namespace quenta::fcm
{

// Sorts a copy, so the map keeps its order; {4, 2, 4} gives 2. NoId would count as an id too.
std::uint64_t count_distinct_ids(const std::uint64_t* begin, const std::uint64_t* end)
{
    std::vector<std::uint64_t> sorted(begin, end);
    std::sort(sorted.begin(), sorted.end());
    return static_cast<std::uint64_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

std::uint64_t LocationMapView::num_ids() const
{
    return count_distinct_ids(begin(), end());
}

// NoId marks a count that was never set.
std::uint64_t LocationMapView::num_global_dofs() const
{
    if (!(num_global_dofs_unsafe() != NoId))
    {
        util::assertion_failed("num_global_dofs_unsafe() != NoId", "num_global_dofs is uninitialized");
    }
    return num_global_dofs_unsafe();
}

// Numbers consecutively, so no two entries share an id.
void uniformly_populate(LocationMapView view, std::uint64_t first)
{
    std::iota(view.begin(), view.end(), first);
}

} // namespace quenta::fcm
