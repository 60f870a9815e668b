// The plate geometry of the build volume as plain functions: grid lines and walls, the dot
// grid's order, the half-voxel allowance of the out-of-bounds test, the side indicators and
// the splitting plane's rectangle.

#include "ProjectDisplay/BuildVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace BV = Kv::BuildVolume;

namespace
{

using TVec = TY3Vector<float>;

// The distinct places across the grid's lines along one axis (segments from -h to h on the
// other axis), outside the cross: nAlong 0 gives the x of lines across Y, 1 the y of lines across X.
std::set<float> aCrossings(const std::vector<TVec>& avec, size_t nFirst, float h, int nAlong)
{
    const auto fAlong = [nAlong](const TVec& v) { return nAlong == 0 ? v.x : v.y; };
    const auto fAcross = [nAlong](const TVec& v) { return nAlong == 0 ? v.y : v.x; };
    std::set<float> a;
    for (size_t i = nFirst; i + 1 < avec.size(); i += 2)
        if (fAlong(avec[i]) == fAlong(avec[i + 1]) && fAcross(avec[i]) == -h && fAcross(avec[i + 1]) == h &&
            fAlong(avec[i]) != 0)
            a.insert(fAlong(avec[i]));
    return a;
}

std::set<float> aSymmetric(std::initializer_list<float> af)
{
    std::set<float> a;
    for (float f : af)
        a.insert({f, -f});
    return a;
}

} // namespace

TEST(BuildVolume, GridLinesOfThePlate)
{
    const TVec V{200, 100, 150};
    struct SCase
    {
        float fSpacing;
        std::set<float> aX, aY;
    };
    const SCase aCases[] = {
        {10, aSymmetric({10, 20, 30, 40, 50, 60, 70, 80, 90}), aSymmetric({10, 20, 30, 40})},
        // The first line lies at 10 whatever the spacing.
        {25, aSymmetric({10, 35, 60, 85}), aSymmetric({10, 35})},
        // Spacings that never advance give no lines past the cross.
        {0, {}, {}},
        {-5, {}, {}},
        {std::numeric_limits<float>::quiet_NaN(), {}, {}},
        {1e-9f, {}, {}},
    };
    for (const SCase& c : aCases)
    {
        const std::vector<TVec> avec = BV::avecGridLines(V, true, false, c.fSpacing);
        ASSERT_GE(avec.size(), 28u) << c.fSpacing;
        // Walls: the top rectangle at Z, then the vertical edges from the plate to Z.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(avec[i].z, 150.0f) << i;
        for (size_t i = 8; i < 16; i += 2)
        {
            EXPECT_EQ(avec[i].z, BV::fPlateZ);
            EXPECT_EQ(avec[i + 1].z, 150.0f);
            EXPECT_EQ(std::fabs(avec[i].x), 100.0f);
            EXPECT_EQ(std::fabs(avec[i].y), 50.0f);
        }
        // The plate rectangle, then the centre cross.
        for (size_t i = 16; i < avec.size(); ++i)
            EXPECT_EQ(avec[i].z, BV::fPlateZ) << i;
        EXPECT_EQ(avec[16], TVec(-100, -50, BV::fPlateZ));
        EXPECT_EQ(avec[24], TVec(-100, 0, BV::fPlateZ));
        EXPECT_EQ(avec[27], TVec(0, 50, BV::fPlateZ));
        EXPECT_EQ(avec.size(), 28 + 2 * (c.aX.size() + c.aY.size())) << c.fSpacing;
        EXPECT_EQ(aCrossings(avec, 28, 50, 0), c.aX) << c.fSpacing;
        EXPECT_EQ(aCrossings(avec, 28, 100, 1), c.aY) << c.fSpacing;
    }
    // Without walls the plate comes first; with the dot grid there are no lines at all.
    EXPECT_EQ(BV::avecGridLines(V, false, false, 10)[0], TVec(-100, -50, BV::fPlateZ));
    EXPECT_EQ(BV::avecGridLines(V, false, true, 10).size(), 8u);
    EXPECT_EQ(BV::avecGridLines(V, true, true, 10).size(), 24u);
}

TEST(BuildVolume, DotsStartOnTheSideAwayFromTheCamera)
{
    const TVec V{200, 100, 150};
    // nX = ceil(100 / 25) = 4, nY = ceil(50 / 25) = 2.
    EXPECT_EQ(BV::aiDotGridStart(V, 25, {-300, 10, 50}), (std::array<int, 2>{3, -1}));
    EXPECT_EQ(BV::aiDotGridStart(V, 25, {300, -10, 50}), (std::array<int, 2>{-3, 1}));
    EXPECT_EQ(BV::aiDotGridStart(V, 25, {0, 0, 50}), (std::array<int, 2>{-3, -1}));
    EXPECT_EQ(BV::aiDotGridStart(V, 0, {0, 0, 50}), (std::array<int, 2>{0, 0}));

    // From the -X side the columns run from +X to -X; from the +X side the other way.
    const std::vector<TVec> aFromMinusX = BV::avecGridDots(25, {3, -1});
    const std::vector<TVec> aFromPlusX = BV::avecGridDots(25, {-3, -1});
    ASSERT_EQ(aFromMinusX.size(), 7u * 3u);
    EXPECT_EQ(aFromMinusX.front(), TVec(75, -25, BV::fPlateZ));
    EXPECT_EQ(aFromMinusX.back(), TVec(-75, 25, BV::fPlateZ));
    EXPECT_EQ(aFromPlusX.front(), TVec(-75, -25, BV::fPlateZ));
    std::vector<TVec> a = aFromMinusX, b = aFromPlusX;
    const auto fnLess = [](const TVec& p, const TVec& q) { return std::tie(p.x, p.y) < std::tie(q.x, q.y); };
    std::sort(a.begin(), a.end(), fnLess);
    std::sort(b.begin(), b.end(), fnLess);
    EXPECT_EQ(a, b);
    EXPECT_EQ(BV::avecGridDots(25, {0, 0}).size(), 1u);
    EXPECT_TRUE(BV::avecGridDots(0, {3, 1}).empty());
}

TEST(BuildVolume, HalfAVoxelIsGranted)
{
    const TVec V{200, 100, 150};
    const auto oBox = [](float z0) { return TYAxisAlignedBox<float>({-5, -5, z0}, {5, 5, z0 + 10}); };
    struct SCase
    {
        TYAxisAlignedBox<float> oBox;
        float fVoxel;
        bool bOutside;
    };
    const SCase aCases[] = {
        {oBox(-0.4f), 1.0f, false},
        {oBox(-0.6f), 1.0f, true},
        {oBox(-0.6f), 2.0f, false},
        {TYAxisAlignedBox<float>({95, -5, 0}, {100.5f, 5, 10}), 1.0f, false}, // the bound is inclusive
        {TYAxisAlignedBox<float>({95, -5, 0}, {100.51f, 5, 10}), 1.0f, true},
        {TYAxisAlignedBox<float>({-5, -50.6f, 0}, {5, 0, 10}), 1.0f, true},
        {TYAxisAlignedBox<float>({-5, -5, 140}, {5, 5, 150.6f}), 1.0f, true},
        {TYAxisAlignedBox<float>(), 1.0f, false}, // empty
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(BV::bOutside(c.oBox, V, c.fVoxel), c.bOutside) << c.oBox.vecMin.z << " " << c.oBox.vecMax.x;
}

TEST(BuildVolume, IndicatorsPointOutwardFromTheEdges)
{
    const TVec V{200, 100, 150};
    const float a = (100 + 50) * 0.05f;
    const TVec aTips[4] = {{0, -50 - a / 2, BV::fPlateZ},
                           {100 + a / 2, 0, BV::fPlateZ},
                           {0, 50 + a / 2, BV::fPlateZ},
                           {-100 - a / 2, 0, BV::fPlateZ}};
    for (int k = 0; k < 4; ++k)
    {
        const auto avec = BV::avecIndicator(k, V);
        EXPECT_EQ(avec[1], aTips[k]) << k;
        EXPECT_FLOAT_EQ((avec[0] - avec[2]).rLength(), 2 * a) << k;
    }
}

TEST(BuildVolume, SplittingPlaneRectangle)
{
    const TYAxisAlignedBox<float> B({0, -10, 0}, {100, 30, 50});
    // Direction 3 (-X) at 0.25: x = 75, across Y and Z grown by 10 %.
    const auto avec = BV::avecSplittingPlane(B, 3, 0.25f);
    for (const TVec& v : avec)
    {
        EXPECT_FLOAT_EQ(v.x, 75);
        EXPECT_TRUE(std::fabs(v.y - (10 - 22)) < 1e-4f || std::fabs(v.y - (10 + 22)) < 1e-4f) << v.y;
        EXPECT_TRUE(std::fabs(v.z - (25 - 27.5f)) < 1e-4f || std::fabs(v.z - (25 + 27.5f)) < 1e-4f) << v.z;
    }
    // Four distinct corners, each next to the following one by one side.
    for (size_t k = 0; k < 4; ++k)
    {
        const TVec d = avec[(k + 1) % 4] - avec[k];
        EXPECT_EQ((d.y != 0) + (d.z != 0), 1) << k;
    }
    EXPECT_FLOAT_EQ(BV::avecSplittingPlane(B, 0, 0.25f)[0].x, 25);
    EXPECT_FLOAT_EQ(BV::avecSplittingPlane(B, 4, 0.25f)[0].y, 20);
    EXPECT_FLOAT_EQ(BV::avecSplittingPlane(B, 2, 0.5f)[0].z, 25);
    EXPECT_FLOAT_EQ(BV::avecSplittingPlane(B, 7, 0.2f)[0].z, 10); // other directions: as Z
}
