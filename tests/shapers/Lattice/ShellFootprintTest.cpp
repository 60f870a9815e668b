// The unwrapping of an object as a cylindrical shell: height-slice normals and lookups
// against closed forms, footprints of cylinders along all three axes and of a sphere, two
// parts, seams, the axis reader's messages and the wall columns.

#include "Lattice/ShellFootprint.h"
#include "Lattice/ShellFootprintParameters.h"
#include "ShellFields.h"

#include "DensityField/ZSlice.h"
#include "Lattice/ShellWallShapers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace Kv;
using namespace ShellTest;

namespace
{

using V2 = TY2Vector<float>;

std::shared_ptr<TZSlice<float>> poHeights(float a, float b, float c, float fBackground)
{
    auto po = std::make_shared<TZSlice<float>>(TYIntegerRect<int>({10, 20}, {18, 28}), CVoxelSize(fVpu));
    po->m_tBackground = fBackground;
    for (int y = 20; y < 28; ++y)
        for (int x = 10; x < 18; ++x)
            po->ptRow(y)[x - 10] = a * float(x) + b * float(y) + c;
    return po;
}

struct SFootprint
{
    std::vector<float> afPerimeters;
    std::vector<SShellFootprintSample> aSamples;
};

SFootprint oFootprint(const std::shared_ptr<CDensityField>& po, int a, EYSignedAxis eSeam = eYSignedAxisPosX,
                      float fTolerance = 0.02f)
{
    SFootprint o;
    GenerateShellFootprint(&o.afPerimeters, &o.aSamples, po, a, eSeam, 35, 25, fTolerance);
    return o;
}

// The world point of a sample's outline position at a height.
V3 vecWorld(int a, const SShellFootprintSample& s, float fHeight)
{
    return vecShellFrameToWorld(a, s.vecPosition2D.x, s.vecPosition2D.y, fHeight);
}

} // namespace

TEST(ShellFootprint, HeightSliceNormalsOfPlanes)
{
    // (a, b): heights a x + b y; the normal of every interior cell is (-a, -b, 1) normalised.
    const float aafPlanes[][2] = {{0, 0}, {0.5f, 0}, {0.3f, -0.7f}, {-2, 1}};
    for (const auto& af : aafPlanes)
    {
        const auto poH = poHeights(af[0], af[1], 3, -FLT_MAX);
        const auto poN = poHeightSliceNormals(poH);
        V3 vecExpected(-af[0], -af[1], 1);
        vecExpected = vecExpected / vecExpected.rLength();
        for (int y = 20; y < 28; ++y)
            for (int x = 10; x < 18; ++x)
            {
                const V3 n = poN->ptRow(y)[x - 10];
                const bool bBorder = x == 10 || x == 17 || y == 20 || y == 27;
                const V3 e = bBorder ? V3(0, 0, 0) : vecExpected;
                EXPECT_NEAR(n.x, e.x, 1e-5f) << x << " " << y;
                EXPECT_NEAR(n.y, e.y, 1e-5f);
                EXPECT_NEAR(n.z, e.z, 1e-5f);
            }
    }
    // A background cell gets no normal; its neighbours keep the pairs without it.
    const auto poH = poHeights(0.5f, 0, 3, -FLT_MAX);
    poH->ptRow(23)[13 - 10] = -FLT_MAX;
    const auto poN = poHeightSliceNormals(poH);
    EXPECT_EQ(poN->ptRow(23)[3].rLengthSqr(), 0.0f);
    const V3 n = poN->ptRow(23)[4]; // right of the hole: pairs (0, 1) and (3, 0) remain
    EXPECT_NEAR(n.x, -0.5f / std::sqrt(1.25f), 1e-5f);
    EXPECT_NEAR(n.z, 1 / std::sqrt(1.25f), 1e-5f);
}

TEST(ShellFootprint, BilinearLookups)
{
    const auto poH = poHeights(0.5f, 0.25f, 1, FLT_MAX);
    struct SCase
    {
        V2 vecIndex;
        bool bBackground;
    };
    const SCase aCases[] = {
        {{12.5f, 22.25f}, false}, {{10, 20}, false},          {{16.999f, 26.5f}, false},
        {{17, 22}, true},         {{9.5f, 22}, true},         {{12, 27.5f}, true},
        {{12, 19.9f}, true},      {{-1e30f, 22}, true},       {{std::nanf(""), 22}, true},
    };
    for (const SCase& o : aCases)
    {
        const float h = fBilinearHeight(poH, o.vecIndex);
        if (o.bBackground)
            EXPECT_EQ(h, FLT_MAX) << o.vecIndex.x << " " << o.vecIndex.y;
        else
            EXPECT_NEAR(h, 0.5f * o.vecIndex.x + 0.25f * o.vecIndex.y + 1, 1e-4f) << o.vecIndex.x;
    }
    // Next to a background cell: every index whose four corners include it.
    poH->ptRow(24)[14 - 10] = FLT_MAX;
    EXPECT_EQ(fBilinearHeight(poH, V2(13.5f, 23.5f)), FLT_MAX);
    EXPECT_EQ(fBilinearHeight(poH, V2(14.0f, 24.0f)), FLT_MAX);
    EXPECT_NE(fBilinearHeight(poH, V2(12.5f, 23.5f)), FLT_MAX);

    // Normals: a blend, normalised; a zero corner gives zero.
    auto poN = poHeightSliceNormals(poHeights(0, 0, 1, -FLT_MAX));
    poN->ptRow(22)[12 - 10] = V3(1, 0, 0);
    const V3 n = vecBilinearNormal(poN, V2(11.5f, 21.5f));
    EXPECT_NEAR(n.rLength(), 1.0f, 1e-6f);
    EXPECT_NEAR(n.x / n.z, 1.0f / 3.0f, 1e-5f); // one corner of four is (1, 0, 0)
    EXPECT_EQ(vecBilinearNormal(poN, V2(10.5f, 21.5f)).rLengthSqr(), 0.0f); // the border row has none
    EXPECT_EQ(vecBilinearNormal(poN, V2(100, 21.5f)).rLengthSqr(), 0.0f);
}

TEST(ShellFootprint, UprightCylinderAlongEachAxis)
{
    const float R = 20, z0 = -20, z1 = 20;
    const float fPi = 3.14159265f;
    for (int a = 0; a < 3; ++a)
    {
        const SFootprint o = oFootprint(poCylinder(a, R, z0, z1), a);
        ASSERT_EQ(o.afPerimeters.size(), 1u) << a;
        ASSERT_GT(o.aSamples.size(), 50u);
        EXPECT_NEAR(o.afPerimeters[0], 2 * fPi * R, fVs) << a;
        EXPECT_EQ(o.aSamples.front().fArcLength, 0.0f);
        const SShellFootprintSample& oLast = o.aSamples.back();
        EXPECT_EQ(oLast.fArcLength, o.afPerimeters[0]);
        EXPECT_EQ(oLast.vecPosition2D, o.aSamples.front().vecPosition2D);
        float fPrevious = -1;
        for (const SShellFootprintSample& s : o.aSamples)
        {
            EXPECT_EQ(s.nContour, 0);
            EXPECT_GE(s.fArcLength, fPrevious);
            fPrevious = s.fArcLength;
            EXPECT_NEAR(fRho(vecWorld(a, s, 0), a), R, fVs);
            // The walk reads normals only where all four cells around a probe have one,
            // which begins about a voxel inside the outline.
            EXPECT_NEAR(s.fLowerDepth, 0, 1.5f * fVs);
            EXPECT_NEAR(s.fUpperDepth, 0, 1.5f * fVs);
            EXPECT_NEAR(s.fLowerHeight, z0, fVs) << a;
            EXPECT_NEAR(s.fUpperHeight, z1, fVs) << a;
            // The outward normal points away from the axis.
            const V2 vecRadial = s.vecPosition2D / s.vecPosition2D.rLength();
            EXPECT_GT(s.vecNormal2D.x * vecRadial.x + s.vecNormal2D.y * vecRadial.y, 0.99f);
        }
    }
}

TEST(ShellFootprint, SphereEdgesAtTheThresholdLatitudes)
{
    const float R = 20;
    const float fPi = 3.14159265f;
    const float fLow = 25 * fPi / 180, fUp = 35 * fPi / 180;
    const SFootprint o = oFootprint(poSphere(R), 2);
    ASSERT_EQ(o.afPerimeters.size(), 1u);
    for (const SShellFootprintSample& s : o.aSamples)
    {
        EXPECT_NEAR(s.fLowerHeight, -R * std::sin(fLow), fVs);
        EXPECT_NEAR(s.fUpperHeight, R * std::sin(fUp), fVs);
        EXPECT_NEAR(s.fLowerDepth, R * (1 - std::cos(fLow)), fVs);
        EXPECT_NEAR(s.fUpperDepth, R * (1 - std::cos(fUp)), fVs);
        // World normals at the edges: outward, tilted down and up by the thresholds.
        EXPECT_NEAR(s.vecLowerNormal.rLength(), 1, 1e-4f);
        EXPECT_NEAR(s.vecUpperNormal.rLength(), 1, 1e-4f);
    }
}

TEST(ShellFootprint, TwoPartsGiveTwoClosedContours)
{
    auto po = poCylinder(2, 10, -10, 10, -20, 0);
    const auto poSecond = poCylinder(2, 8, -5, 15, 20, 5);
    ASSERT_TRUE(po->bBooleanOperation(poSecond, BOOLEAN_UNION, false));
    po->Simplify(nullptr, false);
    const SFootprint o = oFootprint(po, 2);
    ASSERT_EQ(o.afPerimeters.size(), 2u);
    for (int c = 0; c < 2; ++c)
    {
        std::vector<const SShellFootprintSample*> a;
        for (const SShellFootprintSample& s : o.aSamples)
            if (s.nContour == c)
                a.push_back(&s);
        ASSERT_GT(a.size(), 10u);
        EXPECT_EQ(a.front()->fArcLength, 0.0f);
        EXPECT_EQ(a.back()->fArcLength, o.afPerimeters[size_t(c)]);
        EXPECT_EQ(a.back()->vecPosition2D, a.front()->vecPosition2D);
        // Each part's own rims.
        const bool bFirst = a.front()->vecPosition2D.x < 0;
        EXPECT_NEAR(a[3]->fLowerHeight, bFirst ? -10.0f : -5.0f, fVs);
        EXPECT_NEAR(a[3]->fUpperHeight, bFirst ? 10.0f : 15.0f, fVs);
    }
    // Contours are stored one after the other.
    EXPECT_TRUE(std::is_sorted(o.aSamples.begin(), o.aSamples.end(),
                               [](const auto& x, const auto& y) { return x.nContour < y.nContour; }));
}

TEST(ShellFootprint, SeamDirections)
{
    const auto po = poCylinder(2, 20, -20, 20);
    struct SCase
    {
        EYSignedAxis eSeam;
        V2 vecExpected;
    };
    const SCase aCases[] = {{eYSignedAxisPosX, {20, 0}},  {eYSignedAxisPosY, {0, 20}}, {eYSignedAxisNegY, {0, -20}},
                            {eYSignedAxisNegX, {-20, 0}}, {eYSignedAxisPosZ, {20, 0}}, {eYSignedAxisNegZ, {20, 0}}};
    for (const SCase& o : aCases)
    {
        const SFootprint f = oFootprint(po, 2, o.eSeam);
        ASSERT_FALSE(f.aSamples.empty());
        const V2 p = f.aSamples.front().vecPosition2D;
        EXPECT_LT((p - o.vecExpected).rLength(), 1.0f) << int(o.eSeam) << ": " << p.x << " " << p.y;
    }
    // Shell axis X: slice x is world Y, slice y world Z; seam "Y+" starts on the +Y side,
    // "Z-" on the -Z side.
    const auto poX = poCylinder(0, 20, -20, 20);
    const SFootprint fY = oFootprint(poX, 0, eYSignedAxisPosY);
    ASSERT_FALSE(fY.aSamples.empty());
    EXPECT_NEAR(vecWorld(0, fY.aSamples.front(), 0).y, 20, 1.0f);
    const SFootprint fZ = oFootprint(poX, 0, eYSignedAxisNegZ);
    ASSERT_FALSE(fZ.aSamples.empty());
    EXPECT_NEAR(vecWorld(0, fZ.aSamples.front(), 0).z, -20, 1.0f);
}

// The shell shapers' axis rule over the two choices as a call gives them.
static bool bFootprintAxesOf(const YEnvironment& oArguments, const QString& strShaper, unsigned* pnAxis,
                             EYSignedAxis* peSeam)
{
    struct SDeclared : CParameterList
    {
        CShellFootprintParams oFootprint{this, CShellFootprintParams::EWording::eFull};
    };
    SDeclared oDeclared;
    const CCall oCall(oArguments, nullptr, QStringLiteral("Call"), oDeclared.nCount(), nullptr);
    return oDeclared.oFootprint.bAxes(oCall, strShaper, pnAxis, peSeam);
}

TEST(ShellFootprint, AxisReader)
{
    struct SCase
    {
        const char* szAxis;
        const char* szSeam;
        bool bOk;
        unsigned nAxis;
        EYSignedAxis eSeam;
        const char* szError;
    };
    const SCase aCases[] = {
        {"Z", "X+", true, 2, eYSignedAxisPosX, ""},
        {"X-", "y-", true, 0, eYSignedAxisNegY, ""},
        {"y+", "Z", true, 1, eYSignedAxisPosZ, ""},
        {"Q", "X+", false, 0, eYSignedAxisPosX, "Shell Boundary: Invalid value for parameter 'strAxis'."},
        {"", "X+", false, 0, eYSignedAxisPosX, "Shell Boundary: missing or invalid value for parameter 'strAxis'."},
        {"Z", "+X", false, 0, eYSignedAxisPosX, "Shell Boundary: Invalid value for parameter 'strSeamDirection'."},
        {"Z", "", false, 0, eYSignedAxisPosX,
         "Shell Boundary: missing or invalid value for parameter 'strSeamDirection'."},
    };
    for (const SCase& o : aCases)
    {
        YEnvironment oEnvironment;
        oEnvironment.poVariable(QStringLiteral("strAxis"), true)->SetValue(QLatin1String(o.szAxis), false);
        oEnvironment.poVariable(QStringLiteral("strSeamDirection"), true)->SetValue(QLatin1String(o.szSeam), false);
        YClearThreadError();
        unsigned nAxis = 99;
        EYSignedAxis eSeam = eYSignedAxisNegZ;
        EXPECT_EQ(bFootprintAxesOf(oEnvironment, QStringLiteral("Shell Boundary"), &nAxis, &eSeam), o.bOk)
            << o.szAxis << " " << o.szSeam;
        if (o.bOk)
        {
            EXPECT_EQ(nAxis, o.nAxis);
            EXPECT_EQ(eSeam, o.eSeam);
        }
        else
            EXPECT_EQ(strYLastError(true).toStdString(), o.szError);
    }
    // A missing variable reads as missing.
    YEnvironment oEmpty;
    unsigned nAxis = 0;
    EYSignedAxis eSeam = eYSignedAxisPosX;
    EXPECT_FALSE(bFootprintAxesOf(oEmpty, QStringLiteral("ShellSolid"), &nAxis, &eSeam));
    EXPECT_EQ(strYLastError(true), QStringLiteral("ShellSolid: missing or invalid value for parameter 'strAxis'."));

    // Through the shapers: the reader carries the name each passes.
    const auto po = poCylinder(2, 10, -10, 10);
    SShellCall oBoundary;
    oBoundary.Field("denWrapAround", po).Arg("fSimplifyTolerance", 0.02).Arg("strAxis", QStringLiteral("Q"));
    CShellBoundary oShaper;
    EXPECT_FALSE(oBoundary.bRun(oShaper));
    EXPECT_EQ(strYLastError(true), QStringLiteral("Shell Boundary: Invalid value for parameter 'strAxis'."));
}

TEST(ShellFootprint, WallColumns)
{
    const float R = 20, z0 = -20, z1 = 20;
    for (int a = 0; a < 3; ++a)
    {
        const auto po = poCylinder(a, R, z0, z1);
        const SFootprint o = oFootprint(po, a);
        std::vector<SShellWallColumn> aColumns;
        const unsigned n = nBuildShellWallColumns(&aColumns, o.aSamples, po, a, nullptr);
        // A quarter of the span of 40, rounded up; the heights lie within a voxel of the rims.
        EXPECT_TRUE(n == 10u || n == 11u) << n;
        ASSERT_EQ(aColumns.size(), o.aSamples.size());
        for (const SShellWallColumn& c : aColumns)
        {
            ASSERT_EQ(c.aWallPoints.size(), n + 1);
            EXPECT_NEAR(c.vecNormal.rLength(), 1, 1e-5f);
            EXPECT_EQ(c.vecNormal[a], 0.0f);
            // On the wall within the ray search's accuracy (it reads whole layers along its
            // main direction); at the rims, where wall and end faces meet, within two voxels.
            for (unsigned j = 0; j <= n; ++j)
            {
                const float fTolerance = (j == 0 || j == n) ? 4 * fVs : 1.5f * fVs;
                EXPECT_NEAR(fRho(c.aWallPoints[j], a), R, fTolerance) << j;
                EXPECT_NEAR(c.aWallPoints[j][a], z0 + (z1 - z0) * float(j) / float(n), fVs);
            }
        }
    }
    // The interval count: a quarter of the span, at least 1, at most 64.
    const auto po = poCylinder(2, 5, -5, 5);
    struct SCase
    {
        float fSpan;
        unsigned n;
    };
    for (const SCase& c : {SCase{0, 1}, SCase{-3, 1}, SCase{3.9f, 1}, SCase{4.1f, 2}, SCase{255, 64}, SCase{400, 64}})
    {
        SShellFootprintSample s;
        s.vecNormal2D = V2(1, 0);
        s.vecPosition2D = V2(5, 0);
        s.fUpperHeight = c.fSpan;
        std::vector<SShellWallColumn> aColumns;
        EXPECT_EQ(nBuildShellWallColumns(&aColumns, {s, s}, po, 2, nullptr), c.n) << c.fSpan;
    }
}
