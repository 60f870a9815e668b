#include "SliceFiles/SliceContour.h"

#include "DensityField/ZSlice.h"
#include "support/SliceCrossingReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using Kv::CZSliceContour;
using Kv::CZSliceIntContour;
using ContourSlice = Kv::CDensityField::CZSlice;

namespace
{

constexpr double dFixed = 65536.0;

// A slice over [x0, x0 + width) x [y0, y0 + rows) from text rows, the first string at y0:
// '#' full, '.' empty.
std::shared_ptr<ContourSlice> poTextSlice(const std::vector<std::string>& astrRows, int x0 = 0, int y0 = 0)
{
    const int w = int(astrRows.front().size()), h = int(astrRows.size());
    auto po = std::make_shared<ContourSlice>(TYIntegerRect<int>({x0, y0}, {x0 + w, y0 + h}), Kv::CVoxelSize(2.0f));
    po->Fill(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            po->ptRow(y0 + y)[x] = astrRows[size_t(y)][size_t(x)] == '#' ? 65535 : 0;
    return po;
}

bool bClosed(const CZSliceIntContour::SContour& o)
{
    for (size_t k = 0; k < o.aEdges.size(); ++k)
        if (!(o.aEdges[k].B == o.aEdges[(k + 1) % o.aEdges.size()].A))
            return false;
    return !o.aEdges.empty();
}

// Signed area (counter-clockwise positive) in square voxels.
double dSignedArea(const CZSliceIntContour::SContour& o)
{
    double d = 0;
    for (const auto& e : o.aEdges)
        d += (double(e.A.x) * double(e.B.y) - double(e.B.x) * double(e.A.y)) / (dFixed * dFixed);
    return d / 2;
}

double dPolygonArea(const CZSliceIntContour::TPolygon& a)
{
    double d = 0;
    for (size_t k = 1; k < a.size(); ++k)
        d += double(a[k - 1].x) * double(a[k].y) - double(a[k].x) * double(a[k - 1].y);
    return d / 2 / (1024.0 * 1024.0);
}

struct SPointD
{
    double x, y;
};

// The inside part of cell (j, i): its inside corners and the crossings between them, in
// order around the cell (the saddles keep their inside corners joined).
std::vector<SPointD> aCellRegion(const ContourSlice& o, int j, int i)
{
    const int c = j - o.m_rc.vecMin.x;
    const double v[4] = {double(o.ptRow(i)[c]), double(o.ptRow(i)[c + 1]), double(o.ptRow(i + 1)[c + 1]),
                         double(o.ptRow(i + 1)[c])};
    const int dx[4] = {0, 1, 1, 0}, dy[4] = {0, 0, 1, 1};
    std::vector<SPointD> a;
    for (int k = 0; k < 4; ++k)
    {
        const int k1 = (k + 1) % 4;
        if (v[k] > 32767)
            a.push_back({double(j + dx[k]), double(i + dy[k])});
        if ((v[k] > 32767) != (v[k1] > 32767))
        {
            const double f = TestSupport::dSliceCrossingFraction(v[k], v[k1]);
            a.push_back({j + dx[k] + f * (dx[k1] - dx[k]), i + dy[k] + f * (dy[k1] - dy[k])});
        }
    }
    return a;
}

double dRegionArea(const std::vector<SPointD>& a)
{
    double d = 0;
    for (size_t k = 0; k < a.size(); ++k)
        d += a[k].x * a[(k + 1) % a.size()].y - a[(k + 1) % a.size()].x * a[k].y;
    return d / 2;
}

bool bInRegion(const std::vector<SPointD>& a, double x, double y)
{
    bool bIn = false;
    for (size_t k = 0, l = a.size() - 1; k < a.size(); l = k++)
        if ((a[k].y > y) != (a[l].y > y) && x < (a[l].x - a[k].x) * (y - a[k].y) / (a[l].y - a[k].y) + a[k].x)
            bIn = !bIn;
    return bIn;
}

// Whether the point lies in the inside part of its cell.
bool bInside(const ContourSlice& o, double x, double y)
{
    const int j = int(std::floor(x)), i = int(std::floor(y));
    if (j < o.m_rc.vecMin.x || i < o.m_rc.vecMin.y || j + 1 >= o.m_rc.vecMax.x || i + 1 >= o.m_rc.vecMax.y)
        return false;
    const std::vector<SPointD> a = aCellRegion(o, j, i);
    return a.size() >= 3 && bInRegion(a, x, y);
}

} // namespace

TEST(SliceContour, CasesOfTheOutline)
{
    struct SCase
    {
        const char* szName;
        std::vector<std::string> astrRows;
        std::vector<size_t> anEdges; // per contour
        std::vector<int> aiDirections; // per polygon
    };
    const std::vector<SCase> aCases = {
        {"block 3 x 2", {".....", ".###.", ".###.", "....."}, {10}, {1}},
        {"block with a hole",
         {".......", ".#####.", ".#####.", ".##.##.", ".#####.", ".#####.", "......."},
         {20, 4},
         {1, 0}},
        {"diagonal saddle", {"....", ".#..", "..#.", "...."}, {8}, {1}},
    };
    for (const SCase& oCase : aCases)
    {
        SCOPED_TRACE(oCase.szName);
        auto poSlice = poTextSlice(oCase.astrRows, -2, 3);
        auto po = CZSliceIntContour::poFromSlice(poSlice, 0);
        ASSERT_EQ(oCase.anEdges.size(), po->m_aContours.size());
        for (size_t k = 0; k < oCase.anEdges.size(); ++k)
        {
            EXPECT_TRUE(bClosed(po->m_aContours[k]));
            EXPECT_EQ(oCase.anEdges[k], po->m_aContours[k].aEdges.size());
        }
        std::vector<CZSliceIntContour::TPolygon> aPolygons;
        po->ToPolygons(aPolygons, 0.02);
        ASSERT_EQ(oCase.aiDirections.size(), aPolygons.size());
        for (size_t k = 0; k < aPolygons.size(); ++k)
            EXPECT_EQ(oCase.aiDirections[k], Kv::iPolygonDirection(aPolygons[k]));
    }

    // The 3 x 2 block at (-1..1, 4..5): its outline passes half a voxel outside the samples.
    auto po = CZSliceIntContour::poFromSlice(poTextSlice(aCases[0].astrRows, -2, 3), 0);
    const auto& o = po->m_aContours[0];
    EXPECT_EQ(int64_t(-1.5 * dFixed), o.iMinX);
    EXPECT_EQ(int64_t(3.5 * dFixed), o.iMinY);
    EXPECT_EQ(int64_t(1.5 * dFixed) + 1, o.iMaxX);
    EXPECT_EQ(int64_t(5.5 * dFixed) + 1, o.iMaxY);
    // The 3 x 2 rectangle around the samples less four corner triangles of 0.125.
    EXPECT_DOUBLE_EQ(6 - 4 * 0.125, dSignedArea(o));

    // The hole: outer counter-clockwise, hole clockwise, its area counted negative.
    auto poHole = CZSliceIntContour::poFromSlice(poTextSlice(aCases[1].astrRows), 0);
    EXPECT_GT(dSignedArea(poHole->m_aContours[0]), 0);
    EXPECT_LT(dSignedArea(poHole->m_aContours[1]), 0);
    EXPECT_DOUBLE_EQ(-0.5, dSignedArea(poHole->m_aContours[1])); // a diamond of half-voxel radius
}

TEST(SliceContour, CrossingOfPartialSamples)
{
    // 40000 at e0 next to 20000 at e1: f = 23701, about 0.362 of the way.
    auto po = std::make_shared<ContourSlice>(TYIntegerRect<int>({0, 0}, {2, 2}), Kv::CVoxelSize(1.0f));
    po->Fill(0);
    po->ptRow(0)[0] = 40000;
    po->ptRow(0)[1] = 20000;
    CZSliceIntContour::TSegmentList a;
    CZSliceIntContour::CollectSegments(*po, a);
    ASSERT_EQ(1u, a.size()); // case 1: edge 0 to edge 3
    EXPECT_EQ(23701, a[0].A.x);
    EXPECT_EQ(0, a[0].A.y);
    EXPECT_NEAR(0.362, a[0].A.x / dFixed, 5e-4);
    // Edge 3 runs from c3 (0 at (0, 1)) down to c0 (40000): the empty corner places the line
    // by the other value alone, 98303 - 40000 of the way from c3.
    EXPECT_EQ(0, a[0].B.x);
    EXPECT_EQ(65536 - (98303 - 40000), a[0].B.y);
    EXPECT_EQ(std::min(a[0].A.y, a[0].B.y), a[0].iMinY);
    EXPECT_EQ(std::max(a[0].A.y, a[0].B.y), a[0].iMaxY);

    // Nothing above half density, or nothing at or below it: no segment, no outline.
    for (unsigned short t : {0, 32767, 32768, 65535})
    {
        po->Fill(t);
        EXPECT_TRUE(CZSliceIntContour::poFromSlice(po, 0)->m_aContours.empty());
        EXPECT_EQ(nullptr, CZSliceContour::poFromSlice(po, 0));
    }
}

TEST(SliceContour, ShortContoursAndOpenChains)
{
    // Contours of one or two edges never become polygons.
    CZSliceIntContour o;
    CZSliceIntContour::SEdge e1{{0, 0}, {65536, 0}, 0, 0}, e2{{65536, 0}, {0, 0}, 0, 0};
    o.m_aContours.push_back({{e1}});
    o.m_aContours.push_back({{e1, e2}});
    std::vector<CZSliceIntContour::TPolygon> a(3);
    o.ToPolygons(a, 0);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(2, Kv::iPolygonDirection({{0, 0}, {0, 0}}));
    EXPECT_EQ(2, Kv::iPolygonDirection({{0, 0}, {1, 0}, {1, 1}})); // not closed
    EXPECT_EQ(1, Kv::iPolygonDirection({{0, 0}, {1, 0}, {0, 0}})); // no area

    // Material at the slice's border leaves an open chain; the outline of the other part
    // is still delivered, closed.
    auto poSlice = poTextSlice({"##.....", "##.....", "##..#..", "##.....", "......."});
    auto po = CZSliceIntContour::poFromSlice(poSlice, 0);
    ASSERT_EQ(2u, po->m_aContours.size());
    EXPECT_FALSE(bClosed(po->m_aContours[0]));
    EXPECT_TRUE(bClosed(po->m_aContours[1]));
    EXPECT_EQ(4u, po->m_aContours[1].aEdges.size());
}

TEST(SliceContour, RandomSlicesAgainstCellRegions)
{
    std::mt19937 oRandom(54);
    for (int iRun = 0; iRun < 40; ++iRun)
    {
        SCOPED_TRACE(iRun);
        const int w = 8 + int(oRandom() % 40), h = 8 + int(oRandom() % 40);
        const int x0 = int(oRandom() % 21) - 10, y0 = int(oRandom() % 21) - 10;
        auto poSlice = std::make_shared<ContourSlice>(TYIntegerRect<int>({x0, y0}, {x0 + w, y0 + h}),
                                                      Kv::CVoxelSize(4.0f));
        poSlice->Fill(0);
        // Full, empty and partial samples; the border row and column stay empty.
        for (int y = y0 + 1; y < y0 + h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
            {
                const unsigned r = oRandom() % 4;
                poSlice->ptRow(y)[x] = r == 0 ? 0 : r == 1 ? 65535 : (unsigned short)(oRandom() % 65536);
            }

        double dReference = 0;
        for (int i = y0; i + 1 < y0 + h; ++i)
            for (int j = x0; j + 1 < x0 + w; ++j)
            {
                const std::vector<SPointD> a = aCellRegion(*poSlice, j, i);
                if (a.size() >= 3)
                    dReference += dRegionArea(a);
            }

        auto po = CZSliceIntContour::poFromSlice(poSlice, 0);
        double dArea = 0;
        size_t nEdges = 0;
        for (const auto& o : po->m_aContours)
        {
            ASSERT_TRUE(bClosed(o));
            dArea += dSignedArea(o);
            nEdges += o.aEdges.size();
            // Material on the left of every edge, looked at just beside its middle (where
            // that lies off the cell lines, which the crossings of neighbouring cells meet
            // only up to their rounding).
            for (const auto& e : o.aEdges)
            {
                const double ax = e.A.x / dFixed, ay = e.A.y / dFixed, bx = e.B.x / dFixed, by = e.B.y / dFixed;
                const double dLength = std::hypot(bx - ax, by - ay);
                const double mx = (ax + bx) / 2, my = (ay + by) / 2, s = 1e-3;
                auto fnNearLine = [&](double c) { return std::abs(c - std::round(c)) < 2 * s; };
                if (dLength < 4 * s || fnNearLine(mx) || fnNearLine(my))
                    continue;
                const double nx = -(by - ay) / dLength, ny = (bx - ax) / dLength;
                EXPECT_TRUE(bInside(*poSlice, mx + s * nx, my + s * ny));
                EXPECT_FALSE(bInside(*poSlice, mx - s * nx, my - s * ny));
            }
        }
        // Every crossing is rounded to 1/65536 voxel.
        EXPECT_NEAR(dReference, dArea, 1e-4 * double(nEdges) + 1e-9);

        // The simplified polygons keep the area within their tolerance along the outline.
        std::vector<CZSliceIntContour::TPolygon> aPolygons;
        po->ToPolygons(aPolygons, 0.02);
        double dPolygons = 0, dPerimeter = 0;
        for (const auto& o : po->m_aContours)
            for (const auto& e : o.aEdges)
                dPerimeter += std::hypot(double(e.B.x - e.A.x), double(e.B.y - e.A.y)) / dFixed;
        for (const auto& a : aPolygons)
            dPolygons += dPolygonArea(a);
        EXPECT_NEAR(dReference, dPolygons, 0.02 * dPerimeter + 0.01);

        // The float outline in units, and contours rebuilt from the polygons.
        auto poUnits = CZSliceContour::poFromSlice(poSlice, 0);
        ASSERT_EQ(poUnits != nullptr, !po->m_aContours.empty());
        if (poUnits)
        {
            ASSERT_EQ(po->m_aContours.size(), poUnits->m_aContours.size());
            const auto& e = po->m_aContours[0].aEdges[0];
            EXPECT_FLOAT_EQ(float(e.A.x / dFixed * 0.25), poUnits->m_aContours[0].aEdges[0].x1);
            EXPECT_FLOAT_EQ(float(e.B.y / dFixed * 0.25), poUnits->m_aContours[0].aEdges[0].y2);
            EXPECT_TRUE(poUnits->m_aContours[0].rcBounds.bIsValid());
        }
        auto poSimple = CZSliceIntContour::poFromSlice(poSlice, 0.02);
        ASSERT_EQ(aPolygons.size(), poSimple->m_aContours.size());
        for (size_t k = 0; k < aPolygons.size(); ++k)
        {
            const auto& aEdges = poSimple->m_aContours[k].aEdges;
            ASSERT_EQ(aPolygons[k].size(), aEdges.size());
            EXPECT_EQ(aPolygons[k][1].x * 64, aEdges[1].A.x);
            EXPECT_TRUE(aEdges.back().A == aEdges.back().B); // the closing point
            EXPECT_TRUE(bClosed(poSimple->m_aContours[k]));
        }
    }
}
