#pragma once

// Simplifies a closed integer contour (as slicing produces them): removes vertices that lie
// within the distance of a neighbour or of the line through their two neighbours. A contour
// left with fewer than three vertices becomes empty.

#include "Math/IntVector2.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using TYContour = std::vector<TY2IntVector<int64_t>>;

void YCleanPolygon(TYContour& aPoints, double dDistance);
// The same from one contour into another; the two may be the same vector.
void YCleanPolygon(const TYContour& aIn, TYContour& aOut, double dDistance);
