// Objects at points: a 1 x 2 x 4 mm box placed at lattice nodes in the four orientation
// modes, read back from the extents of the united field; the placement matrices against
// their construction (Z onto the direction, the random frame from the seeded engine); the
// mode texts and the runs that place nothing.
#include "Modelling/ObjectsAtPoints.h"

#include "MeshFixtures.h"

#include "DensityField/DensityField.h"
#include "Framework/RecipeStep.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Kv;
using namespace ModellingTest;

namespace
{

using TNodes = std::vector<std::pair<TY3Vector<float>, TY3Vector<float>>>;
constexpr float fPlacementVoxelsPerUnit = 10.0f;

std::shared_ptr<CAssemblyInstance> poPlacedBox()
{
    static const QString astrNone[6];
    static const std::shared_ptr<CAssembly> po = poAssemblyFromOBJ(abBoxOBJ(1, 2, 4, astrNone));
    return std::make_shared<CAssemblyInstance>(po);
}

// The united field of the box placed at the nodes, or null when the run fails.
std::shared_ptr<CDensityField> poPlaced(const TNodes& aNodes, const QString& strMode,
                                        const QString& strAxis = QStringLiteral("Z+"))
{
    std::shared_ptr<IOperand::IItem> poResult;
    const bool b = bRunOnOperands(
        "ObjectsAtPoints",
        {{"points", std::make_shared<CLatticeInstance>(poLatticeOf(aNodes))}, {"object", poPlacedBox()}},
        {{"latPoints", "points"},
         {"asmObject", "object"},
         {"strOrientationMode", strMode},
         {"strSymmetryAxis", strAxis}},
        &poResult, fPlacementVoxelsPerUnit);
    auto poDensity = std::dynamic_pointer_cast<CDensityInstance>(poResult);
    EXPECT_EQ(b, poDensity != nullptr);
    return poDensity ? poDensity->poField() : nullptr;
}

// The extents in millimetres of the inside voxels within a box of half size 3 mm around
// the centre.
TY3Vector<float> vecExtentsAround(const CDensityField& o, const TY3Vector<float>& vecCentre)
{
    const TY3IntVector<int> c(int(std::lround(vecCentre.x * 10)), int(std::lround(vecCentre.y * 10)),
                              int(std::lround(vecCentre.z * 10)));
    TY3IntVector<int> vecMin(INT32_MAX, INT32_MAX, INT32_MAX), vecMax(INT32_MIN, INT32_MIN, INT32_MIN);
    for (int z = c.z - 30; z < c.z + 30; ++z)
        for (int y = c.y - 30; y < c.y + 30; ++y)
            for (int x = c.x - 30; x < c.x + 30; ++x)
                if (o.tGetValue({x, y, z}) >= 0x8000)
                {
                    vecMin = TY3IntVector<int>(std::min(vecMin.x, x), std::min(vecMin.y, y),
                                               std::min(vecMin.z, z));
                    vecMax = TY3IntVector<int>(std::max(vecMax.x, x), std::max(vecMax.y, y),
                                               std::max(vecMax.z, z));
                }
    if (vecMax.x < vecMin.x)
        return {0, 0, 0};
    return {float(vecMax.x - vecMin.x + 1) / 10, float(vecMax.y - vecMin.y + 1) / 10,
            float(vecMax.z - vecMin.z + 1) / 10};
}

void ExpectExtents(const TY3Vector<float>& vec, float a, float b, float c)
{
    EXPECT_NEAR(vec.x, a, 0.15f);
    EXPECT_NEAR(vec.y, b, 0.15f);
    EXPECT_NEAR(vec.z, c, 0.15f);
}

TY3Vector<float> vecMapped(const TY44Matrix<float>& mat, const TY3Vector<float>& vecAxis)
{
    return mat * vecAxis - mat * TY3Vector<float>(0, 0, 0);
}

} // namespace

TEST(ObjectsAtPoints, ModesReadFromThePlacedCopies)
{
    const TY3Vector<float> vecA(10, 0, 0), vecB(0, 10, 0), vecX(1, 0, 0), vecY(0, 1, 0), vecZero(0, 0, 0);
    // None: moved only, a node without direction placed too.
    auto po = poPlaced({{vecA, vecX}, {vecB, vecZero}}, "none");
    ASSERT_TRUE(po);
    ExpectExtents(vecExtentsAround(*po, vecA), 1, 2, 4);
    ExpectExtents(vecExtentsAround(*po, vecB), 1, 2, 4);
    // Minimal: Z onto the direction by the smallest turn (about Y for +X); the node without
    // direction skipped. Any capitalisation, and "default", select it.
    for (const char* psz : {"minimal", "MINIMAL", "default"})
    {
        po = poPlaced({{vecA, vecX}, {vecB, vecZero}}, psz);
        ASSERT_TRUE(po) << psz;
        ExpectExtents(vecExtentsAround(*po, vecA), 4, 2, 1);
        ExpectExtents(vecExtentsAround(*po, vecB), 0, 0, 0);
    }
    // Axis about Z through the origin: radial, Z onto the direction, the object's Y axis
    // along the symmetry axis, X around it.
    po = poPlaced({{vecA, vecX}, {vecB, vecY}}, "axis", "Z+");
    ASSERT_TRUE(po);
    ExpectExtents(vecExtentsAround(*po, vecA), 4, 1, 2);
    ExpectExtents(vecExtentsAround(*po, vecB), 1, 4, 2);
    // Random: Z onto the direction whatever the turn about it.
    po = poPlaced({{vecA, vecX}, {vecB, vecY}}, "random");
    ASSERT_TRUE(po);
    EXPECT_NEAR(vecExtentsAround(*po, vecA).x, 4, 0.15f);
    EXPECT_NEAR(vecExtentsAround(*po, vecB).y, 4, 0.15f);
}

TEST(ObjectsAtPoints, PlacementMatrices)
{
    const TY3Vector<float> p(3, 4, 5);
    const TY3Vector<float> an[] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, -1, 0}, {0, 0, -1}};
    for (const TY3Vector<float>& n : an)
        for (const auto eMode : {CObjectsAtPoints::ORIENT_MINIMAL, CObjectsAtPoints::ORIENT_AXIS,
                                 CObjectsAtPoints::ORIENT_RANDOM})
        {
            CObjectsAtPoints o;
            o.SetOrientation(eMode, {0, 0, 1});
            TY44Matrix<float> mat; // the identity
            o.CalculateMatrix(p, n, &mat);
            const TY3Vector<float> vecOrigin = mat * TY3Vector<float>(0, 0, 0),
                                   vecZ = vecMapped(mat, {0, 0, 1});
            EXPECT_NEAR((vecOrigin - p).rLength(), 0, 1e-5f);
            EXPECT_NEAR((vecZ - n).rLength(), 0, 1e-5f) << int(eMode);
            EXPECT_NEAR(vecMapped(mat, {1, 0, 0}).rDot(vecZ), 0, 1e-5f);
            // A turn, never a mirror.
            EXPECT_NEAR(vecMapped(mat, {1, 0, 0}).vecCross(vecMapped(mat, {0, 1, 0})).rDot(vecZ), 1, 1e-5f)
                << int(eMode);
        }

    // The first random frame of a fresh object: r from two draws of the default-seeded
    // engine, X' = r x n normalised.
    std::mt19937 oEngine;
    const double s = double(oEngine() >> 8) / 16777216.0, t = double(oEngine() >> 8) / 16777216.0;
    const double z = 2 * s - 1, dAngle = 2 * M_PI * t, rr = std::sqrt(1 - z * z);
    const TY3Vector<float> r(float(std::cos(dAngle) * rr), float(std::sin(dAngle) * rr), float(z));
    const TY3Vector<float> n(0, 0, 1);
    CObjectsAtPoints o;
    o.SetOrientation(CObjectsAtPoints::ORIENT_RANDOM, {0, 0, 0});
    TY44Matrix<float> mat; // the identity
    o.CalculateMatrix({0, 0, 0}, n, &mat);
    EXPECT_NEAR((vecMapped(mat, {1, 0, 0}) - r.vecCross(n).vecNormalized()).rLength(), 0, 1e-5f);
}

TEST(ObjectsAtPoints, RandomOrientationsRepeatAsASet)
{
    // The same nodes twice with fresh objects: the set of copies, and so the field, agrees.
    TNodes aNodes;
    for (int i = 0; i < 6; ++i)
        aNodes.push_back({{float(8 * i), 0, 0}, {0, 0, 1}});
    const auto poFirst = poPlaced(aNodes, "random"), poSecond = poPlaced(aNodes, "random");
    ASSERT_TRUE(poFirst && poSecond);
    std::vector<uint64_t> anFirst, anSecond;
    for (const auto& [vecPosition, vecDirection] : aNodes)
    {
        const TY3Vector<float> e1 = vecExtentsAround(*poFirst, vecPosition),
                               e2 = vecExtentsAround(*poSecond, vecPosition);
        anFirst.push_back(uint64_t(std::lround(e1.x * 10)) * 1000 + uint64_t(std::lround(e1.y * 10)));
        anSecond.push_back(uint64_t(std::lround(e2.x * 10)) * 1000 + uint64_t(std::lround(e2.y * 10)));
        EXPECT_NEAR(e1.z, 4, 0.15f);
    }
    std::sort(anFirst.begin(), anFirst.end());
    std::sort(anSecond.begin(), anSecond.end());
    EXPECT_EQ(anFirst, anSecond);
}

TEST(ObjectsAtPoints, NothingPlacedAndBadTexts)
{
    TestSupport::CErrorRecorder oErrors;
    EXPECT_FALSE(poPlaced({}, "none"));
    EXPECT_FALSE(poPlaced({{{0, 0, 0}, {0, 0, 0}}}, "minimal"));
    EXPECT_TRUE(oErrors.astrErrors.isEmpty()) << oErrors.astrErrors.join("\n").toStdString();
    EXPECT_FALSE(poPlaced({{{0, 0, 0}, {0, 0, 1}}}, "sideways"));
    EXPECT_FALSE(poPlaced({{{5, 0, 0}, {0, 0, 1}}}, "axis", "nonsense"));
    EXPECT_EQ(oErrors.astrErrors,
              QStringList({"Distribute Objects at Points: invalid value for parameter 'strOrientationMode'.",
                           "Distribute Objects at Points: invalid value for parameter 'vecSymmetryAxis'."}));
}

TEST(ObjectsAtPoints, TheAxisIsReadInAxisModeOnly)
{
    TestSupport::CErrorRecorder oErrors;
    const TNodes aNodes{{{5, 0, 0}, {0, 0, 1}}};
    // Outside axis mode a text naming no axis is never read.
    EXPECT_TRUE(poPlaced(aNodes, "minimal", "nonsense"));
    EXPECT_TRUE(oErrors.astrErrors.isEmpty()) << oErrors.astrErrors.join("\n").toStdString();
    // In axis mode: unit axes by name in any case, a vector text, and a missing argument.
    for (const char* psz : {"x", "YAxis", " z ", "0, 1, 1"})
        EXPECT_TRUE(poPlaced(aNodes, "axis", psz)) << psz;
    std::shared_ptr<IOperand::IItem> poResult;
    EXPECT_FALSE(bRunOnOperands(
        "ObjectsAtPoints",
        {{"points", std::make_shared<CLatticeInstance>(poLatticeOf(aNodes))}, {"object", poPlacedBox()}},
        {{"latPoints", "points"}, {"asmObject", "object"}, {"strOrientationMode", "axis"}}, &poResult,
        fPlacementVoxelsPerUnit));
    EXPECT_EQ(
        oErrors.astrErrors,
        QStringList(
            {"Distribute Objects at Points: missing or invalid value for parameter 'vecSymmetryAxis'."}));
}

TEST(ObjectsAtPoints, OneObjectRunAgainStartsAfreshAndLeavesTheFirstResult)
{
    // A step keeps its shaper object across runs: a second run, on other points, gives what a
    // fresh object gives and never writes into the field the first run returned.
    CRecipe oRecipe(QString(), fPlacementVoxelsPerUnit);
    oRecipe.m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Now", {"x"})));
    oRecipe.m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Later", {"result"})));
    oRecipe.m_iCurrentStep = 0;
    auto fnStore = [&](const char* pszName, std::shared_ptr<IOperand::IItem> poItem)
    {
        auto poOperand = IOperand::poCreateForType(poItem->eOperandType());
        poOperand->m_apoItems.push_back(std::move(poItem));
        oRecipe.m_oStoredOperands[pszName] = poOperand;
    };
    const TNodes aFirstNodes{{{0, 0, 0}, {0, 0, 1}}, {{8, 0, 0}, {1, 0, 0}}};
    const TNodes aSecondNodes{{{0, 8, 0}, {0, 1, 0}}, {{8, 8, 0}, {0, 0, 1}}};
    fnStore("points", std::make_shared<CLatticeInstance>(poLatticeOf(aFirstNodes)));
    fnStore("object", poPlacedBox());
    YEnvironment oCall;
    for (const auto& [pszName, pszText] : {std::pair{"latPoints", "points"},
                                           {"asmObject", "object"},
                                           {"strOrientationMode", "minimal"},
                                           {"__return0", "result"}})
        oCall.AddVariable(std::make_shared<YVariable>(pszName, pszText));
    auto poShaper = std::dynamic_pointer_cast<IFilter>(IShaper::CFactory::poCreateByName("ObjectsAtPoints"));
    ASSERT_TRUE(poShaper);
    auto fnRun = [&]() -> std::shared_ptr<CDensityField>
    {
        if (!poShaper->bProduceResult(oCall, &oRecipe, nullptr))
            return nullptr;
        const std::shared_ptr<IOperand> po = oRecipe.poFindOperand("result");
        auto poDensity = po && !po->m_apoItems.empty()
                             ? std::dynamic_pointer_cast<CDensityInstance>(po->m_apoItems.front())
                             : nullptr;
        return poDensity ? poDensity->poField() : nullptr;
    };
    const std::shared_ptr<CDensityField> poFirst = fnRun();
    ASSERT_TRUE(poFirst);
    const CDensityField oFirstAsReturned(*poFirst);
    fnStore("points", std::make_shared<CLatticeInstance>(poLatticeOf(aSecondNodes)));
    const std::shared_ptr<CDensityField> poSecond = fnRun();
    const std::shared_ptr<CDensityField> poFresh = poPlaced(aSecondNodes, "minimal");
    ASSERT_TRUE(poSecond && poFresh);
    auto fnDifferences = [](const CDensityField& a, const CDensityField& b)
    {
        TYIntegerBox<int> o = a.oDataWindow();
        const TYIntegerBox<int> oB = b.oDataWindow();
        o.vecMin = TY3IntVector<int>(std::min(o.vecMin.x, oB.vecMin.x), std::min(o.vecMin.y, oB.vecMin.y),
                                     std::min(o.vecMin.z, oB.vecMin.z));
        o.vecMax = TY3IntVector<int>(std::max(o.vecMax.x, oB.vecMax.x), std::max(o.vecMax.y, oB.vecMax.y),
                                     std::max(o.vecMax.z, oB.vecMax.z));
        uint64_t n = 0;
        for (int z = o.vecMin.z; z <= o.vecMax.z; ++z)
            for (int y = o.vecMin.y; y <= o.vecMax.y; ++y)
                for (int x = o.vecMin.x; x <= o.vecMax.x; ++x)
                    n += a.tGetValue({x, y, z}) != b.tGetValue({x, y, z});
        return n;
    };
    EXPECT_EQ(fnDifferences(*poFirst, oFirstAsReturned), 0u);
    EXPECT_EQ(fnDifferences(*poSecond, *poFresh), 0u);
    // The two runs placed copies at other points, so the fields differ.
    EXPECT_GT(fnDifferences(*poSecond, oFirstAsReturned), 0u);
    oRecipe.m_oSteps.clear();
}
