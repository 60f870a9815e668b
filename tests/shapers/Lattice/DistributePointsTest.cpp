// The point distribution shapers: points on a field's surface kept apart by the minimum
// distance (checked by brute force), near the half-density surface and along the field's
// gradient, with masks and range errors; disks on a map, the same on every run.

#include "innercore/DensityField/ShapeFields.h"
#include "innercore/Voxelization/BunnyField.h"
#include "support/ShaperRun.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "UVMap/MapOperand.h"
#include "UVMap/UVMap.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace Kv;

namespace
{

using V3 = TY3Vector<float>;

struct SSurfaceRun
{
    CRecipe oRecipe{QString(), 10.0f};
    std::vector<std::pair<QString, QVariant>> aArguments;

    SSurfaceRun(std::shared_ptr<CDensityField> poField, double dMinDistance)
    {
        oRecipe.m_oVoxelSize = poField->oVoxelSize();
        oRecipe.m_oStoredOperands["input"] =
            std::make_shared<CGeometryOperand>(std::make_shared<CDensityInstance>(poField, nullptr));
        aArguments = {{"denInput", "input"}, {"fMinDistance", dMinDistance}};
    }
    SSurfaceRun& Mask(std::shared_ptr<CDensityField> poMask)
    {
        oRecipe.m_oStoredOperands["mask"] =
            std::make_shared<CGeometryOperand>(std::make_shared<CDensityInstance>(poMask, nullptr));
        aArguments.push_back({"denMask", "mask"});
        return *this;
    }
    // poFilter: the shaper object to run, null for a new one.
    TestSupport::SShaperRun oRun(IFilter* poFilter = nullptr)
    {
        YClearThreadError();
        return TestSupport::RunFilter("DistributePointsOnSurface", aArguments,
                                      oRecipe.m_oVoxelSize.m_fVoxelsPerUnit, nullptr, &oRecipe, poFilter);
    }
    std::shared_ptr<CLattice> poPoints(IFilter* poFilter = nullptr)
    {
        const TestSupport::SShaperRun o = oRun(poFilter);
        EXPECT_TRUE(o.bResult) << strYLastError(true).toStdString();
        auto po = std::dynamic_pointer_cast<CLatticeInstance>(o.poItem);
        return po ? po->poLattice() : nullptr;
    }
};

// Central-difference gradient of the field's voxels, trilinearly at p (units; voxel i
// has its centre at (i + 1/2) voxels), and whether the cube of voxels within one voxel of
// p holds both sides of half density.
struct SFieldProbe
{
    const CDensityField& o;
    float fVoxelsPerUnit;

    float fAt(int x, int y, int z) const { return float(o.tGetValue({x, y, z})); }
    V3 vecOutward(const V3& p) const
    {
        const V3 q = p * fVoxelsPerUnit - V3(0.5f, 0.5f, 0.5f);
        const int x = int(std::round(q.x)), y = int(std::round(q.y)), z = int(std::round(q.z));
        const V3 g(fAt(x + 1, y, z) - fAt(x - 1, y, z), fAt(x, y + 1, z) - fAt(x, y - 1, z),
                   fAt(x, y, z + 1) - fAt(x, y, z - 1));
        return (-g).vecNormalized();
    }
    bool bNearSurface(const V3& p) const
    {
        const V3 q = p * fVoxelsPerUnit - V3(0.5f, 0.5f, 0.5f);
        bool bIn = false, bOut = false;
        for (int z = int(std::floor(q.z)) - 1; z <= int(std::ceil(q.z)) + 1; ++z)
            for (int y = int(std::floor(q.y)) - 1; y <= int(std::ceil(q.y)) + 1; ++y)
                for (int x = int(std::floor(q.x)) - 1; x <= int(std::ceil(q.x)) + 1; ++x)
                    (fAt(x, y, z) >= 32768 ? bIn : bOut) = true;
        return bIn && bOut;
    }
};

void CheckSurfacePoints(const CLattice& o, const CDensityField& oField, float fMinDistance, float fMaxDegrees)
{
    EXPECT_EQ(o.m_strIntent, QStringLiteral("surface points"));
    EXPECT_TRUE(o.m_aBeams.empty());
    const SFieldProbe oProbe{oField, oField.oVoxelSize().m_fVoxelsPerUnit};
    const float fCos = std::cos(fMaxDegrees * float(M_PI) / 180);
    float fClosest = FLT_MAX;
    for (size_t i = 0; i < o.m_aNodes.size(); ++i)
    {
        const CLattice::SNode& n = o.m_aNodes[i];
        EXPECT_EQ(n.fRadius, 0);
        EXPECT_EQ(n.nID, -1);
        for (size_t j = i + 1; j < o.m_aNodes.size(); ++j)
            fClosest = std::min(fClosest, (o.m_aNodes[j].vecPosition - n.vecPosition).rLength());
        ASSERT_TRUE(oProbe.bNearSurface(n.vecPosition)) << i;
        ASSERT_GT(n.vecNormal.rDot(oProbe.vecOutward(n.vecPosition)), fCos) << i;
    }
    EXPECT_GE(fClosest, fMinDistance);
}

std::shared_ptr<CDensityField> poSphereField(int iRadius = 30, float fVoxelsPerUnit = 10.0f)
{
    auto po = std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {100, 100, 100}),
                                              CVoxelSize(fVoxelsPerUnit));
    po->Clear(0);
    ShapeFields::AddSphere(*po, 50, 50, 50, iRadius);
    po->Simplify(nullptr, false);
    return po;
}

} // namespace

TEST(DistributePointsOnSurface, SphereWithAndWithoutSmoothing)
{
    const auto poField = poSphereField();
    for (const double dSmoothing : {0.0, 0.5})
    {
        SSurfaceRun o(poField, 0.5);
        o.aArguments.push_back({"fNormalSmoothing", dSmoothing});
        const auto po = o.poPoints();
        ASSERT_TRUE(po) << strYLastError(true).toStdString();
        // A sphere of radius 3 holds roughly its area over that of a disk of half the
        // distance: some hundred points.
        EXPECT_GT(po->m_aNodes.size(), 100u);
        CheckSurfacePoints(*po, *poField, 0.5f, 10);
    }
}

TEST(DistributePointsOnSurface, Bunny)
{
    const auto poField = VoxelizationTest::poBunnyField(1.0f);
    ASSERT_TRUE(poField);
    SSurfaceRun o(poField, 4);
    const auto po = o.poPoints();
    ASSERT_TRUE(po);
    EXPECT_GT(po->m_aNodes.size(), 200u);
    CheckSurfacePoints(*po, *poField, 4, 10);
}

TEST(DistributePointsOnSurface, Masks)
{
    const auto poField = poSphereField();
    // A mask away from the surface: no point, no result, still a success.
    auto poAway = ShapeFields::poField({{0, 0, 0}, {100, 100, 100}});
    ShapeFields::AddBox(*poAway, {{45, 45, 45}, {55, 55, 55}}, 65535);
    poAway->Simplify(nullptr, false);
    const TestSupport::SShaperRun oNone = SSurfaceRun(poField, 0.5).Mask(poAway).oRun();
    EXPECT_TRUE(oNone.bResult);
    EXPECT_FALSE(oNone.poItem);

    // A mask over the upper half (open, thin, only a third of full density): points there
    // only, and fewer than over the whole.
    auto poUpper = ShapeFields::poField({{0, 0, 0}, {100, 100, 100}});
    ShapeFields::AddBox(*poUpper, {{0, 0, 60}, {100, 100, 100}}, 0x5555);
    poUpper->Simplify(nullptr, false);
    const auto poAll = SSurfaceRun(poField, 0.5).poPoints();
    const auto poMasked = SSurfaceRun(poField, 0.5).Mask(poUpper).poPoints();
    ASSERT_TRUE(poAll && poMasked);
    EXPECT_GT(poMasked->m_aNodes.size(), 10u);
    EXPECT_LT(poMasked->m_aNodes.size(), poAll->m_aNodes.size() / 2);
    for (const CLattice::SNode& n : poMasked->m_aNodes)
        EXPECT_GE(n.vecPosition.z, 5.9f);
}

TEST(DistributePointsOnSurface, RangeErrors)
{
    const auto poField = poSphereField();
    // The minimum distance starts at one voxel (0.1).
    EXPECT_FALSE(SSurfaceRun(poField, 0.05).oRun().bResult);
    EXPECT_TRUE(strYLastError(true).startsWith("DistributePointsOnSurface"))
        << strYLastError(true).toStdString();
    SSurfaceRun o(poField, 0.5);
    o.aArguments.push_back({"fNormalSmoothing", 1.5});
    EXPECT_FALSE(o.oRun().bResult);
    EXPECT_TRUE(strYLastError(true).startsWith("DistributePointsOnSurface"));
}

TEST(DistributePointsOnSurface, MinimumDistanceStartsAtTheInputsVoxelSize)
{
    // Voxels of 0.25 in the input, of 0.1 in the recipe: 0.2 is closer than the input's voxel.
    SSurfaceRun o(poSphereField(12, 4.0f), 0.2);
    o.oRecipe.m_oVoxelSize = CVoxelSize(10.0f);
    EXPECT_FALSE(o.oRun().bResult);
    EXPECT_EQ(strYLastError(true), QStringLiteral("DistributePointsOnSurface: value out of range "
                                                  "[0.25...3.40282e+38] for parameter 'fMinDistance'."));
    SSurfaceRun oAtVoxel(poSphereField(12, 4.0f), 0.25);
    oAtVoxel.oRecipe.m_oVoxelSize = CVoxelSize(10.0f);
    const auto po = oAtVoxel.poPoints();
    ASSERT_TRUE(po);
    EXPECT_GT(po->m_aNodes.size(), 10u);
}

TEST(DistributePointsOnSurface, ASecondRunOfTheSameObjectStartsAfresh)
{
    // A step keeps its shaper object across runs. A run on one sphere with smoothed normals,
    // then one on a smaller sphere without: the second gives what a new object gives.
    const std::shared_ptr<IShaper> poShaper =
        IShaper::CFactory::poCreateByName(QStringLiteral("DistributePointsOnSurface"));
    auto* poFilter = dynamic_cast<IFilter*>(poShaper.get());
    ASSERT_TRUE(poFilter);
    SSurfaceRun oFirst(poSphereField(30), 0.5);
    oFirst.aArguments.push_back({"fNormalSmoothing", 0.5});
    ASSERT_TRUE(oFirst.poPoints(poFilter));

    const auto poSmaller = poSphereField(20);
    const auto poAgain = SSurfaceRun(poSmaller, 0.5).poPoints(poFilter);
    const auto poFresh = SSurfaceRun(poSmaller, 0.5).poPoints();
    ASSERT_TRUE(poAgain && poFresh);
    ASSERT_EQ(poAgain->m_aNodes.size(), poFresh->m_aNodes.size());
    for (size_t i = 0; i < poFresh->m_aNodes.size(); ++i)
    {
        EXPECT_EQ(poAgain->m_aNodes[i].vecPosition, poFresh->m_aNodes[i].vecPosition) << i;
        EXPECT_EQ(poAgain->m_aNodes[i].vecNormal, poFresh->m_aNodes[i].vecNormal) << i;
    }
}

namespace
{

// A map of 40 x 20 units over a slice of 40 x 20 pixels: dark left, bright right.
std::shared_ptr<CUVMap> poGradientMap(bool bAbsolute, bool bFlat = false)
{
    auto poSlice =
        std::make_shared<CDensityField::CZSlice>(TYIntegerRect<int>({0, 0}, {40, 20}), CVoxelSize(1.0f));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            poSlice->ptRow(y)[x] = bFlat ? 30000 : static_cast<unsigned short>(x * 65535 / 39);
    auto poMap = CUVMap::poFromSlice(poSlice);
    poMap->SetSize({bAbsolute ? 40.0f : 100.0f, bAbsolute ? 20.0f : 100.0f}, !bAbsolute, !bAbsolute);
    return poMap;
}

struct SAbortAfter : IYActionProgress
{
    int nCalls = 0;
    int nLimit;
    explicit SAbortAfter(int n) : nLimit(n) {}
    void ActionProgress(float) override { ++nCalls; }
    bool bAbortAction() const override { return nCalls >= nLimit; }
};

TestSupport::SShaperRun oMapRun(std::shared_ptr<CUVMap> poMap,
                                std::vector<std::pair<QString, QVariant>> aExtra,
                                IYActionProgress* poProgress = nullptr)
{
    CRecipe oRecipe(QString(), 1.0f);
    oRecipe.m_oStoredOperands["map"] = std::make_shared<CMapOperand>(poMap);
    std::vector<std::pair<QString, QVariant>> a = {{"mapMap", "map"},
                                                   {"iPoints", 60},
                                                   {"fMinRelRadius", 0.1},
                                                   {"fMaxRelRadius", 0.5},
                                                   {"iIterations", 300}};
    for (const auto& [strName, o] : aExtra)
        for (auto& [strOld, oOld] : a)
            if (strOld == strName)
                oOld = o;
    YClearThreadError();
    return TestSupport::RunFilter("DistributePointsOnMap", a, 1.0f, poProgress, &oRecipe);
}

std::vector<V3> aPositions(const TestSupport::SShaperRun& o)
{
    std::vector<V3> a;
    if (auto po = std::dynamic_pointer_cast<CLatticeInstance>(o.poItem))
        for (const CLattice::SNode& n : po->poLattice()->m_aNodes)
            a.push_back(n.vecPosition);
    return a;
}

} // namespace

TEST(DistributePointsOnMap, ExactCountAtZeroTheSameOnEveryRun)
{
    const TestSupport::SShaperRun a = oMapRun(poGradientMap(true), {});
    ASSERT_TRUE(a.bResult) << strYLastError(true).toStdString();
    const auto poLattice = std::dynamic_pointer_cast<CLatticeInstance>(a.poItem)->poLattice();
    EXPECT_TRUE(poLattice->m_strIntent.isEmpty());
    EXPECT_TRUE(poLattice->m_aBeams.empty());
    const std::vector<V3> av = aPositions(a);
    ASSERT_EQ(av.size(), 60u);
    for (const V3& v : av)
    {
        EXPECT_EQ(v.z, 0);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
        // Relaxed into the rectangle, give or take a little overlap at its edges.
        EXPECT_GT(v.x, -2.0f);
        EXPECT_LT(v.x, 42.0f);
        EXPECT_GT(v.y, -2.0f);
        EXPECT_LT(v.y, 22.0f);
    }
    EXPECT_EQ(aPositions(oMapRun(poGradientMap(true), {})), av);
    // Many more disks than fit at first, so that the random fill places several, some
    // perhaps at one spot: still finite.
    const std::vector<V3> aMany =
        aPositions(oMapRun(poGradientMap(true), {{"iPoints", 400}, {"iIterations", 20}}));
    ASSERT_EQ(aMany.size(), 400u);
    for (const V3& v : aMany)
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST(DistributePointsOnMap, EqualRelativeRadiiIgnoreTheMap)
{
    const std::vector<std::pair<QString, QVariant>> aEqual = {{"fMinRelRadius", 0.3}, {"fMaxRelRadius", 0.3}};
    const std::vector<V3> a = aPositions(oMapRun(poGradientMap(true), aEqual));
    const std::vector<V3> b = aPositions(oMapRun(poGradientMap(true, true), aEqual));
    ASSERT_EQ(a.size(), 60u);
    EXPECT_EQ(a, b);
    // With the map driving the radii, the dark and the bright map differ.
    EXPECT_NE(aPositions(oMapRun(poGradientMap(true), {})),
              aPositions(oMapRun(poGradientMap(true, true), {})));
}

TEST(DistributePointsOnMap, RefusalsAndAbort)
{
    EXPECT_FALSE(oMapRun(poGradientMap(false), {}).bResult);
    EXPECT_EQ(strYLastError(true),
              QStringLiteral("DistributePointsOnMap: The input map must have an absolute size."));
    for (const auto& o : std::vector<std::pair<QString, QVariant>>{
             {"iPoints", 1}, {"iIterations", 0}, {"fMinRelRadius", 0.0}, {"fMaxRelRadius", 2e6}})
    {
        EXPECT_FALSE(oMapRun(poGradientMap(true), {o}).bResult) << o.first.toStdString();
        EXPECT_TRUE(strYLastError(true).startsWith("DistributePointsOnMap")) << o.first.toStdString();
    }
    SAbortAfter oAbort(5);
    YClearThreadError();
    const TestSupport::SShaperRun oAborted = oMapRun(poGradientMap(true), {}, &oAbort);
    EXPECT_FALSE(oAborted.bResult);
    EXPECT_FALSE(oAborted.poItem);
    EXPECT_EQ(oAbort.nCalls, 5);
}
