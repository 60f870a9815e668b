// Patterns evaluated a grain at a time keep every voxel of their point evaluation: the graded
// fast generator along each axis and with its other settings, and the pattern filter with the
// noise patterns (and patterns without a grain evaluation of their own). Each voxel equals
// the point evaluation at its centre (min with the input), and the field hashes to the value
// its rule gave when every voxel was evaluated point by point.

#include "Patterns/ImplicitPattern.h"
#include "Patterns/PeriodicPattern.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "Framework/RecipeProject.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Environment.h"
#include "shapers/Modelling/FilterCall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

using namespace Kv;
using ImplicitPatternCommon::EDirection;
using ImplicitPatternCommon::ETPMSPattern;

namespace
{
CVoxelSize oGrainTestVoxels()
{
    return IRecipeProject::poGlobal() ? IRecipeProject::poGlobal()->oVoxelSize() : CVoxelSize(10.0f);
}

// A field across the origin: full constant grains, and a box of partial and empty voxels
// across grain borders.
const TYIntegerBox<int> oGrainTestWindow({-40, -24, -16}, {56, 40, 48});
const TYIntegerBox<int> oGrainTestRamp({-29, -7, -3}, {37, 21, 31});

std::shared_ptr<CDensityField> poGrainTestInput()
{
    auto po = std::make_shared<CDensityField>(oGrainTestWindow, oGrainTestVoxels());
    // Only the window holds density, so that nothing outside it is evaluated.
    po->Clear(0);
    {
        CDensityField::CWriteAccessor oWrite(*po);
        const TYIntegerBox<int>& w = oGrainTestWindow;
        const TYIntegerBox<int>& r = oGrainTestRamp;
        std::vector<unsigned short> atRow(size_t(w.vecMax.x - w.vecMin.x));
        for (int z = w.vecMin.z; z < w.vecMax.z; ++z)
            for (int y = w.vecMin.y; y < w.vecMax.y; ++y)
            {
                for (size_t i = 0; i < atRow.size(); ++i)
                {
                    const int x = w.vecMin.x + int(i);
                    const bool bRamp = x >= r.vecMin.x && x < r.vecMax.x && y >= r.vecMin.y &&
                                       y < r.vecMax.y && z >= r.vecMin.z && z < r.vecMax.z;
                    const uint32_t n =
                        uint32_t(x - r.vecMin.x) * 613u + uint32_t(y + 64) * 97u + uint32_t(z + 64) * 29u;
                    atRow[i] = !bRamp ? 65535 : n % 5 == 0 ? 0 : (unsigned short)(n * 2654435761u >> 16);
                }
                EXPECT_TRUE(oWrite.bSetRow({w.vecMin.x, y, z}, int(atRow.size()), atRow.data()));
            }
    }
    po->Simplify(nullptr, false);
    return po;
}

// Walks the window: checks each voxel against fnExpected(x, y, z, input) and hashes the field.
uint64_t nCheckAndHash(const CDensityField& oInput, const CDensityField& oOutput,
                       const std::function<TDensity(int, int, int, TDensity)>& fnExpected)
{
    uint64_t nHash = 1469598103934665603ull;
    CDensityField::CReadAccessor oRead(oOutput), oReadInput(oInput);
    const TYIntegerBox<int>& o = oGrainTestWindow;
    std::vector<unsigned short> atRow(size_t(o.vecMax.x - o.vecMin.x)), atIn(atRow.size());
    for (int z = o.vecMin.z; z < o.vecMax.z; ++z)
        for (int y = o.vecMin.y; y < o.vecMax.y; ++y)
        {
            oRead.GetRow({o.vecMin.x, y, z}, int(atRow.size()), atRow.data());
            oReadInput.GetRow({o.vecMin.x, y, z}, int(atIn.size()), atIn.data());
            for (size_t i = 0; i < atRow.size(); ++i)
            {
                const int x = o.vecMin.x + int(i);
                const TDensity tIn = atIn[i];
                const TDensity tExpected = tIn == 0 ? 0 : fnExpected(x, y, z, tIn);
                if (tExpected != atRow[i])
                {
                    ADD_FAILURE() << "voxel " << x << " " << y << " " << z << ": " << atRow[i] << " not "
                                  << tExpected;
                    return 0;
                }
                nHash = (nHash ^ atRow[i]) * 1099511628211ull;
            }
        }
    return nHash;
}
} // namespace

TEST(GrainPatternVoxels, GradedGeneratorOnEveryAxisKeepsItsVoxels)
{
    struct SGradedCase
    {
        const char* szName;
        std::function<void(CImplicitPattern&)> fnSet;
        uint64_t nHash;
    };
    auto fnKind = [](CImplicitPattern& o, ETPMSPattern e)
    {
        o.AddTPMS(e);
        o.SetCellSize({1.1f, 1.4f, 0.8f});
        o.SetWallThickness(0.12f);
        o.SetIsovalue(-0.03f);
    };
    const SGradedCase aoCases[] = {
        {"GyroidAlongX",
         [&](CImplicitPattern& o)
         {
             fnKind(o, ETPMSPattern::Gyroid);
             o.SetGrading({EDirection::X, 2.5f, 0.1f, 0.9f});
         },
         0x35dd184cec1a2f67ull},
        {"LidinoidAlongZ",
         [&](CImplicitPattern& o)
         {
             fnKind(o, ETPMSPattern::Lidinoid);
             o.SetGrading({EDirection::Z, 0.6f, 0.3f, 0.5f});
         },
         0x4bf75e160fe16d16ull},
        {"SplitPAlongYWithModulatedWalls",
         [&](CImplicitPattern& o)
         {
             fnKind(o, ETPMSPattern::SplitPSurface);
             o.SetGrading({EDirection::Y, 1.7f, 0.0f, 1.0f});
             o.SetWallThicknessModulation({EDirection::X, 2.0f, 0.2f, 0.6f});
         },
         0xff3f4849a2130818ull},
        {"TransitionsWithGradingAndWalls",
         [&](CImplicitPattern& o)
         {
             fnKind(o, ETPMSPattern::SchwarzD);
             o.AddTPMS(ETPMSPattern::FischerKoch, 0.25f, 0.45f);
             o.AddTPMS(ETPMSPattern::OctoSurface, 0.6f, 0.8f);
             o.SetTransitionDirection(EDirection::X);
             o.SetGrading({EDirection::Z, 1.5f, 0.2f, 0.8f});
             o.SetWallThicknessModulation({EDirection::Y, 0.5f, 0.1f, 0.9f});
         },
         0x0605da25bb511619ull},
    };
    const auto poInput = poGrainTestInput();
    const auto poInstance = std::make_shared<CDensityInstance>(poInput, nullptr);
    const float s = oGrainTestVoxels().m_fVoxelSize;
    for (const SGradedCase& oCase : aoCases)
    {
        SCOPED_TRACE(oCase.szName);
        CImplicitPattern o(poInstance);
        oCase.fnSet(o);
        const std::shared_ptr<CDensityField> poOut = o.oGenerateDensityField();
        ASSERT_TRUE(poOut);
        const uint64_t nHash = nCheckAndHash(
            *poInput, *poOut,
            [&](int x, int y, int z, TDensity tIn)
            { return std::min(tIn, o.tEvaluate((x + 0.5f) * s, (y + 0.5f) * s, (z + 0.5f) * s)); });
        EXPECT_EQ(oCase.nHash, nHash) << std::hex << nHash;
    }
}

TEST(GrainPatternVoxels, PatternFilterKeepsItsVoxels)
{
    struct SFilterCase
    {
        const char* szPattern;
        uint64_t nHash;
    };
    const SFilterCase aoCases[] = {
        {"pattern(PerlinNoise, 0.7)", 0x90046ca4b81b9c2bull},
        {"pattern(ValueNoise, 1.3)", 0x06a8c6bd636b4f40ull},
        // Cells of several voxels (a grain meets few), randomness unused with Poisson counts.
        {"pattern(WorleyNoise, 0.9, 1, -0.5, 0.25, 1, 0)", 0x44b6019ae066e94bull},
        {"pattern(WorleyNoise, 2.1, 0.5, 0.5, 0, 0, 0.6)", 0x0e4ce1ce09168a29ull},
        // Cells far smaller than a voxel: every voxel its own cells.
        {"pattern(WorleyNoise, 0.03, 1, 0, 0, 1, 0)", 0xb52e61f4b7db7543ull},
        // Patterns without a grain evaluation of their own.
        {"pattern(Gyroid, 0.8, 0.1, 0.05)", 0x06e654119c4bc0f5ull},
        {"pattern(Transform, pattern(PerlinNoise, 0.5), vector(1, 2, 1), vector(10, 0, 30), vector(0.3, 0, "
         "0))",
         0x30d8aeab1c03f9b2ull},
    };
    const auto poInput = poGrainTestInput();
    const float s = poInput->oVoxelSize().m_fVoxelSize;
    const float afNoModulation[4] = {0, 0, 0, 0};
    for (const SFilterCase& oCase : aoCases)
    {
        SCOPED_TRACE(oCase.szPattern);
        FilterTest::SFilterCall oCall(poInput);
        oCall.oCall.AddVariable(std::make_shared<YVariable>("pat", QString::fromLatin1(oCase.szPattern)));
        ASSERT_TRUE(CPeriodicPattern().bProduceResult(oCall.oCall, &oCall.oRecipe, nullptr));
        const auto poOut = oCall.poResult();
        ASSERT_TRUE(poOut);
        // The point evaluation of a pattern made from the same text.
        const auto poPattern = IPattern::poFromPatternText(
            std::make_shared<YVariable>("pat", QString::fromLatin1(oCase.szPattern)), poInput, &oCall.oRecipe,
            QStringLiteral("Test"));
        ASSERT_TRUE(poPattern);
        const uint64_t nHash = nCheckAndHash(
            *poInput, *poOut,
            [&](int x, int y, int z, TDensity tIn)
            {
                const TY3Vector<float> p((float(x) + 0.5f) * s, (float(y) + 0.5f) * s, (float(z) + 0.5f) * s);
                return std::min(tIn,
                                CPeriodicPattern::tPatternDensity(poPattern->fEvaluate(p, afNoModulation)));
            });
        EXPECT_EQ(oCase.nHash, nHash) << std::hex << nHash;
    }
}

TEST(GrainPatternVoxels, PatternValueDensityRoundsHalfAwayFromZero)
{
    // The rule as the library's rounding gives it.
    auto tReference = [](float f)
    {
        const double d = std::round(double(f) * 65535.0);
        if (std::isnan(d) || d >= 65535.0)
            return TDensity(65535);
        return d > 0 ? TDensity(d) : TDensity(0);
    };
    std::vector<float> afValues = {0.0f, -0.0f, 1.0f, -1.0f, 1e-30f, -1e-30f, 1e30f, -1e30f};
    // Every half step of the density and its neighbours on both sides.
    for (int k = -2; k <= 65536; ++k)
    {
        const float f = float((double(k) + 0.5) / 65535.0);
        afValues.insert(afValues.end(), {f, std::nextafter(f, 2.0f), std::nextafter(f, -2.0f)});
    }
    // Float bit patterns across every exponent (NaNs and infinities among them).
    uint32_t n = 12345;
    for (int i = 0; i < 200000; ++i)
    {
        n = n * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &n, sizeof(f));
        afValues.push_back(f);
    }
    for (const float f : afValues)
        ASSERT_EQ(tReference(f), CPeriodicPattern::tPatternDensity(f)) << f;
}
