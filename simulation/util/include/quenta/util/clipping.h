#pragma once

// Cutting surfaces along the cells of a grid, so that every piece lies in one cell.

#include "quenta/util/axis_aligned_box.h"
#include "quenta/util/grid_geometry.h"
#include "quenta/util/polygon.h"

#include <vector>

namespace quenta::util
{

// The part of a convex polygon inside the box, clipped against the box's six planes in the order
// x min, x max, y min, y max, z min, z max. A vertex within the tolerance of a plane counts as on
// it: a polygon lying in a plane passes it whole, one that only touches it from outside is dropped.
template <typename T> Polygon<3, T> clip(Polygon<3, T> polygon, const AxisAlignedBox<3, T>& box, T eps);

extern template Polygon<3, double> clip(Polygon<3, double>, const AxisAlignedBox<3, double>&, double);
extern template Polygon<3, float> clip(Polygon<3, float>, const AxisAlignedBox<3, float>&, float);

// Splits every triangle of the soup (nine coordinates each) along the grid's cells. The first
// piece of a triangle takes its slot, the others are appended; a triangle that yields no piece
// stays as it was. Fails, as the grid's find does, for a triangle reaching outside the grid;
// triangles split before the failing one stay split.
void intersect(const fcm::GridGeometry<3>& grid, std::vector<double>& triangles, double eps);

} // namespace quenta::util
