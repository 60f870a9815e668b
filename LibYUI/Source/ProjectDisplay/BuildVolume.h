#pragma once

// The geometry the display draws around the build plate, as plain functions of the print
// volume: the grid lines and walls, the dot grid and its order, the out-of-bounds rule, the
// side indicators and the splitting plane's rectangle. No GL here.
//
// The plate stands on z = 0 centred at the origin, from -X/2 to X/2 and -Y/2 to Y/2, and
// from 0 to Z; what lies on the plate is drawn at z = -0.01, just below it.

#include "Math/AxisAlignedBox.h"
#include "Math/Vector3.h"

#include <array>
#include <vector>

namespace Kv::BuildVolume
{

inline constexpr float fPlateZ = -0.01f;

// Segments as pairs of vertices: with walls the top rectangle and the four vertical edges
// (16), always the plate rectangle (8), and without the dot grid the centre cross and the
// lines at 10, 10 + spacing, ... on each side of it. A spacing that is not a positive
// number gives no grid lines beyond the cross.
std::vector<TY3Vector<float>> avecGridLines(const TY3Vector<float>& vecVolume, bool bWalls, bool bDotGrid,
                                            float fSpacing);

// First column and row of the dot grid for an eye position: the grid starts on the plate
// side away from the camera. {0, 0} for a spacing that is not a positive number.
std::array<int, 2> aiDotGridStart(const TY3Vector<float>& vecVolume, float fSpacing,
                                  const TY3Vector<float>& vecEye);
// The dots from that start to the mirrored end, columns outside, rows inside.
std::vector<TY3Vector<float>> avecGridDots(float fSpacing, const std::array<int, 2>& aiStart);

// Whether a box lies outside the volume grown by half a voxel of the given length on
// every side (all six bounds inclusive). An empty box is inside.
bool bOutside(const TYAxisAlignedBox<float>& oBox, const TY3Vector<float>& vecVolume, float fVoxelLength);

// The arrowhead of a side (0 front -Y, 1 left +X, 2 back +Y, 3 right -X): point 1, tip,
// point 2.
std::array<TY3Vector<float>, 3> avecIndicator(int iSide, const TY3Vector<float>& vecVolume);

// The splitting plane's rectangle (four corners in drawing order) across the fields' box
// grown by 10 %, at the relative position along the direction's axis (0 +X, 1 +Y, 2 +Z,
// 3 -X, 4 -Y, 5 -Z; others as Z).
std::array<TY3Vector<float>, 4> avecSplittingPlane(const TYAxisAlignedBox<float>& oBox, int eDirection,
                                                   float fPosition);

} // namespace Kv::BuildVolume
