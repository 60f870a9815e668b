#pragma once

// Outlines of the material in one density slice: iso-lines at half density (values above
// 32767 are inside), found cell by cell with marching squares, linked into contours that
// run with the material on their left (counter-clockwise around material, clockwise around
// holes, y up), and simplified into integer polygons for the printer layer files.
//
// The sample of voxel (j, i) lies at the point (j, i) of the slice's plane. All geometry of
// finding and linking is integer: points in 16.16 fixed point of voxels, polygons in
// 1/1024 voxel.

#include "DensityField/DensityField.h"
#include "Math/AxisAlignedRect.h"
#include "Math/CleanPolygon.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Kv
{

class CZSliceIntContour
{
public:
    // 16.16 fixed point of voxels: 65536 is one voxel.
    struct SPoint
    {
        int64_t x = 0;
        int64_t y = 0;
        bool operator==(const SPoint& o) const { return x == o.x && y == o.y; }
    };
    // A segment of one cell, or an edge of a contour: from A to B, with the y-range of the
    // segment as it was found (what the linking search is bounded by).
    struct SEdge
    {
        SPoint A;
        SPoint B;
        int64_t iMinY = 0;
        int64_t iMaxY = 0;
    };
    // The edges in order; in a closed contour each ends where the next starts and the last
    // ends at the first's start. The box (fixed point) spans the edges' starts, its maxima
    // one unit beyond them; it stays 0 for contours rebuilt from polygons.
    struct SContour
    {
        std::vector<SEdge> aEdges;
        int64_t iMinX = 0;
        int64_t iMinY = 0;
        int64_t iMaxX = 0;
        int64_t iMaxY = 0;
    };
    using TSegmentList = std::vector<SEdge>;
    // Closed (the first point repeated at the end), in 1/1024 voxel.
    using TPolygon = TYContour;

    // The linked contours of the slice; with a tolerance (voxels) of at least 1e-12 the
    // contours of the simplified polygons instead. Never null.
    static std::shared_ptr<CZSliceIntContour> poFromSlice(const std::shared_ptr<CDensityField::CZSlice>& poSlice,
                                                          double dTolerance);

    // Appends the segments of every cell of the slice, row by row and cell by cell.
    static void CollectSegments(const CDensityField::CZSlice& oSlice, TSegmentList& aSegments);
    // Fills the contour list from the segments (their ends are joined in place). A chain
    // that cannot be closed (material at the slice's border) is delivered open.
    void LinkSegments(TSegmentList& aSegments);
    // Replaces the vector's content with the closed simplified polygons of the contours of
    // at least three edges (vertices within the tolerance, in voxels, of a neighbour or of
    // the line through their neighbours are dropped; what keeps fewer than three is dropped).
    void ToPolygons(std::vector<TPolygon>& aPolygons, double dTolerance) const;

    std::vector<SContour> m_aContours;
};

// The same outlines as float edges in units.
class CZSliceContour
{
public:
    struct SEdge
    {
        float x1 = 0;
        float y1 = 0;
        float x2 = 0;
        float y2 = 0;
    };
    struct SContour
    {
        std::vector<SEdge> aEdges;
        // Over the edges' start points.
        TYAxisAlignedRect<float> rcBounds;
    };

    // Empty when the slice has no contour.
    static std::shared_ptr<CZSliceContour> poFromSlice(const std::shared_ptr<CDensityField::CZSlice>& poSlice,
                                                       double dTolerance);

    std::vector<SContour> m_aContours;
};

// 2 for a polygon of at most two points or one that is not closed; otherwise 1 when it runs
// counter-clockwise (or encloses no area) and 0 when it runs clockwise (y up).
int iPolygonDirection(const CZSliceIntContour::TPolygon& aPolygon);

// Layer files count a polyline's points in 16 bits: a closed polygon of more points is
// simplified with a growing tolerance until it has at most nMaxPoints (closing point
// included); false when nothing of it is left.
bool bLimitPolygonPoints(CZSliceIntContour::TPolygon& aPolygon, size_t nMaxPoints);

} // namespace Kv
