/*
 * Checks CImplicitPattern against densities worked out by hand. Settings are followed by Prepare
 * and then tEvaluate at single points; oGenerateDensityField is called directly after the
 * settings, and its voxels are compared with tEvaluate at their centres. Further tests follow the
 * weights of a transition between two kinds, the grading of the period and the cylindrical and
 * spherical conversions. The last one makes sure that refused settings are logged and change
 * nothing. Expected densities are computed from the project's voxel size, so they hold at other
 * resolutions too.
 */
#include "Patterns/ImplicitPattern.h"

#include "Concurrency/ThreadPool.h"
#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "Framework/RecipeProject.h"
#include "GeometryInstance/DensityInstance.h"
#include "Patterns/TPMSFunctions.h"

#include "support/ErrorRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace Kv;
using ImplicitPatternCommon::ECoordinateSystem;
using ImplicitPatternCommon::EDirection;
using ImplicitPatternCommon::ETPMSPattern;

namespace
{
// Without a global project the tests fall back to 10 voxels per unit.
CVoxelSize oProjectVoxelSize()
{
    return IRecipeProject::poGlobal() ? IRecipeProject::poGlobal()->oVoxelSize() : CVoxelSize(10.0f);
}

// A field at the project's voxel size, full (65535) inside the voxel box and empty outside.
std::shared_ptr<CDensityInstance> poSolidBox(const TYIntegerBox<int>& oBox,
                                             const TYIntegerBox<int>& oWindow = {{0, 0, 0}, {256, 256, 256}})
{
    auto poField = std::make_shared<CDensityField>(oWindow, oProjectVoxelSize());
    poField->Clear(0);
    {
        CDensityField::CWriteAccessor oWrite(*poField);
        // The row is written once per y and z, so its length has to match the box along x; the
        // maximum is exclusive.
        std::vector<unsigned short> atRow(size_t(oBox.vecMax.x - oBox.vecMin.x), 65535);
        // EXPECT is used because a fatal ASSERT returns without a value and does not compile in a
        // function that returns one.
        for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
            for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
                EXPECT_TRUE(oWrite.bSetRow({oBox.vecMin.x, y, z}, int(atRow.size()), atRow.data()));
    }
    poField->Simplify(nullptr, false);
    return std::make_shared<CDensityInstance>(poField, nullptr);
}

// The density the generator's rule gives a distance estimate, at the project's voxel size.
unsigned short tDensityOf(double dDelta)
{
    const CVoxelSize o = oProjectVoxelSize();
    const double dD = std::sqrt(3.0) * double(o.m_fVoxelSize);
    // Adding 0.5 makes the truncating cast round to nearest. The clamp has to come before the
    // cast, since converting a double outside the range of unsigned short is undefined.
    return (unsigned short)std::clamp((dD - dDelta) * o.m_dDensityPerUnit + 0.5, 0.0, 65535.0);
}
} // namespace

TEST(ImplicitPatternGenerator, GyroidDensityAtTheOriginAndOnTheWallEdge)
{
    CImplicitPattern o(poSolidBox({{0, 0, 0}, {32, 32, 32}}));
    o.AddTPMS(ETPMSPattern::Gyroid);
    o.Prepare();
    const CVoxelSize oSize = oProjectVoxelSize();
    const double dD = std::sqrt(3.0) * double(oSize.m_fVoxelSize);
    // The gyroid is 0 at the origin, so only the wall term remains: the default thickness 0.5
    // times 0.70710677.
    const unsigned short tOrigin =
        (unsigned short)std::min(65535.0, std::floor((dD + 0.35355338) * oSize.m_dDensityPerUnit + 0.5));
    EXPECT_EQ(tOrigin, o.tEvaluate(0, 0, 0));
    // Along x at y = z = 0 the gyroid is sin(kx): the wall edge lies where it equals
    // 0.35355338 times the mean wave number.
    const double k = 2 * M_PI / 5;
    // With k about 1.2566 the sine has to be 0.4443, which puts the edge near x = 0.366.
    const float x = float(std::asin(0.35355338 * k) / k);
    EXPECT_NEAR(32768, int(o.tEvaluate(x, 0, 0)), 2);
    // The sine is zero again at half a period, 2.5, and is symmetric about the quarter, so the
    // neighbouring wall has its edge at the mirrored place.
    EXPECT_NEAR(32768, int(o.tEvaluate(2.5f - x, 0, 0)), 2);
}

TEST(ImplicitPatternGenerator, GeneratedFieldIsMinOfPatternAndInput)
{
    // One brick (grains in parallel) and more bricks than two thirds of the pool (bricks in
    // parallel), the solid across a brick border.
    const int nBricksZ = int(2 * YThreadPool::poGlobal()->nThreadCount() / 3) + 1;
    for (const auto& [oBox, oWindow] : {std::pair(TYIntegerBox<int>({8, 16, 24}, {40, 56, 48}),
                                                  TYIntegerBox<int>({0, 0, 0}, {256, 256, 256})),
                                        std::pair(TYIntegerBox<int>({8, 16, 250}, {30, 40, 270}),
                                                  TYIntegerBox<int>({0, 0, 0}, {256, 256, 256 * nBricksZ}))})
    {
        auto poInstance = poSolidBox(oBox, oWindow);
        CImplicitPattern o(poInstance);
        o.AddTPMS(ETPMSPattern::SchwarzP);
        o.SetCellSize({1.5f, 1.5f, 2.0f});
        o.SetWallThickness(0.3f);
        // Prepare is not called here, yet tEvaluate is used on the same object afterwards to get
        // the expected values.
        const std::shared_ptr<CDensityField> poOut = o.oGenerateDensityField();
        ASSERT_TRUE(poOut);
        EXPECT_EQ(poInstance->poField()->oDataWindow(), poOut->oDataWindow());
        EXPECT_EQ(poInstance->poField()->oVoxelSize(), poOut->oVoxelSize());
        const float s = oProjectVoxelSize().m_fVoxelSize;
        int nWall = 0;
        // Two voxels beyond the box on each side are visited as well, to catch walls that leak out
        // of the solid.
        for (int z = oBox.vecMin.z - 2; z < oBox.vecMax.z + 2; ++z)
            for (int y = oBox.vecMin.y - 2; y < oBox.vecMax.y + 2; ++y)
                for (int x = oBox.vecMin.x - 2; x < oBox.vecMax.x + 2; ++x)
                {
                    const bool bInside = x >= oBox.vecMin.x && x < oBox.vecMax.x && y >= oBox.vecMin.y &&
                                         y < oBox.vecMax.y && z >= oBox.vecMin.z && z < oBox.vecMax.z;
                    // The input is 65535 inside, so the minimum is the pattern's own density
                    // there, and 0 outside. Voxel x is sampled at its centre, (x + 0.5) * s.
                    const unsigned short tExpected =
                        bInside ? o.tEvaluate((x + 0.5f) * s, (y + 0.5f) * s, (z + 0.5f) * s) : 0;
                    // Being fatal, this stops at the first wrong voxel instead of reporting tens
                    // of thousands.
                    ASSERT_EQ(tExpected, poOut->tGetValue({x, y, z})) << x << " " << y << " " << z;
                    nWall += tExpected >= 32768;
                }
        // Rules out a pass on a field that is empty throughout.
        EXPECT_GT(nWall, 1000);
    }
}

TEST(ImplicitPatternGenerator, TransitionWeightsAtIntervalEndsAndOutsideTheRamps)
{
    auto poInstance = poSolidBox({{0, 0, 0}, {16, 16, 16}});
    // The two single-kind generators supply the reference values for the one that blends both
    // kinds.
    CImplicitPattern oSingle(poInstance), oSecond(poInstance), oBoth(poInstance);
    oSingle.AddTPMS(ETPMSPattern::Gyroid);
    oSecond.AddTPMS(ETPMSPattern::SchwarzP);
    oBoth.AddTPMS(ETPMSPattern::Gyroid);
    oBoth.AddTPMS(ETPMSPattern::SchwarzP, 0.4f, 0.6f);
    for (CImplicitPattern* po : {&oSingle, &oSecond, &oBoth})
    {
        // Over a size of 10 the interval 0.4 to 0.6 becomes x = 4 to x = 6, as transitions run
        // along X by default.
        po->SetSize({0, 0, 0}, {10, 10, 10});
        po->Prepare();
    }
    // At the interval's start the first kind alone, at its end the second alone.
    for (float y : {0.3f, 1.7f, 4.1f})
    {
        // Exact equality is intended: at the ends one weight is 1 and the other 0, with no trace
        // of the other kind. The third check sits at -0.05, outside the box but past the ramp-in.
        EXPECT_EQ(oSingle.tEvaluate(4.0f, y, 0.9f), oBoth.tEvaluate(4.0f, y, 0.9f));
        EXPECT_EQ(oSecond.tEvaluate(6.0f, y, 0.9f), oBoth.tEvaluate(6.0f, y, 0.9f));
        EXPECT_EQ(oSingle.tEvaluate(-0.5f, y, 0.9f), oBoth.tEvaluate(-0.5f, y, 0.9f));
    }
    // Beyond -0.2 and 1.2 no kind applies: G = -isovalue = 0 and H = 0, the surface level.
    EXPECT_EQ(tDensityOf(0), oBoth.tEvaluate(-2.5f, 1.3f, 0.4f));
    EXPECT_EQ(tDensityOf(0), oBoth.tEvaluate(12.5f, 1.3f, 0.4f));
    // A single kind without intervals applies everywhere.
    EXPECT_NE(tDensityOf(0), oSingle.tEvaluate(-2.5f, 1.3f, 0.4f));
    // Within the first ramp-in the first kind fades in: weight 0.5 at -0.15.
    const float x = -1.5f, y = 0.7f, z = 0.2f;
    const float fG = 0.5f * fGyroid(x * 1.2566371f, y * 1.2566371f, z * 1.2566371f);
    const float fK = float(2 * M_PI / 5);
    // The weight scales the wall as well as the function, so the half weight appears both in fG
    // and as the first factor of the wall term.
    EXPECT_NEAR(int(tDensityOf(std::fabs(fG) / fK - 0.5f * 0.70710677f * 0.5f)),
                int(oBoth.tEvaluate(x, y, z)), 2);
}

TEST(ImplicitPatternGenerator, GradingIsSmoothAndConversionsFollowTheAxes)
{
    // T(u) and its slope are continuous at both ends of the ramp.
    const std::array<float, 3> k{1, 1, 1};
    const TY3Vector<float> vecLo(0, 0, 0), vecHi(10, 10, 10);
    // Feeds one point through the grading and returns the first component. With unit wave numbers
    // the input equals the coordinate, and the ramp from 0.2 to 0.6 of a range of 10 runs from u =
    // 2 to u = 6.
    auto fnT = [&](float u)
    {
        std::array<float, 3> s{u, 5, 5};
        ApplyGradingOnPeriod(s, k, {u, 5, 5}, 3.0f, 0.2f, 0.6f, vecLo, vecHi, EDirection::X);
        return double(s[0]);
    };
    const double h = 1e-3;
    for (double u0 : {2.0, 6.0})
    {
        // The steepest slope is 3, so a continuous curve changes by at most 0.006 over this gap.
        EXPECT_NEAR(fnT(float(u0 - h)), fnT(float(u0 + h)), 1e-2);
        // Both slopes are taken over 0.01 and start h away from the joint, so neither difference
        // straddles it.
        const double dLeft = (fnT(float(u0 - h)) - fnT(float(u0 - 11 * h))) / (10 * h);
        const double dRight = (fnT(float(u0 + 11 * h)) - fnT(float(u0 + h))) / (10 * h);
        EXPECT_NEAR(dLeft, dRight, 0.05) << u0;
    }
    // Before the ramp the period is untouched and the slope is 1; after it the slope is the
    // grading value 3.
    EXPECT_NEAR(1.0, (fnT(1.5f) - fnT(1.0f)) / 0.5, 1e-4);
    EXPECT_NEAR(3.0, (fnT(8.5f) - fnT(8.0f)) / 0.5, 1e-4);
    // The other components scale by the same factor about the middle of their range.
    std::array<float, 3> s{9, 7, 5};
    ApplyGradingOnPeriod(s, k, {9, 7, 5}, 3.0f, 0.2f, 0.6f, vecLo, vecHi, EDirection::X);
    // At u = 9 the ramp is over and the factor is 3, so 7 becomes 3 * (7 - 5) = 6, while 5, the
    // middle of the range, maps to 0.
    EXPECT_FLOAT_EQ(3 * 7 - 3 * 5, s[1]);
    EXPECT_FLOAT_EQ(0, s[2]);

    // Cylindrical about X: r in the yz plane around the box centre, theta, then x.
    auto poInstance = poSolidBox({{0, 0, 0}, {16, 16, 16}});
    CImplicitPattern oCyl(poInstance), oSph(poInstance);
    for (CImplicitPattern* po : {&oCyl, &oSph})
    {
        po->AddTPMS(ETPMSPattern::Gyroid);
        // The box is centred on the world origin, so the test point needs no shift. Three
        // different cell sizes expose any mix-up of axes.
        po->SetSize({-10, -10, -10}, {10, 10, 10});
        po->SetCellSize({4, 6, 8});
    }
    oCyl.SetCoordinateSystem(ECoordinateSystem::Cylindrical, EDirection::X);
    oSph.SetCoordinateSystem(ECoordinateSystem::Spherical, EDirection::Z);
    oCyl.Prepare();
    oSph.Prepare();
    const double kx = 2 * M_PI / 4, ky = 2 * M_PI / 6, kz = 2 * M_PI / 8;
    const float px = 1.2f, py = 3.0f, pz = -4.0f;
    {
        // py = 3 and pz = -4 make the radius exactly 5, and the angle is measured from y towards
        // z. Mapped onto the function's arguments, the radius uses the X cell size, the angle Y
        // and the height Z.
        const double r = 5, th = std::atan2(-4.0, 3.0), t = px;
        const double dG = fGyroid(float(r * kx), float(th * ky), float(t * kz));
        // The mean is the root mean square over the radius and the height. The angular number
        // counts per radian rather than per length, so it takes no part in turning the function's
        // value into a distance.
        const double dMean = std::sqrt((kx * kx + kz * kz) / 2);
        EXPECT_NEAR(int(tDensityOf(std::fabs(dG) / dMean - 0.70710677 * 0.5)),
                    int(oCyl.tEvaluate(px, py, pz)), 2);
    }
    {
        const double r = std::sqrt(px * px + py * py + pz * pz);
        const double dG =
            fGyroid(float(r * kx), float(std::acos(pz / r) * ky), float(std::atan2(py, px) * kz));
        // Two of the three spherical components are angles, which leaves kx alone as the divisor.
        EXPECT_NEAR(int(tDensityOf(std::fabs(dG) / kx - 0.70710677 * 0.5)), int(oSph.tEvaluate(px, py, pz)),
                    2);
    }
}

TEST(ImplicitPatternGenerator, RefusedSettingsLeaveTheGeneratorUnchanged)
{
    auto poInstance = poSolidBox({{0, 0, 0}, {16, 16, 16}});
    CImplicitPattern o(poInstance);
    TestSupport::CErrorRecorder oErrors;
    o.AddTPMS(ETPMSPattern(11));
    o.AddTPMS(ETPMSPattern(-3), 0.1f, 0.2f);
    EXPECT_TRUE(o.oGetTPMSPatterns().empty());
    // With an interval on an empty generator: logged, no interval.
    o.AddTPMS(ETPMSPattern::Gyroid, 0.1f, 0.2f);
    EXPECT_EQ(1u, o.oGetTPMSPatterns().size());
    EXPECT_TRUE(o.oGetTransitionIntervals().empty());
    // From here on the errors are counted, so a refusal that logs nothing, or logs twice, is
    // noticed at the total below.
    const int nBefore = oErrors.astrErrors.size();
    o.AddTPMS(ETPMSPattern::SchwarzD);
    ASSERT_EQ(nBefore + 1, oErrors.astrErrors.size());
    EXPECT_EQ(
        "There is already a pattern in this TPMS class. To add another pattern, you need to specify its "
        "start and end coordinates",
        oErrors.astrErrors.last().toStdString());
    EXPECT_EQ(1u, o.oGetTPMSPatterns().size());
    o.AddTPMS(ETPMSPattern::SchwarzD, 0.5f, 0.5f); // divides by zero: refused
    EXPECT_EQ(1u, o.oGetTPMSPatterns().size());

    o.SetCoordinateSystem(ECoordinateSystem(3), EDirection::X);
    o.SetCoordinateSystem(ECoordinateSystem::Spherical, EDirection(7));
    o.SetTransitionDirection(EDirection(3));
    // One zero component refuses the whole vector; the other two are not taken over either.
    o.SetCellSize({5, 0, 5});
    o.SetGrading({EDirection::Y, 2, 0.3f, 0.3f});
    o.SetGrading({EDirection(4), 2, 0.3f, 0.5f});
    o.SetWallThicknessModulation({EDirection::Z, 2, 0.7f, 0.7f});
    // Zero is refused like a negative thickness, although the message speaks only of negative
    // ones.
    o.SetWallThickness(0);
    o.SetWallThickness(-1);
    EXPECT_EQ("Cannot set negative wall thickness", oErrors.astrErrors.last().toStdString());
    // The second SchwarzD, the empty interval and the nine setter calls after it log one error
    // each, 11 in all.
    EXPECT_EQ(nBefore + 11, oErrors.astrErrors.size());
    EXPECT_EQ(EDirection::X, o.eGetTransitionDirection());
    EXPECT_EQ(TY3Vector<float>(5, 5, 5), o.vecGetCellSize());
    EXPECT_FALSE(o.oGetModulation());
    EXPECT_FALSE(o.oGetWallThicknessModulation());
    EXPECT_EQ(0.5f, o.fGetWallThickness());
    // The coordinate system stayed Cartesian: the mean wave number is the Cartesian one.
    o.Prepare();
    EXPECT_EQ(tDensityOf(-0.5 * 0.70710677), o.tEvaluate(0, 0, 0));

    // Asking for a grading that was never set logs an error and still returns an object, with
    // fValue 0.
    const CImplicitPattern::SGradingProperties oGrading = o.oGetGrading();
    EXPECT_EQ(0.0f, oGrading.fValue);
    EXPECT_EQ("No transition properties are set for this pattern. Returning default one.",
              oErrors.astrErrors.last().toStdString());
    o.eGetPatternType(4);
    EXPECT_EQ("Invalid index 4 passed to eGetPatternType", oErrors.astrErrors.last().toStdString());
    // This call throws, whereas the settings refused above are logged and ignored.
    EXPECT_THROW(o.SetConformal({}), std::logic_error);

    // Generation without a pattern fails with the generator's message.
    CImplicitPattern oEmpty(poInstance);
    EXPECT_FALSE(oEmpty.oGenerateDensityField());
    EXPECT_EQ("An error occurred while generating the density field",
              oErrors.astrErrors.last().toStdString());
    // A null instance is reported by the constructor through the log; construction itself
    // completes.
    CImplicitPattern oNoField(nullptr);
    EXPECT_EQ("An internal error occured while creating ImplicitPattern: an invalid density field was passed",
              oErrors.astrErrors.last().toStdString());
}
