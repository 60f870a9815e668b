#pragma once

// The unwrapping shared by the shell shapers: an object, given as a density field, seen as a
// cylindrical shell around one coordinate axis. Its outline seen along the axis is walked
// from a seam; for each outline point a walk inward over the object's bottom and top
// surfaces finds where the side wall turns into them (the lower and upper edges). From
// those samples, wall columns hold points on the wall from the lower to the upper edge.
//
// Frames: for the shell axis a, slice x runs along world axis (a + 1) mod 3, slice y along
// (a + 2) mod 3 and the axial coordinate along a. Lengths are in the field's units; a
// length c has the continuous slice index c * vpu - 0.5 (voxel centres at integers).

#include "Math/Axis.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"

#include <memory>
#include <vector>

class IYActionProgress;

namespace Kv
{

class CDensityField;
template <typename T> class TZSlice;

// One outline point. Samples are stored contour by contour, from the seam along the
// outline; each contour ends with a closing sample, a copy of its first sample whose arc
// length is the contour's perimeter.
struct SShellFootprintSample
{
    int32_t nContour = 0;
    TY2Vector<float> vecPosition2D{0, 0};
    // Outward unit normal of the outline, slice plane.
    TY2Vector<float> vecNormal2D{0, 0};
    // Surface normals found at the two edges, world axes.
    TY3Vector<float> vecLowerNormal{0, 0, 0};
    TY3Vector<float> vecUpperNormal{0, 0, 0};
    float fArcLength = 0;
    // Inward distances from the outline point to the edges.
    float fLowerDepth = 0;
    float fUpperDepth = 0;
    // Axial coordinates of the edges.
    float fLowerHeight = 0;
    float fUpperHeight = 0;
};

// One footprint sample's column of wall points, from the lower to the upper edge.
struct SShellWallColumn
{
    // Outward unit normal of the outline, world axes, axial component 0.
    TY3Vector<float> vecNormal{0, 0, 0};
    std::vector<TY3Vector<float>> aWallPoints;
};

// The world point of a shell frame point (x, y, axial) for axis a, and the frame components
// of a world vector.
TY3Vector<float> vecShellFrameToWorld(int iAxis, float x, float y, float fAxial);

// The seam direction in the slice plane: along slice x or y with its sign, (1, 0) when the
// seam runs along the shell axis.
TY2Vector<float> vecShellSeamInSlice(int iAxis, EYSignedAxis eSeam);

// Appends the footprint of the field (both vectors stay as they are when it has no
// silhouette or no contour). Angles in degrees; the tolerance simplifies the silhouette's
// contours.
void GenerateShellFootprint(std::vector<float>* pafPerimeters, std::vector<SShellFootprintSample>* paSamples,
                            std::shared_ptr<CDensityField> poField, int iAxis, EYSignedAxis eSeam,
                            float fUpperAngle, float fLowerAngle, float fTolerance);

// Unit normals of a height slice in slice coordinates (x, y, axial), zero where none was
// computed (the border cells, background cells, cells without a usable neighbour pair).
std::shared_ptr<TZSlice<TY3Vector<float>>> poHeightSliceNormals(const std::shared_ptr<TZSlice<float>>& poHeights);

// Bilinear lookups at a continuous slice index; a corner outside the window or at the
// background (a zero normal) gives the background.
float fBilinearHeight(const std::shared_ptr<TZSlice<float>>& poHeights, TY2Vector<float> vecIndex);
TY3Vector<float> vecBilinearNormal(const std::shared_ptr<TZSlice<TY3Vector<float>>>& poNormals,
                                   TY2Vector<float> vecIndex);

// The wall point for a point P on the outline with outward normal N: the surface found
// along the ray from P + N towards -N when it lies within fMaxDistance of P, else
// P - fFallbackDepth * N.
TY3Vector<float> vecShellWallPoint(const std::shared_ptr<CDensityField>& poField, TY3Vector<float> vecPoint,
                                   TY3Vector<float> vecNormal, float fFallbackDepth, float fMaxDistance);

// One column per sample, n + 1 wall points each; returns n, 0 when aborted. Columns are
// probed on the engine's pool, each written into its own slot.
unsigned int nBuildShellWallColumns(std::vector<SShellWallColumn>* paColumns,
                                    const std::vector<SShellFootprintSample>& aSamples,
                                    const std::shared_ptr<CDensityField>& poField, int iAxis,
                                    IYActionProgress* poProgress);

} // namespace Kv
