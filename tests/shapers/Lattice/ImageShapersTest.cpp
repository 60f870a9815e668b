// ExtrudeImage and RadiusMap on maps made from slices: the fitting they do to unfitted maps,
// the extruded solid against the pixels, and radii from map values.

#include "Lattice/ImageShapers.h"
#include "DensityField/DensityField.h"
#include "DensityField/ZSlice.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Math/Matrix44.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Variable.h"
#include "UVMap/MapOperand.h"
#include "UVMap/UVMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Kv;

namespace
{

// One direct call of a shaper, without the support runner. An operand is stored in the recipe
// under a made-up key, and the argument variable holds only that key as text, so the map or
// lattice itself travels through oRecipe. Fill in the arguments, call bRun, then read the result
// with poOut.
struct SImageCall
{
    CRecipe oRecipe{QString(), 10.0f};
    YEnvironment oArguments;

    // "__return0" carries the key under which the result is to be stored, the same "__out" that
    // poOut looks up. Clearing the thread's error here keeps a message from an earlier test out of
    // the checks on strYLastError.
    SImageCall()
    {
        oArguments.poVariable(QStringLiteral("__return0"), true)->SetValue(QStringLiteral("__out"), false);
        YClearThreadError();
    }
    SImageCall& Arg(const char* szName, double d)
    {
        // Arguments are text, and 17 significant digits bring a double back unchanged. That
        // matters for values right at a range limit, such as 0.25.
        oArguments.poVariable(QLatin1String(szName), true)->SetValue(QString::number(d, 'g', 17), false);
        return *this;
    }
    SImageCall& Map(const char* szName, std::shared_ptr<CUVMap> po)
    {
        // The key is built from the argument's name, so two operands of one call don't overwrite
        // each other: "mapInput" is stored as "__map_mapInput".
        const QString strKey = QStringLiteral("__map_") + QLatin1String(szName);
        oRecipe.m_oStoredOperands[strKey] = std::make_shared<CMapOperand>(po);
        oArguments.poVariable(QLatin1String(szName), true)->SetValue(strKey, false);
        return *this;
    }
    SImageCall& Lattice(const char* szName, std::shared_ptr<CLatticeInstance> po)
    {
        const QString strKey = QStringLiteral("__lat_") + QLatin1String(szName);
        oRecipe.m_oStoredOperands[strKey] = std::make_shared<CGeometryOperand>(po);
        oArguments.poVariable(QLatin1String(szName), true)->SetValue(strKey, false);
        return *this;
    }
    // Takes a temporary, so each run gets a new shaper object, while the recipe and arguments stay
    // and can be changed for another run.
    bool bRun(IFilter&& oShaper) { return oShaper.bProduceResult(oArguments, &oRecipe, nullptr); }
    template <typename T> std::shared_ptr<T> poOut() const
    {
        std::shared_ptr<IOperand> po = oRecipe.poFindOperand(QStringLiteral("__out"));
        // Null if nothing was stored, if the operand is empty, or if its first item isn't a T. The
        // failure tests rely on this to show that no result was left behind.
        return po && !po->m_apoItems.empty() ? std::dynamic_pointer_cast<T>(po->m_apoItems.front()) : nullptr;
    }
};

// A w x h slice at 10 voxels per unit: fnValue(x, y) per pixel.
template <typename F> std::shared_ptr<CUVMap> poSliceMap(int w, int h, F fnValue)
{
    // The size in units follows from the pixel count: 20 x 10 pixels give 2.0 x 1.0 units.
    auto poSlice =
        std::make_shared<CDensityField::CZSlice>(TYIntegerRect<int>({0, 0}, {w, h}), CVoxelSize(10.0f));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            poSlice->ptRow(y)[x] = fnValue(x, y);
    return CUVMap::poFromSlice(poSlice);
}

} // namespace

TEST(ExtrudeImageShaper, ExtrudesTheSolidPixels)
{
    // 20 x 10 pixels, the left half white: at one pixel per voxel and 0.5 units, 10 x 10 x 5
    // solid voxels.
    const auto poMap = poSliceMap(20, 10, [](int x, int) { return x < 10 ? 65535 : 0; });
    SImageCall o;
    o.Map("mapInput", poMap).Arg("fLength", 0.5);
    ASSERT_TRUE(o.bRun(CExtrudeImage())) << strYLastError(true).toStdString();
    // The unfitted map was sized in place at one pixel per voxel, and stays unfitted.
    EXPECT_NEAR(poMap->vecFittedSize().x, 2.0f, 1e-5);
    EXPECT_NEAR(poMap->vecFittedSize().y, 1.0f, 1e-5);
    EXPECT_FALSE(poMap->bFitted());
    const auto poOut = o.poOut<CDensityInstance>();
    ASSERT_TRUE(poOut);
    EXPECT_TRUE(poOut->matObjectToWorld().bIsIdentity());
    const std::shared_ptr<CDensityField>& poField = poOut->poField();
    EXPECT_FALSE(poField->bGradientsValid());
    poField->Simplify(nullptr, false);
    // The tolerance lets a 10 x 5 side layer (50 voxels) come or go at the rim, but a whole 10 x
    // 10 layer (100 voxels) too many or too few fails.
    EXPECT_NEAR(double(poField->lnAboveHalfDensityVoxels()), 500.0, 60.0);
    const TYIntegerBox<int> oBox = poField->oIsoBoundingBox();
    int aiExtent[3] = {oBox.vecMax.x - oBox.vecMin.x, oBox.vecMax.y - oBox.vecMin.y,
                       oBox.vecMax.z - oBox.vecMin.z};
    // Sorted, the extents can be compared without knowing along which axis the image is extruded;
    // the length, 5 voxels, is the smallest.
    std::sort(aiExtent, aiExtent + 3);
    EXPECT_NEAR(aiExtent[0], 5, 1);
    EXPECT_NEAR(aiExtent[1], 10, 1);
    EXPECT_NEAR(aiExtent[2], 10, 1);
}

TEST(ExtrudeImageShaper, LengthBelowAVoxelFails)
{
    // Nothing at all, and half of the recipe's 0.1 voxel. The map is all white, so an empty image
    // can't be the cause.
    for (const double dLength : {0.0, 0.05})
    {
        SImageCall o;
        o.Map("mapInput", poSliceMap(4, 4, [](int, int) { return 65535; })).Arg("fLength", dLength);
        EXPECT_FALSE(o.bRun(CExtrudeImage()));
        EXPECT_TRUE(strYLastError(true).startsWith("ExtrudeImage: ")) << strYLastError(true).toStdString();
        EXPECT_FALSE(o.poOut<CDensityInstance>());
    }
}

TEST(ExtrudeImageShaper, LengthStartsAtTheRecipesVoxelSize)
{
    // The map's pixels are 0.1 wide, the recipe's voxels 0.25: the recipe's voxel bounds the length.
    SImageCall o;
    o.oRecipe.m_oVoxelSize = CVoxelSize(4.0f);
    // 0.2 is two pixels of the map but less than one voxel of the recipe (1 / 4 = 0.25), so a
    // limit taken from the map would let it pass.
    o.Map("mapInput", poSliceMap(4, 4, [](int, int) { return 65535; })).Arg("fLength", 0.2);
    EXPECT_FALSE(o.bRun(CExtrudeImage()));
    EXPECT_EQ(
        strYLastError(true),
        QStringLiteral("ExtrudeImage: value out of range [0.25...3.40282e+38] for parameter 'fLength'."));
    // The limit itself is allowed. Only the length changes between the two runs.
    o.Arg("fLength", 0.25);
    EXPECT_TRUE(o.bRun(CExtrudeImage())) << strYLastError(true).toStdString();
    EXPECT_TRUE(o.poOut<CDensityInstance>());
}

TEST(RadiusMapShaper, RadiiFromTheMap)
{
    // Nodes along x over a map that rises from black to white along its width.
    auto poLattice = std::make_shared<CLattice>();
    for (int i = 0; i <= 10; ++i)
        poLattice->AddNode(TY3Vector<float>(float(i), 0, 0), 0.1f);
    for (uint32_t i = 0; i < 10; ++i)
    {
        CLattice::SBeam oBeam;
        oBeam.nStartNode = i;
        oBeam.nEndNode = i + 1;
        poLattice->m_aBeams.push_back(oBeam);
    }
    // Without this node the lattice would extend along x only.
    poLattice->m_aNodes[10].vecPosition.z = 1;
    const auto poInstance = std::make_shared<CLatticeInstance>(poLattice);
    // Column 99 is the last of the 100, so the ramp runs from exactly 0 to exactly 65535.
    auto fnRamp = [](int x, int) { return (unsigned short)(x * 65535 / 99); };

    // Each run gets a new map but the same poInstance, which is what gives the check of the
    // input's radii at the end its meaning.
    auto fnRun = [&](double dMin, double dMax)
    {
        SImageCall o;
        o.Lattice("latInput", poInstance).Arg("fMinRadius", dMin).Arg("fMaxRadius", dMax);
        o.Map("mapMap", poSliceMap(100, 10, fnRamp));
        EXPECT_TRUE(o.bRun(CRadiusMap())) << strYLastError(true).toStdString();
        const auto poOut = o.poOut<CLatticeInstance>();
        EXPECT_TRUE(poOut && poOut->matObjectToWorld().bIsIdentity());
        return poOut ? poOut->poLattice() : nullptr;
    };
    const auto poRising = fnRun(0.2, 1.0);
    // With a linear mapping, a node at a quarter of full brightness gets 0.2 + 0.25 * 0.8 = 0.4 in
    // the rising run and 1.0 - 0.2 = 0.8 here, so the two add up to 1.2 at any brightness.
    const auto poFalling = fnRun(1.0, 0.2);
    const auto poEqual = fnRun(0.5, 0.5);
    ASSERT_TRUE(poRising && poFalling && poEqual);
    // Both start values lie outside 0.2 to 1.0, so the first node replaces them.
    float fLowest = 10, fHighest = 0;
    for (size_t i = 0; i < poRising->m_aNodes.size(); ++i)
    {
        const float r = poRising->m_aNodes[i].fRadius;
        EXPECT_GE(r, 0.2f - 1e-5f);
        EXPECT_LE(r, 1.0f + 1e-5f);
        fLowest = std::min(fLowest, r);
        fHighest = std::max(fHighest, r);
        // Swapped bounds invert the mapping; equal bounds give one radius.
        EXPECT_NEAR(r + poFalling->m_aNodes[i].fRadius, 1.2f, 1e-4) << i;
        EXPECT_NEAR(poEqual->m_aNodes[i].fRadius, 0.5f, 1e-6) << i;
    }
    // A constant radius of 0.6 would pass the range and sum checks above; only this spread, out of
    // 0.8 possible, shows that the map drives the radii.
    EXPECT_GT(fHighest - fLowest, 0.5f);
    // Beams keep their own end radii, which must follow the new node radii exactly.
    for (const CLattice::SBeam& oBeam : poRising->m_aBeams)
    {
        EXPECT_EQ(oBeam.fStartRadius, poRising->m_aNodes[oBeam.nStartNode].fRadius);
        EXPECT_EQ(oBeam.fEndRadius, poRising->m_aNodes[oBeam.nEndNode].fRadius);
    }
    // The input lattice keeps its radii.
    EXPECT_EQ(poLattice->m_aNodes[3].fRadius, 0.1f);
}

TEST(RadiusMapShaper, MapIsRequired)
{
    auto poLattice = std::make_shared<CLattice>();
    poLattice->AddNode(TY3Vector<float>(0, 0, 0), 1);
    SImageCall o;
    // The same arguments as in the test above, less "mapMap".
    o.Lattice("latInput", std::make_shared<CLatticeInstance>(poLattice))
        .Arg("fMinRadius", 0.5)
        .Arg("fMaxRadius", 1);
    EXPECT_FALSE(o.bRun(CRadiusMap()));
    EXPECT_TRUE(strYLastError(true).startsWith("RadiusMap: ")) << strYLastError(true).toStdString();
    EXPECT_FALSE(o.poOut<CLatticeInstance>());
}
