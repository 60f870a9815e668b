#pragma once

// Element values (one per element and field, such as stress integrated over the element) turned
// into values per node id, averaged over the elements whose corners touch the node.

#include "quenta/fcm/location_map.h"

#include <cstdint>
#include <vector>

namespace quenta::fcm
{

// `values` holds the value of element e and field f at e · num_fields + f, `weights` one weight per
// element; the view's ids lie in 0 .. num_ids - 1. The values are summed as they are and divided by
// the summed weights, so values already multiplied by their weight give the weighted mean. Only the
// 8 corner nodes of an element receive values; the other ids stay 0, and an id whose weight sum is
// about zero keeps its undivided sum.
std::vector<double> element_stress_average(const std::vector<double>& values,
                                           const std::vector<double>& weights, const LocationMapView& view,
                                           std::uint64_t degree);

} // namespace quenta::fcm
