#pragma once

// The dental alignment's search for the opening of a U-shaped part: rays from a start point
// in a slice, every ten degrees and then degree by degree, find the range of directions
// that escape the part's silhouette; the middle of that range is the opening.

#include "DensityField/ZSlice.h"
#include "Math/Vector2.h"

#include <memory>
#include <optional>

namespace Kv
{

class CDensityField;

// The opening angle (degrees, counter-clockwise from +X) seen from vecStart (units) in the
// slice; none when every ray hits, or the escaping range is wider than 180 degrees.
std::optional<float> oOpeningAngle(const CDensityField::CZSlice& oSlice, const TY2Vector<float>& vecStart);

// The opening angle of a voxelized part: in its silhouette along Z when the start pixel (the
// middle of its voxel box) is empty there, else in the first layer strictly inside the box
// whose start pixel is empty and that shows an opening.
std::optional<float> oDentalOpeningAngle(const CDensityField& oField);

} // namespace Kv
