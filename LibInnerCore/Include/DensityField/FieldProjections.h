#pragma once

// Projections of a density field, as free functions over its reads: along an axis over the
// data window's extent in the two other axes (U = axis + 1, V = axis + 2, mod 3), and along
// the rays of a plane. The field's members of the older names (poHeightSlice,
// oCreateSilhouette, poSurfaceDepthSlice, oCreateSilhouetteInBox) forward here.

#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Math/IntegerRect.h"
#include "Math/Vector3.h"

#include <memory>

namespace Kv::FieldProjections
{

// Heights: code mod 3 is the axis; codes 0-2 give the highest half-density crossing of each
// column (never below the default), 3-5 the lowest (never above it); columns without solid
// keep the default. Empty with YSetError for other codes. One pool job per row.
std::shared_ptr<TZSlice<float>> poHeightSlice(const CDensityField& oField, float fDefaultHeight, int iCode);

// The highest density of each column along the axis, one pool job per brick column. Empty
// with YSetError for an unknown axis.
std::shared_ptr<CDensityField::CZSlice> poSilhouette(const CDensityField& oField, EYAxis eAxis);

// Distances along the direction from a plane in front of the field to the surface: pixel
// (x, y) of the rectangle casts its ray from origin + ((x + 0.5) U + (y + 0.5) V) * voxel
// size. The origin first moves back along the direction until every corner of the bounding
// box lies a voxel diagonal in front of it (written back). Each ray looks for half its
// highest density, which a given hit mask supplies once it holds any value at or above half
// density (else it is filled here). Pixels without a hit and the background are FLT_MAX;
// pafMinMax receives the smallest and largest distance, (FLT_MAX, 0) without any hit, and
// then the result is empty. Rows run on the pool.
std::shared_ptr<TZSlice<float>> poSurfaceDepthSlice(const CDensityField& oField, TY3Vector<float>& vecOrigin,
                                                    const TY3Vector<float>& vecU,
                                                    const TY3Vector<float>& vecV,
                                                    const TY3Vector<float>& vecDirection,
                                                    const TYIntegerRect<int>& rcPixels, float* pafMinMax,
                                                    std::shared_ptr<CDensityField::CZSlice> poHitMask);

// The highest density along the rays of a plane across the (normalised) direction, its axes
// from the direction and the up vector; the origin moves back in front of the field only
// when some bounding-box corner lies behind it (written back). Rows run on the pool.
std::shared_ptr<CDensityField::CZSlice> poSilhouetteInBox(const CDensityField& oField,
                                                          TY3Vector<float>& vecOrigin,
                                                          const TY3Vector<float>& vecDirection,
                                                          const TY3Vector<float>& vecUp,
                                                          const TYIntegerRect<int>& rcPixels);

} // namespace Kv::FieldProjections
