// The lattice shapers run as recipe steps run them: fills with their scale, merge with its
// weld and falloff, prune and the test lattice.

#include "innercore/DensityField/ShapeFields.h"

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "Lattice/LatticeFill.h"
#include "Lattice/LatticeMerge.h"
#include "LatticeInstance/Lattice.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/Variable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Kv;

namespace
{

using V3 = TY3Vector<float>;

// One shaper call as a recipe step makes it: a variable per argument, objects stored in the
// recipe under their own names, the result under "__out".
struct SLatticeCall
{
    CRecipe oRecipe{QString(), 10.0f};
    YEnvironment oArguments;

    SLatticeCall()
    {
        oArguments.poVariable(QStringLiteral("__return0"), true)->SetValue(QStringLiteral("__out"), false);
        YClearThreadError();
    }
    SLatticeCall& Arg(const char* szName, const QString& strValue)
    {
        oArguments.poVariable(QLatin1String(szName), true)->SetValue(strValue, false);
        return *this;
    }
    SLatticeCall& Arg(const char* szName, double d) { return Arg(szName, QString::number(d, 'g', 17)); }
    SLatticeCall& Object(const char* szName, std::shared_ptr<CGeometryInstance> po)
    {
        const QString strKey = QStringLiteral("__in_") + QLatin1String(szName);
        oRecipe.m_oStoredOperands[strKey] = std::make_shared<CGeometryOperand>(po);
        return Arg(szName, strKey);
    }
    bool bRun(IFilter&& oShaper) { return oShaper.bProduceResult(oArguments, &oRecipe, nullptr); }
    std::shared_ptr<CLatticeInstance> poOut() const
    {
        std::shared_ptr<IOperand> po = oRecipe.poFindOperand(QStringLiteral("__out"));
        return po && !po->m_apoItems.empty() ? std::dynamic_pointer_cast<CLatticeInstance>(po->m_apoItems.front())
                                              : nullptr;
    }
};

std::shared_ptr<CLatticeInstance> poLatticeOf(std::initializer_list<V3> avecNodes, uint32_t nFlagsOfFirst = 0)
{
    auto po = std::make_shared<CLattice>();
    for (const V3& v : avecNodes)
        po->AddNode(v, 0.25f);
    if (!po->m_aNodes.empty())
        po->m_aNodes.front().nFlags = nFlagsOfFirst;
    return std::make_shared<CLatticeInstance>(po);
}

// A unit cube cell of edge 1 with node radius 0.05.
std::shared_ptr<CLattice> poUnitCube()
{
    auto po = std::make_shared<CLattice>();
    for (int c = 0; c < 8; ++c)
        po->AddNode(V3(c & 1 ? 1.0f : 0, c & 2 ? 1.0f : 0, c & 4 ? 1.0f : 0), 0.05f);
    for (int c = 0; c < 8; ++c)
        for (int b = 1; b < 8; b <<= 1)
            if (!(c & b))
            {
                CLattice::SBeam o;
                o.nStartNode = uint32_t(c);
                o.nEndNode = uint32_t(c | b);
                o.fStartRadius = o.fEndRadius = 0.05f;
                po->m_aBeams.push_back(o);
            }
    return po;
}

std::shared_ptr<CDensityInstance> poSolidBlock(const TYIntegerBox<int>& oBox)
{
    auto poField = ShapeFields::poField({{-64, -64, -64}, {192, 192, 192}});
    if (oBox.vecMax.x > oBox.vecMin.x)
        ShapeFields::AddBox(*poField, oBox, 65535);
    poField->Simplify(nullptr, false);
    return std::make_shared<CDensityInstance>(poField, nullptr);
}

bool bSameNodes(const CLattice& a, const CLattice& b)
{
    if (a.m_aNodes.size() != b.m_aNodes.size() || a.m_aBeams.size() != b.m_aBeams.size())
        return false;
    for (size_t i = 0; i < a.m_aNodes.size(); ++i)
        if (!(a.m_aNodes[i].vecPosition == b.m_aNodes[i].vecPosition) ||
            a.m_aNodes[i].fRadius != b.m_aNodes[i].fRadius)
            return false;
    return true;
}

} // namespace

TEST(LatticeFillShapers, ScaleCases)
{
    const auto poDensity = poSolidBlock({{0, 0, 0}, {40, 30, 20}});
    const auto poCell = poUnitCube();
    const auto poCellInstance = std::make_shared<CLatticeInstance>(poCell);

    // Scale 1 (and within 1e-12 of it) fills with the cell as it is.
    for (const double dScale : {1.0, 1.0 + 1e-13})
    {
        SLatticeCall o;
        o.Object("latInput", poCellInstance).Object("denFill", poDensity).Arg("fScale", dScale);
        ASSERT_TRUE(o.bRun(CLatticeFill()));
        CLattice oDirect(*poCell);
        EXPECT_TRUE(bSameNodes(*o.poOut()->poLattice(), *oDirect.poFillFieldRegular(poDensity->poField())));
    }
    // Scale 2 doubles positions, not radii: the fill of a cell twice as large.
    {
        SLatticeCall o;
        o.Object("latInput", poCellInstance).Object("denFill", poDensity).Arg("fScale", 2.0);
        ASSERT_TRUE(o.bRun(CLatticeFill()));
        CLattice oDoubled(*poCell);
        for (auto& oNode : oDoubled.m_aNodes)
            oNode.vecPosition = oNode.vecPosition * 2.0f;
        oDoubled.InvalidateCaches();
        const auto poExpected = oDoubled.poFillFieldRegular(poDensity->poField());
        EXPECT_TRUE(bSameNodes(*o.poOut()->poLattice(), *poExpected));
        EXPECT_EQ(o.poOut()->poLattice()->m_aNodes[0].fRadius, 0.05f);
        // The input cell is untouched.
        EXPECT_EQ(poCell->m_aNodes[7].vecPosition, V3(1, 1, 1));
    }
    // A negative scale mirrors the cell and still fills; scale 0 leaves a cell without
    // extent, refused with a reason and nothing assigned.
    {
        SLatticeCall o;
        o.Object("latInput", poCellInstance).Object("denFill", poDensity).Arg("fScale", -1.5);
        EXPECT_TRUE(o.bRun(CLatticeFill()));
        EXPECT_GT(o.poOut()->poLattice()->m_aNodes.size(), 0u);
    }
    for (const bool bAdaptive : {false, true})
    {
        SLatticeCall o;
        o.Object("latInput", poCellInstance).Object("denFill", poDensity).Arg("fScale", 0.0);
        o.Arg("fAntiAlias", 0.8).Arg("bWeld", "true");
        EXPECT_FALSE(bAdaptive ? o.bRun(CAdaptiveLatticeFill()) : o.bRun(CLatticeFill()));
        EXPECT_FALSE(o.poOut());
        EXPECT_FALSE(strYLastError(true).isEmpty());
    }
}

TEST(LatticeFillShapers, AdaptiveArgumentsAndEmptyFields)
{
    const auto poCell = std::make_shared<CLatticeInstance>(poUnitCube());
    {
        // A missing scale is reported under the regular fill's name.
        SLatticeCall o;
        o.Object("latInput", poCell).Object("denFill", poSolidBlock({{0, 0, 0}, {40, 40, 40}}));
        o.Arg("fAntiAlias", 0.8).Arg("bWeld", "true");
        EXPECT_FALSE(o.bRun(CAdaptiveLatticeFill()));
        EXPECT_TRUE(strYLastError(true).startsWith("LatticeFill: ")) << strYLastError(true).toStdString();
        EXPECT_TRUE(strYLastError(true).contains("fScale"));
    }
    {
        SLatticeCall o;
        o.Object("latInput", poCell).Object("denFill", poSolidBlock({{0, 0, 0}, {40, 40, 40}}));
        o.Arg("fScale", 1.0).Arg("fAntiAlias", 0.8).Arg("bWeld", "false");
        ASSERT_TRUE(o.bRun(CAdaptiveLatticeFill()));
        EXPECT_EQ(o.poOut()->poLattice()->m_aNodes.size(), 64u * 8);
    }
    // A field without solid: false, no message, nothing assigned.
    for (const bool bAdaptive : {false, true})
    {
        SLatticeCall o;
        o.Object("latInput", poCell).Object("denFill", poSolidBlock({{0, 0, 0}, {0, 0, 0}}));
        o.Arg("fScale", 1.0).Arg("fAntiAlias", 0.8).Arg("bWeld", "true");
        EXPECT_FALSE(bAdaptive ? o.bRun(CAdaptiveLatticeFill()) : o.bRun(CLatticeFill()));
        EXPECT_FALSE(o.poOut());
        EXPECT_TRUE(strYLastError(true).isEmpty());
    }
}

TEST(LatticeMergeShaper, WeldsAndFalloff)
{
    // Static nodes at the origin region, one of them never welded; the static lattice is
    // moved by (10, 0, 0), the movable one by (10, 0, 0) as well.
    const auto poStatic = poLatticeOf({V3(0, 0, 0), V3(5, 0, 0), V3(5, 5, 0)}, CLattice::nFlagNeverWeld);
    poStatic->SetPosition(V3(10, 0, 0), 0);
    const auto poMovable = poLatticeOf({
        V3(6, 0, 0),     // 1 from static node 1 (world 15, 0, 0): welds, the test is inclusive
        V3(0.5f, 0, 0),  // near static node 0, which never welds
        V3(6, 0.5f, 0),  // 0.5 from the weld of node 0: moved by (1 - 0.25) of its offset
        V3(6, -0.8f, 0), // 0.8 from it: moved by (1 - 0.64)
        V3(5, 7, 0),     // far from everything
    });
    poMovable->SetPosition(V3(10, 0, 0), 0);
    CLattice::SBeam oBeam;
    oBeam.nStartNode = 0;
    oBeam.nEndNode = 4;
    poMovable->poLattice()->m_aBeams.push_back(oBeam);

    SLatticeCall o;
    o.Object("latStatic", poStatic).Object("latMovable", poMovable);
    o.Arg("fWeldDistance", 1.0).Arg("fFalloffDistance", 1.0);
    ASSERT_TRUE(o.bRun(CLatticeMerge()));
    const auto poOut = o.poOut();
    ASSERT_TRUE(poOut);
    EXPECT_TRUE(poOut->matObjectToWorld().bIsIdentity());
    const CLattice& r = *poOut->poLattice();
    ASSERT_EQ(r.m_aNodes.size(), 8u);
    // Static nodes first, in world coordinates, then the movable ones.
    EXPECT_EQ(r.m_aNodes[0].vecPosition, V3(10, 0, 0));
    EXPECT_EQ(r.m_aNodes[2].vecPosition, V3(15, 5, 0));
    EXPECT_EQ(r.m_aNodes[3].vecPosition, V3(15, 0, 0));
    EXPECT_EQ(r.m_aNodes[4].vecPosition, V3(10.5f, 0, 0));
    // Weld offset O = (15, 0, 0) - (16, 0, 0) = (-1, 0, 0).
    EXPECT_NEAR(r.m_aNodes[5].vecPosition.x, 16 - 0.75f, 1e-5);
    EXPECT_NEAR(r.m_aNodes[5].vecPosition.y, 0.5f, 1e-5);
    EXPECT_NEAR(r.m_aNodes[6].vecPosition.x, 16 - 0.36f, 1e-5);
    EXPECT_EQ(r.m_aNodes[7].vecPosition, V3(15, 7, 0));
    ASSERT_EQ(r.m_aBeams.size(), 1u);
    EXPECT_EQ(r.m_aBeams[0].nStartNode, 3u);
    EXPECT_EQ(r.m_aBeams[0].nEndNode, 7u);
    // The inputs are unchanged.
    EXPECT_EQ(poMovable->poLattice()->m_aNodes[0].vecPosition, V3(6, 0, 0));
    EXPECT_EQ(poStatic->poLattice()->m_aNodes.size(), 3u);

    // Falloff 0 moves no unwelded node; weld 0.99 welds nothing.
    SLatticeCall oNoFalloff;
    oNoFalloff.Object("latStatic", poStatic).Object("latMovable", poMovable);
    oNoFalloff.Arg("fWeldDistance", 1.0).Arg("fFalloffDistance", 0.0);
    ASSERT_TRUE(oNoFalloff.bRun(CLatticeMerge()));
    EXPECT_EQ(oNoFalloff.poOut()->poLattice()->m_aNodes[5].vecPosition, V3(16, 0.5f, 0));
    SLatticeCall oShort;
    oShort.Object("latStatic", poStatic).Object("latMovable", poMovable);
    oShort.Arg("fWeldDistance", 0.99).Arg("fFalloffDistance", 1.0);
    ASSERT_TRUE(oShort.bRun(CLatticeMerge()));
    EXPECT_EQ(oShort.poOut()->poLattice()->m_aNodes[3].vecPosition, V3(16, 0, 0));
}

TEST(LatticeMergeShaper, EdgeCases)
{
    // A weld target at the world origin counts as none: the node takes the falloff step,
    // which with its own weld at distance 0 brings it there anyway, and without falloff
    // leaves it where it was.
    for (const double dFalloff : {1.0, 0.0})
    {
        SLatticeCall o;
        o.Object("latStatic", poLatticeOf({V3(0, 0, 0)})).Object("latMovable", poLatticeOf({V3(0.5f, 0, 0)}));
        o.Arg("fWeldDistance", 1.0).Arg("fFalloffDistance", dFalloff);
        ASSERT_TRUE(o.bRun(CLatticeMerge()));
        EXPECT_EQ(o.poOut()->poLattice()->m_aNodes[1].vecPosition, V3(dFalloff > 0 ? 0 : 0.5f, 0, 0));
    }
    // An empty static lattice: the movable one in world coordinates.
    {
        const auto poMovable = poLatticeOf({V3(1, 2, 3)});
        poMovable->SetPosition(V3(1, 0, 0), 0);
        SLatticeCall o;
        o.Object("latStatic", poLatticeOf({})).Object("latMovable", poMovable);
        o.Arg("fWeldDistance", 1.0).Arg("fFalloffDistance", 1.0);
        ASSERT_TRUE(o.bRun(CLatticeMerge()));
        ASSERT_EQ(o.poOut()->poLattice()->m_aNodes.size(), 1u);
        EXPECT_EQ(o.poOut()->poLattice()->m_aNodes[0].vecPosition, V3(2, 2, 3));
    }
    // A negative distance fails with the getter's range message; a missing one likewise.
    {
        SLatticeCall o;
        o.Object("latStatic", poLatticeOf({V3(1, 0, 0)})).Object("latMovable", poLatticeOf({V3(1, 0, 0)}));
        o.Arg("fWeldDistance", -1.0).Arg("fFalloffDistance", 1.0);
        EXPECT_FALSE(o.bRun(CLatticeMerge()));
        EXPECT_TRUE(strYLastError(true).startsWith("LatticeMerge: "));
        SLatticeCall oMissing;
        oMissing.Object("latStatic", poLatticeOf({V3(1, 0, 0)})).Object("latMovable", poLatticeOf({V3(1, 0, 0)}));
        oMissing.Arg("fFalloffDistance", 1.0);
        EXPECT_FALSE(oMissing.bRun(CLatticeMerge()));
        EXPECT_TRUE(strYLastError(true).contains("fWeldDistance"));
    }
}

TEST(LatticePruneShaper, WeldsCoincidentEndsThenTrims)
{
    // A triangle drawn as three separate beams with coincident ends, and a dangling beam.
    auto po = std::make_shared<CLattice>();
    po->AddBeam(V3(0, 0, 0), 1, V3(1, 0, 0), 1, true, true);
    po->AddBeam(V3(1, 0, 0), 1, V3(0, 1, 0), 1, true, true);
    po->AddBeam(V3(0, 1, 0), 1, V3(0, 0, 0), 1, true, true);
    po->AddBeam(V3(5, 5, 5), 1, V3(6, 6, 6), 1, true, true);
    for (const double dWeld : {0.0, 0.1})
    {
        SLatticeCall o;
        o.Object("latInput", std::make_shared<CLatticeInstance>(po)).Arg("fWeldDistance", dWeld);
        ASSERT_TRUE(o.bRun(CLatticePrune()));
        EXPECT_EQ(o.poOut()->poLattice()->m_aBeams.size(), 3u) << dWeld;
    }
    EXPECT_EQ(po->m_aBeams.size(), 4u);
}

TEST(TestLatticeShaper, IndependentCopies)
{
    SLatticeCall a, b;
    ASSERT_TRUE(a.bRun(CTestLattice()));
    ASSERT_TRUE(b.bRun(CTestLattice()));
    const auto poA = a.poOut()->poLattice();
    const auto poB = b.poOut()->poLattice();
    EXPECT_EQ(poA->m_aNodes.size(), 17u);
    EXPECT_EQ(poA->m_aBeams.size(), 11u);
    EXPECT_NE(poA.get(), poB.get());
    poA->m_aNodes[0].vecPosition = V3(99, 99, 99);
    EXPECT_FALSE(poB->m_aNodes[0].vecPosition == V3(99, 99, 99));
}
