// Emboss image and extrude surface on boxes and spheres with maps painted here: surface
// heights found by linear interpolation of the half-density crossing of a column, compared
// with the depth times the map's grey level.
#include "ModellingFixtures.h"
#include "support/GridSeams.h"

#include "Framework/RecipeStep.h"
#include "Framework/Shaper.h"
#include "Runtime/Command.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "SparseGrid/GrainAllocator.h"
#include "UVMap/MapOperand.h"

#include "support/ErrorRecorder.h"
#include "support/QtPrinters.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace Kv;
using namespace ModellingTest;

namespace
{

// Square images: all one grey, a white disc of a quarter of the width in radius on black,
// a grey ramp from black (left) to white (right).
QImage oGreyImage(int iGrey)
{
    QImage o(64, 64, QImage::Format_RGB32);
    o.fill(QColor(iGrey, iGrey, iGrey));
    return o;
}
QImage oDiscImage()
{
    QImage o = oGreyImage(0);
    QPainter oPainter(&o);
    oPainter.setRenderHint(QPainter::Antialiasing);
    oPainter.setBrush(Qt::white);
    oPainter.setPen(Qt::NoPen);
    oPainter.drawEllipse(QPointF(32, 32), 16, 16);
    return o;
}
QImage oRampImage()
{
    QImage o(256, 16, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 16; ++y)
            o.setPixel(x, y, qRgb(x, x, x));
    return o;
}

std::shared_ptr<CUVMap> poMapOf(const QImage& o)
{
    return CUVMap::poFromImage(o, QStringLiteral("auto"), false, 0.0f);
}

// A box of chamfer profile around (32, 32, 32) with half extents 16, 16, 12 (top face at
// z = 44) and a sphere of radius 20 there, at one voxel per unit.
std::shared_ptr<CDensityInstance> poEmbossBox()
{
    return std::make_shared<CDensityInstance>(
        poFieldOf(64, 1.0f,
                  [](int x, int y, int z) { return tDensityOfDistance(dBox(x, y, z, 16, 16, 12, 32)); }),
        nullptr);
}
std::shared_ptr<CDensityInstance> poEmbossSphere()
{
    return std::make_shared<CDensityInstance>(
        poFieldOf(64, 1.0f, [](int x, int y, int z) { return tDensityOfDistance(dSphere(x, y, z, 20, 32)); }),
        nullptr);
}

// The height (units) of the highest half-density crossing of column (x, y): NaN when the
// column holds no material.
double dTopHeight(const CDensityField& o, int x, int y)
{
    const TYIntegerBox<int> w = o.oDataWindow();
    for (int z = w.vecMax.z - 1; z > w.vecMin.z; --z)
    {
        const double a = o.tGetValue({x, y, z}), b = o.tGetValue({x, y, z - 1});
        if (a < 32767.5 && b >= 32767.5)
            return (z - 1) + (b - 32767.5) / (b - a) + 0.5;
    }
    return NAN;
}

struct SMapRun
{
    bool bResult = false;
    std::shared_ptr<CDensityField> poResult;
    QStringList astrErrors;
    QString strWarning;
};

SMapRun oRunMapShaper(const char* pszShaper, const std::shared_ptr<CDensityInstance>& poInput,
                      const std::shared_ptr<CUVMap>& poMap, float fDepth)
{
    SMapRun o;
    CRecipe oRecipe(QString(), poInput ? poInput->poField()->oVoxelSize().m_fVoxelsPerUnit : 1.0f);
    oRecipe.m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Now", {"x"})));
    oRecipe.m_oSteps.push_back(std::make_shared<CRecipeStep>(YCommand("Shaper", "Later", {"result"})));
    oRecipe.m_iCurrentStep = 0;
    auto poOperand = IOperand::poCreateForType(IOperand::OPERAND_TYPE_DENSITY);
    if (poInput)
        poOperand->m_apoItems.push_back(poInput);
    oRecipe.m_oStoredOperands["input"] = poOperand;
    oRecipe.m_oStoredOperands["map"] = std::make_shared<CMapOperand>(poMap);
    const QString strShaper(pszShaper);
    const char* pszDepth = strShaper == "ExtrudeSurface"            ? "fExtrudeDepth"
                           : strShaper == "AxisAlignedExtrudeImage" ? "fExtrudeLength"
                                                                    : "fEmbossDepth";
    YEnvironment oCall;
    for (const char* psz :
         {"fOutputMarginTop", "fOutputMarginBottom", "fOutputMarginLeft", "fOutputMarginRight"})
        oCall.AddVariable(std::make_shared<YVariable>(psz, 0.0));
    oCall.AddVariable(std::make_shared<YVariable>("denInput", "input"));
    oCall.AddVariable(std::make_shared<YVariable>("mapMap", "map"));
    oCall.AddVariable(std::make_shared<YVariable>(pszDepth, double(fDepth)));
    oCall.AddVariable(std::make_shared<YVariable>("__return0", "result"));
    auto poWarning = YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true);
    poWarning->SetValue(QString(), false);
    TestSupport::CErrorRecorder oErrors;
    auto poShaper = std::dynamic_pointer_cast<IFilter>(IShaper::CFactory::poCreateByName(pszShaper));
    if (!poShaper)
        return o;
    o.bResult = poShaper->bProduceResult(oCall, &oRecipe, nullptr);
    if (auto po = oRecipe.poGetDensityItem("result", 0))
        o.poResult = po->poField();
    o.astrErrors = oErrors.astrErrors;
    o.strWarning = poWarning->strValue();
    poWarning->SetValue(QString(), false);
    oRecipe.m_oSteps.clear();
    return o;
}

} // namespace

TEST(EmbossImage, DiscRaisesAndEngravesByTheDepthOnBoxAndSphere)
{
    struct SCase
    {
        const char* pszShaper;
        bool bSphere;
        float fDepth;
    };
    const SCase aoCases[] = {{"EmbossImage", false, 4},     {"EmbossImage", false, -3},
                             {"EmbossImage", true, 3},      {"ExtrudeSurface", false, 4},
                             {"ExtrudeSurface", false, -3}, {"ExtrudeSurface", true, 3}};
    for (const SCase& c : aoCases)
    {
        SCOPED_TRACE(std::string(c.pszShaper) + (c.bSphere ? " sphere " : " box ") +
                     std::to_string(c.fDepth));
        const auto poInput = c.bSphere ? poEmbossSphere() : poEmbossBox();
        const SMapRun o = oRunMapShaper(c.pszShaper, poInput, poMapOf(oDiscImage()), c.fDepth);
        ASSERT_TRUE(o.bResult) << o.astrErrors.join("; ").toStdString();
        ASSERT_TRUE(o.poResult);
        const CDensityField& oIn = *poInput->poField();
        // White at the disc's centre: the surface moves by the depth.
        EXPECT_NEAR(dTopHeight(*o.poResult, 32, 32) - dTopHeight(oIn, 32, 32), c.fDepth, 0.5);
        // Black well away from the disc: the surface stays.
        const std::pair<int, int> aoBlack[] = {{18, 18}, {45, 20}, {32, 44}};
        for (const auto& [x, y] : aoBlack)
        {
            if (!c.bSphere)
            {
                EXPECT_NEAR(dTopHeight(*o.poResult, x, y), dTopHeight(oIn, x, y), 0.05) << x << "," << y;
            }
        }
    }
}

TEST(EmbossImage, RampRaisesByTheGreyLevel)
{
    const auto poInput = poEmbossBox();
    const SMapRun o = oRunMapShaper("EmbossImage", poInput, poMapOf(oRampImage()), 8);
    ASSERT_TRUE(o.bResult && o.poResult);
    // The map is fitted to the box's top face, x from 16 to 48 units.
    for (int x : {20, 26, 32, 38, 44})
    {
        const double u = (x + 0.5 - 16) / 32.0;
        EXPECT_NEAR(dTopHeight(*o.poResult, x, 32) - dTopHeight(*poInput->poField(), x, 32), 8 * u, 0.5) << x;
    }
}

TEST(EmbossImage, BlackMapsAndMissedProjections)
{
    const auto poInput = poEmbossBox();
    {
        const SMapRun o = oRunMapShaper("EmbossImage", poInput, poMapOf(oGreyImage(0)), 4);
        EXPECT_TRUE(o.bResult);
        EXPECT_EQ(
            o.strWarning,
            "EmbossImage: No non-zero value from image intersects density. Original density is returned.");
        EXPECT_EQ(o.poResult, poInput->poField());
    }
    // A map placed well beside the object.
    auto fnBeside = []
    {
        auto po = poMapOf(oGreyImage(255));
        po->SetOrigin(TY3Vector<float>(1000, 1000, 44), true);
        po->SetSize(TY2Vector<float>(32, 32), false, false);
        return po;
    };
    {
        const SMapRun o = oRunMapShaper("EmbossImage", poInput, fnBeside(), 4);
        EXPECT_TRUE(o.bResult);
        EXPECT_EQ(o.strWarning, "EmbossImage: Map projection doesn't intersect the target object.");
        EXPECT_EQ(o.poResult, poInput->poField());
    }
    {
        const SMapRun o = oRunMapShaper("ExtrudeSurface", poInput, fnBeside(), 4);
        EXPECT_FALSE(o.bResult);
        EXPECT_FALSE(o.poResult);
        EXPECT_TRUE(
            o.astrErrors.contains("ExtrudeSurface: map projection doesn't intersect the target object."))
            << o.astrErrors.join("; ").toStdString();
    }
}

TEST(EmbossImage, RepeatingMapCoversTheProjectedExtent)
{
    const auto poInput = poEmbossBox();
    for (bool bRepeat : {false, true})
    {
        // An 8 x 8 unit white map at the top face's centre.
        auto poMap = poMapOf(oGreyImage(255));
        poMap->SetSize(TY2Vector<float>(8, 8), false, false);
        poMap->SetRepeat(bRepeat, false);
        const SMapRun o = oRunMapShaper("EmbossImage", poInput, poMap, 3);
        ASSERT_TRUE(o.bResult && o.poResult);
        const CDensityField& oIn = *poInput->poField();
        EXPECT_NEAR(dTopHeight(*o.poResult, 32, 32) - dTopHeight(oIn, 32, 32), 3, 0.5);
        // Far along u (x) inside the map's v range: raised only when the map repeats.
        EXPECT_NEAR(dTopHeight(*o.poResult, 19, 32) - dTopHeight(oIn, 19, 32), bRepeat ? 3 : 0, 0.5)
            << bRepeat;
        // Outside the v range it never is.
        EXPECT_NEAR(dTopHeight(*o.poResult, 32, 19) - dTopHeight(oIn, 32, 19), 0, 0.05) << bRepeat;
    }
}

TEST(EmbossImage, AddedMaterialIsCappedByTheRayMaximum)
{
    // A slab whose interior reaches only 40000.
    const auto poInput = std::make_shared<CDensityInstance>(
        poFieldOf(64, 1.0f,
                  [](int x, int y, int z) {
                      return std::min<unsigned short>(40000,
                                                      tDensityOfDistance(dBox(x, y, z, 16, 16, 12, 32)));
                  }),
        nullptr);
    // The extrusion keeps what its tasks wrote (the emboss repairs gradients afterwards).
    const SMapRun o = oRunMapShaper("ExtrudeSurface", poInput, poMapOf(oGreyImage(255)), 4);
    ASSERT_TRUE(o.bResult && o.poResult);
    unsigned short tHighest = 0;
    for (int z = 44; z < 52; ++z)
        tHighest = std::max(tHighest, o.poResult->tGetValue({32, 32, z}));
    EXPECT_GT(tHighest, 32768);
    EXPECT_LE(tHighest, 40000);
}

TEST(EmbossImage, TasksOutOfMemoryFailTheRunAndAssignNothing)
{
    // One brick full, the brick above it empty: copying it takes no grain memory, the new
    // surface does.
    auto poField =
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {256, 256, 512}), CVoxelSize(1.0f));
    poField->Clear(0);
    GridSeams::SDensity::SetToConstantValue(GridSeams::SDensity::oBrick(*poField, 0), 65535);
    poField->Simplify(nullptr, false);
    const auto poInput = std::make_shared<CDensityInstance>(poField, nullptr);
    for (const char* psz : {"EmbossImage", "ExtrudeSurface"})
    {
        auto pfnOld = CGrainAllocator::pfnSetPageGate([]() { return false; });
        const SMapRun o = oRunMapShaper(psz, poInput, poMapOf(oGreyImage(255)), 2);
        CGrainAllocator::pfnSetPageGate(pfnOld);
        EXPECT_FALSE(o.bResult) << psz;
        EXPECT_FALSE(o.poResult) << psz;
        EXPECT_TRUE(o.astrErrors.contains(QString(psz) + ": Out of memory"))
            << o.astrErrors.join("; ").toStdString();
        // With memory the same run works.
        const SMapRun oFine = oRunMapShaper(psz, poInput, poMapOf(oGreyImage(255)), 2);
        EXPECT_TRUE(oFine.bResult && oFine.poResult) << psz;
    }
}

namespace
{

// A slab z in [10, 30) over x, y in [16, 48), full inside, at one voxel per unit, with two
// marked columns: (20, 20) carries a faint layer (20000) at z 40..42 above the slab, (24, 24)
// a full-enough layer (50000) there.
std::shared_ptr<CDensityInstance> poAxisSlab()
{
    return std::make_shared<CDensityInstance>(poFieldOf(64, 1.0f,
                                                        [](int x, int y, int z) -> unsigned short
                                                        {
                                                            if (x < 16 || x >= 48 || y < 16 || y >= 48)
                                                                return 0;
                                                            if (z >= 10 && z < 30)
                                                                return 65535;
                                                            if (z >= 40 && z < 43 && x == 20 && y == 20)
                                                                return 20000;
                                                            if (z >= 40 && z < 43 && x == 24 && y == 24)
                                                                return 50000;
                                                            return 0;
                                                        }),
                                              nullptr);
}

// Voxel (a, b, k) of the slab turned so that the line axis is iAxis: the slab's z becomes
// that axis, mirrored when bNegative.
TY3IntVector<int> vecTurned(int a, int b, int k, int iAxis, bool bNegative)
{
    const int c = bNegative ? 63 - k : k;
    if (iAxis == 0)
        return {c, a, b};
    if (iAxis == 1)
        return {a, c, b};
    return {a, b, c};
}

// The first crossing of the level met from the end the scan starts at, as a
// position along the slab's z (units at one voxel per unit); NaN when none.
double dFirstCrossing(const CDensityField& o, int a, int b, int iAxis, bool bNegative, double h = 32767.5)
{
    std::vector<double> ad;
    for (int k = 63; k >= 0; --k)
        ad.push_back(o.tGetValue(vecTurned(a, b, k, iAxis, bNegative)));
    for (size_t i = 1; i < ad.size(); ++i)
        if (ad[i - 1] < h && ad[i] >= h)
            return (63 - double(i - 1)) - (h - ad[i - 1]) / (ad[i] - ad[i - 1]) + 0.5;
    return NAN;
}

std::shared_ptr<CDensityInstance> poTurnedSlab(int iAxis, bool bNegative)
{
    const auto po = poAxisSlab();
    const CDensityField& o = *po->poField();
    return std::make_shared<CDensityInstance>(
        poFieldOf(64, 1.0f,
                  [&](int x, int y, int z)
                  {
                      // The inverse of vecTurned.
                      const int v[3] = {x, y, z};
                      const int c = v[iAxis];
                      const int a = iAxis == 0 ? y : x, b = iAxis == 2 ? y : z;
                      return o.tGetValue({a, b, bNegative ? 63 - c : c});
                  }),
        nullptr);
}

} // namespace

TEST(AxisAlignedEmboss, EmbossesAlongEachAxisFromTheEndTheMapFaces)
{
    for (int iAxis = 0; iAxis < 3; ++iAxis)
        for (bool bNegative : {false, true})
        {
            SCOPED_TRACE(std::to_string(iAxis) + (bNegative ? " -" : " +"));
            const auto poInput = poTurnedSlab(iAxis, bNegative);
            auto poMap = poMapOf(oGreyImage(255));
            TY3Vector<float> vecDirection(0, 0, 0);
            vecDirection[iAxis] = bNegative ? -1.0f : 1.0f;
            poMap->SetDirection(vecDirection);
            const SMapRun o = oRunMapShaper("AxisAlignedEmboss", poInput, poMap, 4);
            ASSERT_TRUE(o.bResult) << o.astrErrors.join("; ").toStdString();
            ASSERT_TRUE(o.poResult);
            const CDensityField& oIn = *poInput->poField();
            // The slab's face that the map looks at moves by the depth.
            EXPECT_NEAR(dFirstCrossing(oIn, 32, 32, iAxis, bNegative), 30.0, 0.05);
            EXPECT_NEAR(dFirstCrossing(*o.poResult, 32, 32, iAxis, bNegative), 34.0, 0.5);
            // A first rise below half density: the surface is the global peak's run.
            EXPECT_NEAR(dFirstCrossing(*o.poResult, 20, 20, iAxis, bNegative), 34.0, 0.5);
            EXPECT_EQ(o.poResult->tGetValue(vecTurned(20, 20, 41, iAxis, bNegative)), 20000);
            // A first rise past half density is the surface, the slab behind it untouched.
            EXPECT_NEAR(dFirstCrossing(*o.poResult, 24, 24, iAxis, bNegative, 25000), 47.0, 0.5);
            EXPECT_EQ(o.poResult->tGetValue(vecTurned(24, 24, 20, iAxis, bNegative)), 65535);
            // Lines without material are copied: empty.
            EXPECT_EQ(o.poResult->tGetValue(vecTurned(5, 5, 31, iAxis, bNegative)), 0);
        }
}

TEST(AxisAlignedEmboss, NegativeDepthClearsInFrontAndSlantedMapsAreRefused)
{
    const auto poInput = poAxisSlab();
    const SMapRun o = oRunMapShaper("AxisAlignedEmboss", poInput, poMapOf(oGreyImage(255)), -3);
    ASSERT_TRUE(o.bResult && o.poResult);
    EXPECT_NEAR(dFirstCrossing(*o.poResult, 32, 32, 2, false), 27.0, 0.5);
    EXPECT_EQ(o.poResult->tGetValue({20, 20, 41}), 0) << "the faint layer in front is cleared";
    EXPECT_EQ(o.poResult->tGetValue({32, 32, 15}), 65535) << "the interior stays";

    auto poSlanted = poMapOf(oGreyImage(255));
    poSlanted->SetDirection(TY3Vector<float>(1, 1, 0));
    const SMapRun oSlanted = oRunMapShaper("AxisAlignedEmboss", poInput, poSlanted, 3);
    EXPECT_FALSE(oSlanted.bResult);
    EXPECT_FALSE(oSlanted.poResult);
    EXPECT_TRUE(oSlanted.astrErrors.contains(
        "AxisAlignedEmboss: Map projection direction is not aligned with any axis."));
}

TEST(AxisAlignedExtrudeImage, DiscBecomesACylinderOfTheLength)
{
    // The disc's radius: 16 pixels of the 64 x 64 image, at one unit per pixel.
    const double dArea = 3.14159265 * 16 * 16;
    const SMapRun o = oRunMapShaper("AxisAlignedExtrudeImage", nullptr, poMapOf(oDiscImage()), 10);
    ASSERT_TRUE(o.bResult) << o.astrErrors.join("; ").toStdString();
    ASSERT_TRUE(o.poResult);
    EXPECT_NEAR(double(nInside(*o.poResult)), dArea * 10, dArea);
    const TYIntegerBox<int> oBox = o.poResult->oIsoBoundingBox();
    EXPECT_NEAR(oBox.vecMax.z - oBox.vecMin.z, 10, 1);

    const SMapRun oBlack = oRunMapShaper("AxisAlignedExtrudeImage", nullptr, poMapOf(oGreyImage(0)), 10);
    ASSERT_TRUE(oBlack.bResult && oBlack.poResult);
    EXPECT_EQ(nInside(*oBlack.poResult), 0u);

    const SMapRun oNegative = oRunMapShaper("AxisAlignedExtrudeImage", nullptr, poMapOf(oDiscImage()), -1);
    EXPECT_FALSE(oNegative.bResult);
    EXPECT_FALSE(oNegative.poResult);
}
