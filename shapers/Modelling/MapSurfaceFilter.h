#pragma once

// What the surface emboss and extrusion share: a UV map projected onto the surface of a
// density field. One ray per map pixel finds the distance to the surface (a float depth
// slice in the map's frame); a band of distances around it is rebuilt brick by brick on the
// pool, each brick task writing only its own brick, with linear density ramps one voxel
// diagonal wide on either side of the new surfaces.

#include "DensityField/FieldAccessors.h"
#include "DensityField/ZSlice.h"
#include "Framework/Shaper.h"
#include "Framework/TypedParameters.h"
#include "Math/AxisAlignedBox.h"
#include "Math/Vector3.h"

#include <QString>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>

namespace Kv
{

class CDensityInstance;
class CUVMap;

// Smooths the cells of a depth slice that hold a distance (not FLT_MAX): nPasses passes of
// (value + left / 2 + right / 2) / (1 + 1/2 per neighbour with a distance) over each row, then
// the same over each column. Cells without a distance neither change nor count.
void SmoothDepthSlice(const std::shared_ptr<TZSlice<float>>& poSlice, int nPasses);

class CMapSurfaceFilter : public IFilter
{
public:
    TShaperParameterList aGetReturns() override;

protected:
    // A bilinear read of a float slice at pixel coordinates (pixel i at i): the value and
    // the larger difference of the lower-left corner to its right and upper neighbours.
    // Invalid when a corner holds no surface (FLT_MAX or more): such a sample gives no
    // material.
    struct SSample
    {
        bool bValid = false;
        float fValue = 0;
        float fSlope = 0;
    };
    static SSample oSample(const TZSlice<float>& oSlice, int i, int j, float fx, float fy);

    // Takes the bound input, map and depth; with bRepair a field whose gradients are not
    // valid is replaced by a repaired copy. Fits the map to the input when it is not fitted
    // and prepares it at the field's voxel size. False (reported) when the repair or the
    // preparation fails.
    bool bTakeArguments(const CCall& oCall, const std::shared_ptr<CDensityInstance>& poInput,
                        const std::shared_ptr<CUVMap>& poMap, float fDepth, bool bRepair);
    // The map's pixel rectangle (the object's projected extent along repeating axes) grown
    // by two pixels, its image over it, the frame and the surface distances with the ray
    // maxima. False when no ray met the surface.
    bool bCastRays();
    // The output: a copy of the input grown to the voxels of the local box's rectangle
    // and band [fBandMin, fBandMax] (the box itself grows by fMargin on a, b and c). False
    // after "<shaper>: Out of memory".
    bool bBuildOutput(float fBandMin, float fBandMax, float fMargin);
    // Runs the per-brick task on every brick near the local box, throttled on the pool, and
    // waits. False after "<shaper>: Out of memory" when a task could not write.
    bool bRunBricks();
    // The voxel rule: the new value at local coordinates (a, b, c) and pixel position
    // (i + fx, j + fy), 0 to leave the voxel alone.
    virtual TDensity tVoxelValue(float c, int i, int j, float fx, float fy) const = 0;

    // The ramp value of a slab between two distances along w, each with its own stretch k
    // (distance along w per distance along the normal): full one voxel diagonal inside,
    // 32768 on the surfaces, empty one diagonal outside.
    TDensity tSlab(float c, float fLower, float kLower, float fUpper, float kUpper) const;
    // The stretch of a slope between neighbouring pixels.
    float fStretch(float fSlope) const { return std::sqrt(fSlope * fSlope + m_fVoxel * m_fVoxel) / m_fVoxel; }
    // Whether a voxel is new material (union) or removed (difference).
    bool bUnion() const { return m_iBooleanMode == 0; }
    // The result: a new density instance over the field, placed as the input; true.
    bool bAssign(const CCall& oCall, const std::shared_ptr<CDensityField>& poField);

    QString m_strName;
    std::shared_ptr<CDensityInstance> m_poInputInstance;
    std::shared_ptr<CDensityField> m_poInput;
    std::shared_ptr<CDensityField> m_poOutput;
    std::shared_ptr<CUVMap> m_poMap;
    float m_fDepth = 0;
    std::shared_ptr<TZSlice<float>> m_poSurface;
    std::shared_ptr<CDensityField::CZSlice> m_poRayMaximum;
    // The map's image over the pixel rectangle, repeats filled in.
    std::shared_ptr<CDensityField::CZSlice> m_poMapImage;
    TYIntegerRect<int> m_rcPixels;
    // Frame: u, v across the map, w along the rays; the origin after the rays moved it.
    TY3Vector<float> m_vecU, m_vecV, m_vecW, m_vecOrigin;
    // Smallest and largest surface distance of the rays.
    float m_fMinimum = 0, m_fMaximum = 0;
    TYAxisAlignedBox<float> m_oLocalBox;
    float m_fBandMaximum = 0;
    int m_iBooleanMode = 0;
    float m_fVoxelsPerUnit = 1, m_fVoxel = 1, m_fDiagonal = 1;

private:
    // The task of one brick: its first voxel, and that voxel's centre as an offset from the
    // origin.
    void ThreadFn(const TY3IntVector<int>& vecFirstVoxel, const TY3Vector<float>& vecBrickOrigin);
    // The squared distance of a point (offset from the origin) from the local box.
    float fSquaredDistanceToBox(const TY3Vector<float>& vecOffset) const;

    std::atomic<bool> m_bFailed{false};
};

// A map surface filter with its parameters: "denInput" and "mapMap" declared here, the depth
// by the filter after them. TSelf is the filter's own class.
template <class TSelf> class TMapSurfaceFilter : public TTypedShaper<TSelf, CMapSurfaceFilter>
{
protected:
    // With the two parameters' lines of the filter's description (none by default).
    explicit TMapSurfaceFilter(SDocLine oInputLine = {}, SDocLine oMapLine = {})
        : m_poInputParam{this, SDensityInput{QStringLiteral("denInput")}, std::move(oInputLine)},
          m_poMapParam{this, SMapInput{QStringLiteral("mapMap")}, std::move(oMapLine)}
    {
    }

    TParam<CDensityInstance> m_poInputParam;
    TParam<CUVMap> m_poMapParam;
};

} // namespace Kv
