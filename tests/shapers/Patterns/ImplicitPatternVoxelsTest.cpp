// The fast generator's fields, voxel by voxel, for every kind and layout: each voxel equals
// the point evaluation at its centre (min with the input), and the whole field hashes to the
// value its rule gave when it was evaluated point by point, so that a faster evaluation of a
// grain keeps every voxel.

#include "Patterns/ImplicitPattern.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "Framework/RecipeProject.h"
#include "GeometryInstance/DensityInstance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

using namespace Kv;
using ImplicitPatternCommon::ECoordinateSystem;
using ImplicitPatternCommon::EDirection;
using ImplicitPatternCommon::ETPMSPattern;

namespace
{
// The stored hashes depend on this size, because the sample points scale with it.
CVoxelSize oVoxelsOfTheProject()
{
    return IRecipeProject::poGlobal() ? IRecipeProject::poGlobal()->oVoxelSize() : CVoxelSize(10.0f);
}

// Input densities over a box across grain borders: full, partial and empty voxels.
const TYIntegerBox<int> oInputBox({5, 9, 13}, {75, 61, 83});

// The values are a fixed function of the voxel's position. Random input would make the stored
// hashes impossible to reproduce.
std::shared_ptr<CDensityInstance> poRampInput()
{
    auto poField =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 256}), oVoxelsOfTheProject());
    poField->Clear(0);
    {
        CDensityField::CWriteAccessor oWrite(*poField);
        std::vector<unsigned short> atRow(size_t(oInputBox.vecMax.x - oInputBox.vecMin.x));
        for (int z = oInputBox.vecMin.z; z < oInputBox.vecMax.z; ++z)
            for (int y = oInputBox.vecMin.y; y < oInputBox.vecMax.y; ++y)
            {
                for (size_t i = 0; i < atRow.size(); ++i)
                {
                    const uint32_t n = uint32_t(i) * 977u + uint32_t(y) * 131u + uint32_t(z) * 17u;
                    // Multiples of 7 are empty, other multiples of 5 are full, and the rest take
                    // the top 16 bits of a product that wraps at 32 bits. At y = 9, z = 13 the
                    // first voxel has n = 1400 and is empty, while i = 5 gives 6285 and is full.
                    atRow[i] =
                        n % 7 == 0 ? 0 : (n % 5 == 0 ? 65535 : (unsigned short)(n * 2654435761u >> 16));
                }
                EXPECT_TRUE(oWrite.bSetRow({oInputBox.vecMin.x, y, z}, int(atRow.size()), atRow.data()));
            }
    }
    poField->Simplify(nullptr, false);
    return std::make_shared<CDensityInstance>(poField, nullptr);
}

struct SCase
{
    const char* szName;
    // A std::function is needed because some cases capture oRamp by reference; oRamp is declared
    // before the table and outlives it.
    std::function<void(CImplicitPattern&)> fnSet;
    uint64_t nHash; // of the field generated point by point
};

// Common base of the cases, which add their own settings afterwards. The unequal cell sizes make
// swapped axes visible, and the nonzero isovalue keeps that term in play.
void Kind(CImplicitPattern& o, ETPMSPattern e)
{
    o.AddTPMS(e);
    o.SetCellSize({1.3f, 0.9f, 1.7f});
    o.SetWallThickness(0.15f);
    o.SetIsovalue(0.05f);
}
} // namespace

TEST(ImplicitPatternVoxels, EveryKindAndLayoutKeepsItsVoxels)
{
    // Grading and wall modulation take the same type, so one ramp along Y serves for both.
    const CImplicitPattern::SGradingProperties oRamp{EDirection::Y, 1.8f, 0.2f, 0.7f};
    const SCase aoCases[] = {
        {"Gyroid", [](CImplicitPattern& o) { Kind(o, ETPMSPattern::Gyroid); }, 0x9aec54b4b981e488ull},
        {"FischerKoch", [](CImplicitPattern& o) { Kind(o, ETPMSPattern::FischerKoch); },
         0x82c211604b945a14ull},
        {"SSurface", [](CImplicitPattern& o) { Kind(o, ETPMSPattern::SSurface); }, 0xb82b8f4fe6c503e2ull},
        {"SchwarzD", [](CImplicitPattern& o) { Kind(o, ETPMSPattern::SchwarzD); }, 0x9f738dc52b768f6eull},
        {"Lidinoid", [](CImplicitPattern& o) { Kind(o, ETPMSPattern::Lidinoid); }, 0xd01bea011ac26b50ull},
        {"SchwarzP", [](CImplicitPattern& o) { Kind(o, ETPMSPattern::SchwarzP); }, 0x06d77421aa426ba7ull},
        {"FRD", [](CImplicitPattern& o) { Kind(o, ETPMSPattern::FRD); }, 0x8a93e2aa2fcebc8dull},
        {"SplitPSurface", [](CImplicitPattern& o) { Kind(o, ETPMSPattern::SplitPSurface); },
         0x5b6af0fa01d83babull},
        {"SkeletalGyroid", [](CImplicitPattern& o) { Kind(o, ETPMSPattern::SkeletalGyroid); },
         0xc39d0bd3928ac13cull},
        {"SkeletalPSurface", [](CImplicitPattern& o) { Kind(o, ETPMSPattern::SkeletalPSurface); },
         0xb055d596048b1386ull},
        {"OctoSurface", [](CImplicitPattern& o) { Kind(o, ETPMSPattern::OctoSurface); },
         0x4c4327c1c0b926e5ull},
        {"GradedGyroid",
         [&](CImplicitPattern& o)
         {
             Kind(o, ETPMSPattern::Gyroid);
             o.SetGrading(oRamp);
         },
         0xbcac4342dfc90047ull},
        {"ModulatedWalls",
         [&](CImplicitPattern& o)
         {
             Kind(o, ETPMSPattern::SchwarzD);
             o.SetWallThicknessModulation(oRamp);
         },
         0x5a462fb000abefdeull},
        // Walls varying along x and along z: the grain's rows take their thickness per voxel or
        // per row.
        {"ModulatedWallsAlongX",
         [&](CImplicitPattern& o)
         {
             Kind(o, ETPMSPattern::SchwarzD);
             o.SetWallThicknessModulation({EDirection::X, 1.8f, 0.2f, 0.7f});
         },
         0x3a79db09d877debull},
        {"ModulatedWallsAlongZ",
         [&](CImplicitPattern& o)
         {
             Kind(o, ETPMSPattern::Gyroid);
             o.SetWallThicknessModulation({EDirection::Z, 1.8f, 0.2f, 0.7f});
         },
         0x7fbe2329a71b5b19ull},
        {"Transition",
         [](CImplicitPattern& o)
         {
             Kind(o, ETPMSPattern::Gyroid);
             // The interval describes the change from the gyroid, added by Kind without one, to
             // this second kind.
             o.AddTPMS(ETPMSPattern::SchwarzP, 0.3f, 0.6f);
             o.SetTransitionDirection(EDirection::Z);
         },
         0xe5e3709cf6445492ull},
        // Wall factors that vary voxel by voxel (the transition) times walls that vary by row.
        {"TransitionWithModulatedWalls",
         [&](CImplicitPattern& o)
         {
             Kind(o, ETPMSPattern::Gyroid);
             o.AddTPMS(ETPMSPattern::FRD, 0.3f, 0.6f);
             o.SetTransitionDirection(EDirection::X);
             o.SetWallThicknessModulation(oRamp);
         },
         0x47271ac720267ea7ull},
        {"Cylindrical",
         [](CImplicitPattern& o)
         {
             Kind(o, ETPMSPattern::FischerKoch);
             o.SetCoordinateSystem(ECoordinateSystem::Cylindrical, EDirection::Y);
         },
         0x2ee1ccb3098f37caull},
        {"Spherical",
         [](CImplicitPattern& o)
         {
             Kind(o, ETPMSPattern::Lidinoid);
             o.SetCoordinateSystem(ECoordinateSystem::Spherical, EDirection::X);
         },
         0x519405f63e98a559ull},
    };
    const auto poInput = poRampInput();
    const CDensityField& oInput = *poInput->poField();
    const float s = oVoxelsOfTheProject().m_fVoxelSize;
    // The box encloses the input box with a margin on each side, so empty voxels enter the hash
    // too. Changing its extent changes every stored hash.
    const TYIntegerBox<int> oBox({0, 0, 0}, {96, 80, 96});
    for (const SCase& oCase : aoCases)
    {
        // Names the case in failure messages, which otherwise show only coordinates or hashes.
        SCOPED_TRACE(oCase.szName);
        CImplicitPattern o(poInput);
        oCase.fnSet(o);
        const std::shared_ptr<CDensityField> poOut = o.oGenerateDensityField();
        ASSERT_TRUE(poOut);
        uint64_t nHash = 1469598103934665603ull;
        CDensityField::CReadAccessor oRead(*poOut), oReadInput(oInput);
        // Rows start at x = 0, so the loop's x serves both as coordinate and as index. The input
        // buffer has the same length as the output's.
        std::vector<unsigned short> atRow(size_t(oBox.vecMax.x)), atIn(atRow.size());
        int nWall = 0;
        for (int z = oBox.vecMin.z; z < oBox.vecMax.z; ++z)
            for (int y = oBox.vecMin.y; y < oBox.vecMax.y; ++y)
            {
                oRead.GetRow({0, y, z}, int(atRow.size()), atRow.data());
                oReadInput.GetRow({0, y, z}, int(atIn.size()), atIn.data());
                for (int x = 0; x < oBox.vecMax.x; ++x)
                {
                    const unsigned short tIn = atIn[size_t(x)];
                    // An empty input voxel is 0 whatever the pattern gives, so the point
                    // evaluation is skipped there. Elsewhere the pattern can only lower the input:
                    // a partial voxel never becomes denser.
                    const unsigned short tExpected =
                        tIn == 0 ? 0
                                 : std::min(tIn, o.tEvaluate((x + 0.5f) * s, (y + 0.5f) * s, (z + 0.5f) * s));
                    // A mismatch ends the whole test, later cases included.
                    ASSERT_EQ(tExpected, atRow[size_t(x)]) << x << " " << y << " " << z;
                    nWall += tExpected >= 32768;
                    // The product wraps at 64 bits and each step builds on the last, so the hash
                    // depends on the order of the voxels as well as their values: x runs fastest,
                    // then y, then z.
                    nHash = (nHash ^ atRow[size_t(x)]) * 1099511628211ull;
                }
            }
        EXPECT_GT(nWall, 1000);
        // The comparison above misses a change that alters the grain code and tEvaluate alike; the
        // stored hash catches it. As this check is not fatal, the remaining cases still run.
        EXPECT_EQ(oCase.nHash, nHash);
    }
}
