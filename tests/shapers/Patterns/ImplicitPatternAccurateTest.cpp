/*
 * Checks an implicit pattern generator whose settings go in first, after which
 * bPrepareForEvaluation readies them and phase, isovalue, wall thickness, distance and density can
 * be asked for point by point. Expected numbers come from closed forms or from a brute-force
 * search for the nearest root, so they do not lean on the code under test. Most tests start from a
 * small solid box in a larger empty field; the orientation test works on a bare bounding box
 * instead. The last test covers refusals, some thrown and some logged, and ends by generating a
 * whole field.
 */
#include "Patterns/ImplicitPatternAccurate.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Environment.h"

#include "support/ErrorRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Kv;
using ImplicitPatternCommon::ECoordinateSystem;
using ImplicitPatternCommon::EDirection;
using ImplicitPatternCommon::ETPMSPattern;
using CAccurate = CImplicitPatternAccurate;

namespace
{
// A field of 10 voxels per unit, full inside the voxel box.
std::shared_ptr<CDensityInstance> poAccurateInput(const TYIntegerBox<int>& oBox)
{
    // The window spans 256 / 10 = 25.6 units per axis while the tests' boxes are 4 units wide, so
    // a wide empty margin surrounds the solid.
    auto poField =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), CVoxelSize(10.0f));
    poField->Clear(0);
    {
        // The inner block ends the accessor's life before Simplify works on the same field.
        CDensityField::CWriteAccessor oWrite(*poField);
        // One row of full voxels serves for every y and z. The box is half open, so 0 to 40 gives
        // 40 voxels; a max.x below min.x would wrap to a huge size here.
        std::vector<unsigned short> atRow(size_t(oBox.vecMax.x - oBox.vecMin.x), 65535);
        for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
            for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
                EXPECT_TRUE(oWrite.bSetRow({oBox.vecMin.x, y, z}, int(atRow.size()), atRow.data()));
    }
    poField->Simplify(nullptr, false);
    return std::make_shared<CDensityInstance>(poField, nullptr);
}

// The distance from p to the level set F = 0 by brute force: the nearest root along many
// rays, each bracketed by marching and refined by bisection.
template <class F> double dBruteForceDistance(const F& fn, double px, double py, double pz, double dMax)
{
    // Stays 1e9 when no ray meets a sign change within dMax, so a caller has to treat a huge
    // result as "no surface near".
    double dBest = 1e9;
    const int nTheta = 60, nPhi = 120, nSteps = 200;
    const double f0 = fn(px, py, pz);
    for (int i = 0; i <= nTheta; ++i)
        for (int j = 0; j < nPhi; ++j)
        {
            // Neighbouring directions differ by 3 degrees in each angle. A ray rarely points
            // straight at the nearest root, so the result errs on the large side.
            const double th = M_PI * i / nTheta, ph = 2 * M_PI * j / nPhi;
            const double dx = std::sin(th) * std::cos(ph), dy = std::sin(th) * std::sin(ph),
                         dz = std::cos(th);
            double a = 0, fa = f0;
            for (int s = 1; s <= nSteps; ++s)
            {
                double b = dMax * s / nSteps;
                // Once a step's far end reaches the best root so far, going on along this ray
                // cannot improve it; this keeps the 61 x 120 rays affordable.
                if (b >= dBest)
                    break;
                const double fb = fn(px + b * dx, py + b * dy, pz + b * dz);
                // A root shows only as a change of sign between two steps, with zero counted as
                // positive. A level set that is touched without being crossed goes unnoticed.
                if ((fa < 0) != (fb < 0))
                {
                    // For dMax = 0.5 the bracket is 0.0025 wide, and 50 halvings take it below
                    // what a double resolves. The end a keeps the sign of fa and b the opposite
                    // one, so fa needs no update.
                    for (int k = 0; k < 50; ++k)
                    {
                        const double m = 0.5 * (a + b), fm = fn(px + m * dx, py + m * dy, pz + m * dz);
                        if ((fm < 0) == (fa < 0))
                            a = m;
                        else
                            b = m;
                    }
                    dBest = std::min(dBest, 0.5 * (a + b));
                    break;
                }
                a = b;
                fa = fb;
            }
        }
    return dBest;
}
} // namespace

TEST(ImplicitPatternAccurate, LocalOrientation)
{
    // In Cartesian coordinates the box's minimum corner becomes the local origin, in cylindrical
    // ones its centre (15, 30, 45) does, hence (10 - 15, 20 - 30, 30 - 45) below.
    CAccurate::CImplicitPatternAccurateLocalOrientation o(
        TYAxisAlignedBox<float>(TY3Vector<float>(10, 20, 30), TY3Vector<float>(20, 40, 60)));
    const TY3Vector<float> p = o.matGetLocalOrientation() * TY3Vector<float>(10, 20, 30);
    EXPECT_EQ(TY3Vector<float>(0, 0, 0), p);
    o.SetCoordinateSystem(ECoordinateSystem::Cylindrical);
    const TY3Vector<float> q = o.matGetLocalOrientation() * TY3Vector<float>(10, 20, 30);
    EXPECT_EQ(TY3Vector<float>(-5, -10, -15), q);
    // An explicit orientation replaces the origin taken from the box, so zero angles and a zero
    // origin leave the identity even in cylindrical coordinates.
    o.SetOrientation({0, 0, 0}, {0, 0, 0}, false);
    EXPECT_TRUE(o.matGetLocalOrientation().bIsIdentity());
    // A turn about minus the local Z axis (clockwise about Z) about the world origin, then
    // the shift by minus the origin.
    o.SetOrientation({0, 0, 90}, {1, 2, 3}, false);
    const TY3Vector<float> r = o.matGetLocalOrientation() * TY3Vector<float>(1, 0, 0);
    // (1, 0, 0) turns clockwise into (0, -1, 0), and subtracting (1, 2, 3) gives (-1, -3, -3).
    // Shifting before turning would give (-2, 0, -3), so these numbers also pin the order.
    EXPECT_NEAR(-1.0f, r.x, 1e-5f);
    EXPECT_NEAR(-3.0f, r.y, 1e-5f);
    EXPECT_NEAR(-3.0f, r.z, 1e-5f);

    // Many threads ask for the matrix of a fresh change at once: one builds it, all read the
    // whole of it.
    const TY44Matrix<float> matExpected = o.matGetLocalOrientation();
    // The same values are set again, so the matrix read beforehand is the right answer for each
    // thread.
    o.SetOrientation({0, 0, 90}, {1, 2, 3}, false);
    std::atomic<int> nWrong{0};
    std::vector<std::thread> aoThreads;
    for (int t = 0; t < 8; ++t)
        aoThreads.emplace_back(
            [&]
            {
                // The counter is atomic because eight threads add to it; it is judged once, after
                // the joins.
                for (int i = 0; i < 200; ++i)
                    nWrong += !(o.matGetLocalOrientation() == matExpected);
            });
    for (std::thread& oThread : aoThreads)
        oThread.join();
    EXPECT_EQ(0, nWrong.load());
}

TEST(ImplicitPatternAccurate, QuadraticFallbackAndOnSurfaceDensity)
{
    auto poInput = poAccurateInput({{0, 0, 0}, {40, 40, 40}});
    CAccurate o(poInput);
    o.AddTPMS(ETPMSPattern::SchwarzP);
    o.SetWallThickness(1.0f);
    ASSERT_TRUE(o.bPrepareForEvaluation());
    // At the local origin the function is 3 with zero gradient: the quadratic fallback.
    const double k = 2 * M_PI / 5, h = 0.01;
    const double dSecond = 2 * std::cos(k * h) - 2;
    // The factor 1e4 is 1 / h^2, and 0.25 under the root halves the norm of the three second
    // derivatives. Near the origin the function is then about 3 - n * d^2, which reaches zero at d
    // = sqrt(3 / n), roughly 1.48.
    const double n = 1e4 * std::sqrt(0.25 * 3 * dSecond * dSecond);
    EXPECT_NEAR(std::sqrt(3 / n), o.fComputeUnsignedDistanceToSurface(0, 0, 0), 2e-3);
    // On the level set (phase pi/2 on every axis) the distance is 0 and the density is the
    // wall's half thickness in.
    const float fQuarter = 1.25f;
    EXPECT_EQ(0.0f, o.fComputeUnsignedDistanceToSurface(fQuarter, fQuarter, fQuarter));
    const CVoxelSize oSize(10.0f);
    const double dD = oSize.m_fVoxelDiagonal;
    // The distance function takes local coordinates, whereas tEvaluate takes world ones, so the
    // box's minimum corner is added to reach the same point.
    const TYAxisAlignedBox<float> oBox = poInput->poField()->oBoundingBoxInUnits();
    EXPECT_EQ((unsigned short)std::min(65535.0, std::floor((dD + 0.5) * oSize.m_dDensityPerUnit + 0.5)),
              o.tEvaluate(oBox.vecMin.x + fQuarter, oBox.vecMin.y + fQuarter, oBox.vecMin.z + fQuarter));
}

TEST(ImplicitPatternAccurate, DistanceEstimateNearTheSurface)
{
    auto poInput = poAccurateInput({{0, 0, 0}, {40, 40, 40}});
    const double k = 2 * M_PI / 5;
    struct SKind
    {
        ETPMSPattern e;
        // A plain function pointer accepts only lambdas without captures, so each of them spells
        // out 2 pi / 5 where it could otherwise use k.
        double (*pfn)(double, double, double);
    };
    const SKind aoKinds[] = {
        {ETPMSPattern::SchwarzP, [](double x, double y, double z)
         { return std::cos(2 * M_PI / 5 * x) + std::cos(2 * M_PI / 5 * y) + std::cos(2 * M_PI / 5 * z); }},
        {ETPMSPattern::Gyroid,
         [](double x, double y, double z)
         {
             const double a = 2 * M_PI / 5 * x, b = 2 * M_PI / 5 * y, c = 2 * M_PI / 5 * z;
             return std::sin(a) * std::cos(b) + std::sin(b) * std::cos(c) + std::sin(c) * std::cos(a);
         }},
    };
    (void)k;
    for (const SKind& oKind : aoKinds)
    {
        CAccurate o(poInput);
        o.AddTPMS(oKind.e);
        ASSERT_TRUE(o.bPrepareForEvaluation());
        int nChecked = 0;
        for (const auto& p : {TY3Vector<float>(1.3f, 0.4f, 2.2f), TY3Vector<float>(0.7f, 1.9f, 0.3f),
                              TY3Vector<float>(2.1f, 2.6f, 1.1f), TY3Vector<float>(3.3f, 0.9f, 4.1f)})
        {
            const double dRef = dBruteForceDistance(oKind.pfn, p.x, p.y, p.z, 0.5);
            // The estimate follows the gradient at the point and drifts as the surface curves
            // away, so far points are left out, as are those where the search found nothing and
            // returned 1e9.
            if (dRef > 0.3)
                continue;
            // First order in the distance, second order in the step h = 0.01.
            EXPECT_NEAR(dRef, o.fComputeUnsignedDistanceToSurface(p.x, p.y, p.z), 1e-3 + 0.15 * dRef)
                << int(oKind.e) << " " << p.x << " " << p.y << " " << p.z;
            ++nChecked;
        }
        // Without this floor the test would pass with all four points skipped.
        EXPECT_GE(nChecked, 2) << int(oKind.e);
    }
}

TEST(ImplicitPatternAccurate, RelativeIsovaluesPhaseAndTransitions)
{
    auto poInput = poAccurateInput({{0, 0, 0}, {40, 40, 40}});
    CAccurate o(poInput);
    const TPMSFunctions::CGyroid oGyroid;
    const TY3Vector<float> vecPhase(0.3f, 1.2f, -0.7f);
    const float f = oGyroid.fValueAt(vecPhase.x, vecPhase.y, vecPhase.z);
    // The isovalue is relative to the gyroid's peak of 1.5, reached for example at pi/4 on each
    // axis: 0.5 * 1.5 = 0.75 is subtracted, and a negative isovalue adds.
    EXPECT_FLOAT_EQ(f - 0.75f, o.fEvaluateTPMSFunctionValue(0, 0, 0, oGyroid, vecPhase, 0.5f));
    EXPECT_FLOAT_EQ(f + 0.75f, o.fEvaluateTPMSFunctionValue(0, 0, 0, oGyroid, vecPhase, -0.5f));

    // The inverse cell size ramps from 1/5 to 1/10 across [10, 20]: the phase is continuous
    // and grows half as fast beyond.
    o.AddCellSizeXModulation(EDirection::X, 2.0f, 10.0f, 20.0f);
    o.AddTPMS(ETPMSPattern::Gyroid);
    ASSERT_TRUE(o.bPrepareForEvaluation());
    const float fTwoPi = 6.2831855f;
    // Across the 2e-3 gap the phase itself grows by up to 0.2 * 2 pi * 2e-3 = 0.0025, just under
    // the tolerance, so even a small jump at a joint fails.
    for (float x : {10.0f, 20.0f})
        EXPECT_NEAR(o.vecComputePhase(x - 1e-3f, 0, 0).x, o.vecComputePhase(x + 1e-3f, 0, 0).x, 3e-3f);
    // The phase is the integral of the inverse cell size: a mean of 0.15 over 10 units makes 1.5
    // periods. Dividing x by the local cell size would give 20 / 10 - 10 / 5 = 0 instead.
    EXPECT_NEAR(1.5 * fTwoPi, o.vecComputePhase(20, 0, 0).x - o.vecComputePhase(10, 0, 0).x, 1e-4);
    EXPECT_NEAR(0.5 * fTwoPi, o.vecComputePhase(25, 0, 0).x - o.vecComputePhase(20, 0, 0).x, 1e-4);
    EXPECT_NEAR(0.2 * fTwoPi, o.vecComputePhase(9, 0, 0).x - o.vecComputePhase(8, 0, 0).x, 1e-4);
    // A modulation of the X period leaves the Z phase at one period per 5 units.
    EXPECT_NEAR(1.0f * fTwoPi / 5, o.vecComputePhase(0, 0, 1).z - o.vecComputePhase(0, 0, 0).z, 1e-5f);

    // Isovalue transitions: a ramp from the base to the value, then the value.
    o.AddIsovalueTransition(EDirection::Y, 0.4f, 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(0.0f, o.fComputeFinalIsovalue(0, 1.5f, 0));
    EXPECT_FLOAT_EQ(0.2f, o.fComputeFinalIsovalue(0, 3.0f, 0));
    EXPECT_FLOAT_EQ(0.4f, o.fComputeFinalIsovalue(0, 9.0f, 0));
    // Wall thickness modulations multiply.
    o.AddWallThicknessModulation({EDirection::Z, 3.0f, 1.0f, 2.0f, 1.0f});
    // The factor runs from 1 at z = 1 to 3 at z = 2 and then holds, so the default thickness 0.5
    // is multiplied by 1, 2 and 3.
    EXPECT_FLOAT_EQ(0.5f, o.fComputeFinalWallThickness(0, 0, 0.5f));
    EXPECT_FLOAT_EQ(1.0f, o.fComputeFinalWallThickness(0, 0, 1.5f));
    EXPECT_FLOAT_EQ(1.5f, o.fComputeFinalWallThickness(0, 0, 7.0f));
}

TEST(ImplicitPatternAccurate, ErrorsThrowsAndGeneration)
{
    TestSupport::CErrorRecorder oErrors;
    auto poInput = poAccurateInput({{20, 20, 20}, {60, 60, 60}});
    CAccurate o(poInput);
    EXPECT_FALSE(o.oGenerateDensityField());
    EXPECT_EQ("ImplicitPatternAccurate: No TPMS pattern has been added.", oErrors.astrErrors.last());
    o.AddTPMS(ETPMSPattern(12));
    EXPECT_FALSE(o.oGenerateDensityField());
    // A ramp of zero length is refused at once by a throw, whereas the missing pattern above only
    // shows when generating.
    EXPECT_THROW(o.AddCellSizeXModulation(EDirection::X, 2, 5, 5), std::invalid_argument);
    EXPECT_EQ("Implicit Pattern Modulation: End must be larger than start.", oErrors.astrErrors.last());
    // The interval is valid here, so the throw can come only from the direction.
    EXPECT_THROW(o.AddCellSizeYModulation(EDirection(5), 2, 5, 6), std::invalid_argument);
    EXPECT_THROW(o.AddIsovalueTransition(EDirection::X, 0.1f, 3, 3), std::invalid_argument);
    EXPECT_EQ("Isovalue Transition Properties: End must be larger than start.", oErrors.astrErrors.last());
    o.AddIsovalueTransition(EDirection::X, 0.1f, 1, 2);
    EXPECT_THROW(o.AddIsovalueTransition(EDirection::Y, 0.1f, 3, 4), std::invalid_argument);
    EXPECT_EQ("Isovalue Transition Properties: All transitions must use the same direction.",
              oErrors.astrErrors.last());
    // Touching intervals overlap; the record stays.
    EXPECT_THROW(o.AddIsovalueTransition(EDirection::X, 0.3f, 2, 3), std::invalid_argument);
    EXPECT_EQ("Isovalue Transition Properties: No overlapping transition intervals are allowed.",
              oErrors.astrErrors.last());
    o.AddTPMS(ETPMSPattern::SchwarzP);
    ASSERT_TRUE(o.bPrepareForEvaluation());
    // x = 5 lies past both intervals, and 0.3 is the value of the call that threw. Catching that
    // exception therefore does not undo the transition; without the record the result would be
    // 0.1.
    EXPECT_FLOAT_EQ(0.3f, o.fComputeFinalIsovalue(5, 0, 0));

    // Cross-axis modulations may overlap; two along the own axis may not.
    o.AddCellSizeXModulation(EDirection::Y, 2, 0, 10);
    o.AddCellSizeXModulation(EDirection::Y, 2, 5, 15);
    ASSERT_TRUE(o.bPrepareForEvaluation());
    // Unlike an empty interval, an overlap is accepted when added and refused only at generation,
    // once the whole set is known.
    o.AddCellSizeXModulation(EDirection::X, 2, 0, 10);
    o.AddCellSizeXModulation(EDirection::X, 2, 5, 15);
    EXPECT_FALSE(o.oGenerateDensityField());
    EXPECT_EQ(
        "Implicit Pattern Modulation: There are overlapping cell size modulations that cannot be handled.",
        oErrors.astrErrors.last());

    // Cylindrical: a Y-period modulation is dropped with the warning.
    auto poWarning = YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true);
    // The variable is global to the process, so it is emptied before the checks and again after
    // them to keep the tests independent.
    poWarning->SetValue(QString());
    CAccurate oCyl(poInput);
    oCyl.AddTPMS(ETPMSPattern::Gyroid);
    oCyl.SetCoordinateSystem(ECoordinateSystem::Cylindrical, EDirection::Z);
    // About Z the components are radius, angle and height. Varying the height's period along the
    // radius involves no angle, so no warning is due.
    oCyl.AddCellSizeZModulation(EDirection::X, 2, 0, 1);
    ASSERT_TRUE(oCyl.bPrepareForEvaluation());
    EXPECT_TRUE(poWarning->strValue().isEmpty());
    oCyl.AddCellSizeYModulation(EDirection::X, 2, 0, 1);
    ASSERT_TRUE(oCyl.bPrepareForEvaluation());
    EXPECT_EQ("Implicit Pattern Modulation: Modulations involving angles cannot be done. Ignoring these "
              "modulations.",
              poWarning->strValue());
    poWarning->SetValue(QString());

    // Generation: voxels without input stay 0; walls inside the input.
    CAccurate oGen(poInput);
    oGen.AddTPMS(ETPMSPattern::Gyroid);
    oGen.SetCellSize({2, 2, 2});
    oGen.SetWallThickness(0.3f);
    const auto poOut = oGen.oGenerateDensityField();
    ASSERT_TRUE(poOut);
    int nWall = 0, nOutside = 0;
    // Uneven strides thin out the samples: 13 x 20 x 40 = 10400 of them fall inside the solid, and
    // the rest check the empty margin.
    for (int z = 10; z < 70; z += 3)
        for (int y = 10; y < 70; y += 2)
            for (int x = 10; x < 70; ++x)
            {
                const bool bIn = x >= 20 && x < 60 && y >= 20 && y < 60 && z >= 20 && z < 60;
                const unsigned short t = poOut->tGetValue({x, y, z});
                if (!bIn)
                    nOutside += t != 0;
                else
                    nWall += t >= 32768;
            }
    EXPECT_EQ(0, nOutside);
    EXPECT_GT(nWall, 500);
}
