// Smoothen and FillCavities run as shapers: arguments, warnings, the gain, the surface's place
// after smoothing, filled voids and untouched open fields.
#include "Modelling/FillCavities.h"
#include "Modelling/Smoothen.h"

#include "DensityField/FieldAccessors.h"
#include "DensityField/GrainAllocator.h"
#include "FilterCall.h"
#include "Runtime/Error.h"
#include "VoxelConvolution/LineFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Kv;

namespace
{

// Densities from a signed distance (voxels, positive inside): one chamfer step per voxel.
std::shared_ptr<CDensityField> poDistanceField(const std::function<double(double, double, double)>& fnInside,
                                               int nSize = 128)
{
    // Ten voxels per unit: a radius of 0.1 passed to a shaper spans one voxel.
    auto po = std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {nSize, nSize, nSize}),
                                              CVoxelSize(10.0f));
    po->Clear(0);
    {
        CDensityField::CWriteAccessor oWrite(*po);
        std::vector<unsigned short> aRow(static_cast<size_t>(nSize));
        for (int z = 0; z < nSize; ++z)
            for (int y = 0; y < nSize; ++y)
            {
                // Sampled at voxel centres. Distance 0 gives 32768 and one voxel inside gives
                // 51686; beyond about 1.73 voxels either way the value is clamped to 0 or 65535.
                for (int x = 0; x < nSize; ++x)
                    aRow[size_t(x)] = static_cast<unsigned short>(
                        std::clamp(32768.0 + 18918.0 * fnInside(x + 0.5, y + 0.5, z + 0.5), 0.0, 65535.0));
                oWrite.bSetRow({0, y, z}, nSize, aRow.data());
            }
    }
    po->Simplify(nullptr, false);
    return po;
}

double dDistance(double x, double y, double z, double cx, double cy, double cz)
{
    return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz));
}

// The radius of a ball with the field's inside volume (voxels).
double dEquivalentRadius(CDensityField& o)
{
    o.Simplify(nullptr, false);
    return std::cbrt(3.0 * double(o.lnAboveHalfDensityVoxels()) / (4.0 * M_PI));
}

// Shapers leave their warning in a global variable that outlives the call, so a test must clear it
// before the run it wants to check. A missing variable reads as an empty string.
QString strWarning()
{
    auto po = YEnvironment::oGlobal().poFindVariable("Warning");
    return po ? po->strValue(0) : QString();
}

// The radius is passed as text so that tests can also hand in values that are not numbers. Each
// run needs a fresh SFilterCall, since the variable is added to the call and the result is read
// from it.
bool bRunSmoothen(FilterTest::SFilterCall& o, const QString& strRadius)
{
    o.oCall.AddVariable(std::make_shared<YVariable>("fRadius", strRadius));
    CSmoothen oShaper;
    return oShaper.bProduceResult(o.oCall, &o.oRecipe, nullptr);
}

} // namespace

TEST(Smoothen, RadiusZeroSmallAndNegative)
{
    auto poInput =
        poDistanceField([](double x, double y, double z) { return 20.0 - dDistance(x, y, z, 64, 60, 70); });
    // Content hashes show that the result equals the input voxel for voxel, whether or not it is
    // the same object.
    const QString strHash = poInput->strContentHash();
    YEnvironment::oGlobal().poVariable("Warning", true)->SetValue(QString());
    {
        FilterTest::SFilterCall o(poInput);
        ASSERT_TRUE(bRunSmoothen(o, "0"));
        ASSERT_TRUE(o.poResult());
        EXPECT_EQ(strHash, o.poResult()->strContentHash());
        EXPECT_EQ("Smoothen: value for parameter 'fRadius' is too small, so the original density is returned "
                  "unmodified.",
                  strWarning());
    }
    // Without this the warning of the first run would still be there and the check for none below
    // would fail.
    YEnvironment::oGlobal().poVariable("Warning", true)->SetValue(QString());
    {
        // Half a voxel: the identity kernel, a copy without the warning.
        FilterTest::SFilterCall o(poInput);
        ASSERT_TRUE(bRunSmoothen(o, "0.05"));
        EXPECT_EQ(strHash, o.poResult()->strContentHash());
        EXPECT_EQ(QString(), strWarning());
    }
    // Negative, not a number and not finite: all three are refused with the same message, and no
    // result is stored.
    for (const char* sz : {"-0.1", "abc", "inf"})
    {
        FilterTest::SFilterCall o(poInput);
        EXPECT_FALSE(bRunSmoothen(o, sz)) << sz;
        EXPECT_EQ("Smoothen: missing or invalid value for parameter 'fRadius'.", strYLastError(true));
        EXPECT_FALSE(o.poResult());
    }
    // The radius is valid here, so the missing density is what fails; its message carries the
    // prefix ConvolutionFilter instead of Smoothen.
    FilterTest::SFilterCall oMissing(nullptr);
    EXPECT_FALSE(bRunSmoothen(oMissing, "0.1"));
    EXPECT_EQ("ConvolutionFilter: Missing or invalid value for parameter 'denInput'.", strYLastError(true));
}

// Radii below 1 get no gain, 1 jumps to 1.1, and 2 and 2.2 share one value.
TEST(Smoothen, GainByRadius)
{
    EXPECT_EQ(1.0, CSmoothen::dGain(0.99f));
    EXPECT_DOUBLE_EQ(1.1, CSmoothen::dGain(1.0f));
    EXPECT_DOUBLE_EQ(1.5749999, CSmoothen::dGain(2.0f));
    EXPECT_DOUBLE_EQ(1.5749999, CSmoothen::dGain(2.2f));
    float fAchieved = 0;
    // For the larger radius the gain follows the radius that the box blur really reaches, so the
    // expected value is computed from that and not from the 3.0 asked for.
    BoxBlurWidths(3.0f, 5, nullptr, &fAchieved);
    EXPECT_DOUBLE_EQ(0.75 * fAchieved, CSmoothen::dGain(3.0f));
}

TEST(Smoothen, SphereKeepsItsHalfDensityRadius)
{
    auto poInput =
        poDistanceField([](double x, double y, double z) { return 20.0 - dDistance(x, y, z, 64, 60, 70); });
    const double dBefore = dEquivalentRadius(*poInput);
    // At ten voxels per unit these are 1.5, 2.2 and 4 voxels, which fall into different ranges of
    // the gain.
    for (const char* sz : {"0.15", "0.22", "0.4"})
    {
        const QString strHash = poInput->strContentHash();
        FilterTest::SFilterCall o(poInput);
        ASSERT_TRUE(bRunSmoothen(o, sz)) << strYLastError(true).toStdString();
        auto poResult = o.poResult();
        ASSERT_TRUE(poResult);
        // A plain blur tends to shrink a ball; the equivalent radius may move by one voxel at
        // most.
        EXPECT_NEAR(dBefore, dEquivalentRadius(*poResult), 1.0) << sz;
        // The input grew its window in place at most; its content is the same.
        EXPECT_EQ(strHash, poInput->strContentHash());
        // A blur: the ramp is no longer steeper than before, and values stay in range.
        EXPECT_GE(poResult->tGetValue({64, 60, 70}), 0xF000);
        // Far outside the ball the blur must leave no trace.
        EXPECT_EQ(0, poResult->tGetValue({2, 2, 2}));
    }
}

TEST(Smoothen, OutOfMemoryStoresNothing)
{
    // The input is built before the gate closes, because filling it takes memory too.
    auto poInput =
        poDistanceField([](double x, double y, double z) { return 10.0 - dDistance(x, y, z, 40, 40, 40); });
    FilterTest::SFilterCall o(poInput);
    o.oCall.AddVariable(std::make_shared<YVariable>("fRadius", "0.3"));
    CSmoothen oShaper;
    // The gate is shared by the whole process and refuses each page while it is set.
    auto pfnOld = CGrainAllocator::pfnSetPageGate([]() { return false; });
    const bool bDone = oShaper.bProduceResult(o.oCall, &o.oRecipe, nullptr);
    // Put back before the first check, so that a failing one can't leave later tests without
    // memory.
    CGrainAllocator::pfnSetPageGate(pfnOld);
    EXPECT_FALSE(bDone);
    // The accumulation field's grains fail (the margin needed no memory).
    EXPECT_EQ("Smoothen: Out of memory", strYLastError(true));
    EXPECT_FALSE(o.poResult());
}

TEST(FillCavities, HollowSphereFilledOpenFieldUnchanged)
{
    // A shell between radius 12 and 24 around a void; the void becomes full. The shell keeps
    // its outside and its surface; inside the wall, voxels that the flood does not reach
    // (below the first layer) may saturate.
    auto fnShell = [](double x, double y, double z)
    {
        const double d = dDistance(x, y, z, 60, 64, 66);
        // Positive only within the wall, with its peak of 6 at d = 18; negative both in the void
        // and outside.
        return std::min(24.0 - d, d - 12.0);
    };
    auto poShell = poDistanceField(fnShell);
    FilterTest::SFilterCall o(poShell);
    ASSERT_TRUE(CFillCavities().bProduceResult(o.oCall, &o.oRecipe, nullptr))
        << strYLastError(true).toStdString();
    auto poFilled = o.poResult();
    ASSERT_TRUE(poFilled);
    CDensityField::CReadAccessor oIn(*poShell), oOut(*poFilled);
    for (int z = 0; z < 128; z += 1)
        for (int y = 0; y < 128; y += 3)
            for (int x = 0; x < 128; ++x)
            {
                const double d = dDistance(x + 0.5, y + 0.5, z + 0.5, 60, 64, 66);
                const unsigned short tIn = oIn.tGetValue({x, y, z}), tOut = oOut.tGetValue({x, y, z});
                // The limits 11 and 13 leave one voxel on each side of the inner surface at 12,
                // where densities are neither clearly void nor clearly wall. There, as in the
                // wall, the value just may not fall.
                if (d < 11.0)
                    ASSERT_EQ(0xFFFF, tOut) << x << " " << y << " " << z;
                else if (tIn < 0x8000 && d > 13.0)
                    ASSERT_EQ(tIn, tOut) << x << " " << y << " " << z;
                else
                    ASSERT_GE(tOut, tIn) << x << " " << y << " " << z;
            }

    // The same shell cut open by a channel to the outside: nothing is enclosed.
    auto fnOpen = [&](double x, double y, double z)
    {
        // Negative within 3 voxels of the line y = 64, z = 66, so the minimum below cuts a tunnel
        // along x. Starting at x = 60, the shell's centre, it joins the void to the outside: at
        // (78, 64, 66) the wall's 6 becomes -3.
        const double dChannel = std::hypot(y - 64, z - 66) - 3.0;
        return std::min(fnShell(x, y, z), x > 60 ? dChannel : fnShell(x, y, z));
    };
    auto poOpen = poDistanceField(fnOpen);
    FilterTest::SFilterCall oOpen(poOpen);
    ASSERT_TRUE(CFillCavities().bProduceResult(oOpen.oCall, &oOpen.oRecipe, nullptr));
    auto poOpenResult = oOpen.poResult();
    ASSERT_TRUE(poOpenResult);
    CDensityField::CReadAccessor oOpenIn(*poOpen), oOpenOut(*poOpenResult);
    for (int z = 0; z < 128; ++z)
        for (int y = 0; y < 128; y += 2)
            for (int x = 0; x < 128; ++x)
            {
                const unsigned short tIn = oOpenIn.tGetValue({x, y, z}), tOut = oOpenOut.tGetValue({x, y, z});
                // Voxels below half density must stay exactly as they were, in the void and the
                // tunnel as well as outside; the others may only rise.
                if (tIn < 0x8000)
                    ASSERT_EQ(tIn, tOut) << x << " " << y << " " << z;
                else
                    ASSERT_GE(tOut, tIn);
            }
    // The loop above visits every second y, while this count takes in the whole field.
    EXPECT_EQ(poOpen->lnAboveHalfDensityVoxels(), poOpenResult->lnAboveHalfDensityVoxels());
}
