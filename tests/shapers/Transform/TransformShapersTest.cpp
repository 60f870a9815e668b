#include "Transform/TransformShapers.h"
#include "Transform/DentalAlignment.h"
#include "Transform/OrientationShapers.h"
#include "Transform/PostTransformBaking.h"
#include "Transform/PostTransformShapers.h"

#include "DensityField/DensityField.h"
#include "DensityField/FieldAccessors.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeProject.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "GeometryInstance/GeometryOperand.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/ValueOperand.h"
#include "LatticeInstance/Lattice.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Resampling/VoxelIntResampler.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"

#include "innercore/Mesh/SolidTestSupport.h"
#include "support/ErrorRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

using namespace Kv;

namespace
{

// A call of one shaper as a recipe step makes it: one variable per argument, the result
// stored under "__out".
struct SCall
{
    CRecipe oRecipe{QString(), 10.0f};
    YEnvironment oArguments;

    SCall()
    {
        oArguments.poVariable(QStringLiteral("__return0"), true)->SetValue(QStringLiteral("__out"), false);
    }
    SCall& Arg(const char* szName, const QString& strValue)
    {
        oArguments.poVariable(QLatin1String(szName), true)->SetValue(strValue, false);
        return *this;
    }
    SCall& Object(const char* szName, std::shared_ptr<IOperand::IItem> po)
    {
        const QString strKey = QStringLiteral("__in_") + QLatin1String(szName);
        auto poOperand = std::make_shared<CGeometryOperand>(CGeometryInstance::TYPE_ASSEMBLY);
        if (auto poGeometry = std::dynamic_pointer_cast<CGeometryInstance>(po))
            poOperand = std::make_shared<CGeometryOperand>(poGeometry);
        else
        {
            auto poValues = std::make_shared<CValueOperand>();
            poValues->m_apoItems.push_back(po);
            oRecipe.m_oStoredOperands[strKey] = poValues;
            return Arg(szName, strKey);
        }
        oRecipe.m_oStoredOperands[strKey] = poOperand;
        return Arg(szName, strKey);
    }
    bool bRun(IFilter&& oShaper) { return oShaper.bProduceResult(oArguments, &oRecipe, nullptr); }
    template <typename T> std::shared_ptr<T> poOut() const
    {
        std::shared_ptr<IOperand> po = oRecipe.poFindOperand(QStringLiteral("__out"));
        return po && !po->m_apoItems.empty() ? std::dynamic_pointer_cast<T>(po->m_apoItems.front()) : nullptr;
    }
};

QString strVector(float x, float y, float z)
{
    return QString::asprintf("vector(%g,%g,%g)", double(x), double(y), double(z));
}

std::shared_ptr<CSolid> poBoxSolid(float x0, float y0, float z0, float x1, float y1, float z1)
{
    auto po = SolidTest::poQuadSolid(SolidTest::aBoxVertices(x0, y0, z0, x1, y1, z1), SolidTest::aBoxQuads(),
                                     false);
    po->EnforceManifoldness();
    po->CalculateNormals();
    po->CalculateMassProperties();
    return po;
}

std::shared_ptr<CAssemblyInstance> poAssemblyInstance(std::vector<std::shared_ptr<CSolid>> apoSolids)
{
    auto poAssembly = std::make_shared<CAssembly>();
    for (auto& po : apoSolids)
        poAssembly->AddSolid(po);
    return std::make_shared<CAssemblyInstance>(poAssembly);
}

std::shared_ptr<CAssemblyInstance> poBoxInstance(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return poAssemblyInstance({poBoxSolid(x0, y0, z0, x1, y1, z1)});
}

// A field at vpu voxels per unit whose voxel (x, y, z) in [0, n) holds fnValue; 0 elsewhere.
std::shared_ptr<CDensityField> poField(float fVpu, int n, unsigned short (*pfnValue)(int, int, int),
                                       const TY3IntVector<int>& vecAt = TY3IntVector<int>(0, 0, 0))
{
    auto po = std::make_shared<CDensityField>(
        TYIntegerBox<int>(vecAt, TY3IntVector<int>(vecAt.x + n, vecAt.y + n, vecAt.z + n)), CVoxelSize(fVpu));
    po->Clear(0);
    {
        CDensityField::CWriteAccessor oWriter(*po);
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    oWriter.bSetValue({vecAt.x + x, vecAt.y + y, vecAt.z + z}, pfnValue(x, y, z));
    }
    po->Simplify(nullptr, false);
    return po;
}

unsigned short tPattern(int x, int y, int z)
{
    return static_cast<unsigned short>(1000 + x * 2000 + y * 300 + z * 7);
}

TY3Vector<float> vecCentre(const TYAxisAlignedBox<float>& o)
{
    return TY3Vector<float>((o.vecMin.x + o.vecMax.x) / 2, (o.vecMin.y + o.vecMax.y) / 2,
                            (o.vecMin.z + o.vecMax.z) / 2);
}

void ExpectNear(const TY3Vector<float>& a, const TY3Vector<float>& b, float fTolerance, const char* sz = "")
{
    EXPECT_NEAR(a.x, b.x, fTolerance) << sz;
    EXPECT_NEAR(a.y, b.y, fTolerance) << sz;
    EXPECT_NEAR(a.z, b.z, fTolerance) << sz;
}

// A project stand-in with a material's minimal elevation and an alignment; the installed
// project comes back afterwards.
class CFakeProject final : public IRecipeProject
{
public:
    CFakeProject(const QString& strElevation, EAlignmentHeuristic eAlignment)
        : m_strElevation(strElevation), m_eAlignment(eAlignment), m_poPrevious(IRecipeProject::poGlobal())
    {
        IRecipeProject::Install(this);
    }
    ~CFakeProject() override { IRecipeProject::Install(m_poPrevious); }
    CVoxelSize oVoxelSize() const override { return CVoxelSize(10.0f); }
    QString strMaterialProperty(const QString& strName) const override
    {
        return strName == QLatin1String("minimalElevation") ? m_strElevation : QString();
    }
    EAlignmentHeuristic eAlignmentHeuristic() const override { return m_eAlignment; }

private:
    QString m_strElevation;
    EAlignmentHeuristic m_eAlignment;
    IRecipeProject* m_poPrevious;
};

} // namespace

// ---- Transform shapers ----

TEST(TransformShapers, TranslateDensityByWholeVoxelsAndGeometryExactly)
{
    // 0.26 units at 4 voxels per unit round to one voxel.
    auto poDensity = std::make_shared<CDensityInstance>(poField(4.0f, 4, tPattern), nullptr);
    SCall o;
    o.Object("opInput", poDensity).Arg("vecOffset", strVector(0.26f, 0, 0));
    ASSERT_TRUE(o.bRun(CTranslate()));
    auto poMoved = o.poOut<CDensityInstance>();
    ASSERT_TRUE(poMoved);
    const std::shared_ptr<CDensityField> poIn = poDensity->poField(), poOut = poMoved->poField();
    CDensityField::CReadAccessor oIn(*poIn), oOut(*poOut);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = -1; x < 5; ++x)
                ASSERT_EQ(oIn.tGetValue({x, y, z}), oOut.tGetValue({x + 1, y, z}))
                    << x << " " << y << " " << z;

    auto poBox = poBoxInstance(0, 0, 0, 1, 1, 1);
    SCall oGeometry;
    oGeometry.Object("opInput", poBox).Arg("vecOffset", strVector(0.26f, 0, 0));
    ASSERT_TRUE(oGeometry.bRun(CTranslate()));
    EXPECT_EQ(TY3Vector<float>(0.26f, 0, 0), oGeometry.poOut<CGeometryInstance>()->vecPosition());
    EXPECT_EQ(TY3Vector<float>(0, 0, 0), poBox->vecPosition()) << "the input stays";

    // A value slipping past the type restriction is refused.
    TestSupport::CErrorRecorder oErrors;
    SCall oValue;
    oValue.Object("opInput", std::make_shared<CValueOperand::CValueItem>(3.0))
        .Arg("vecOffset", strVector(1, 0, 0));
    EXPECT_FALSE(oValue.bRun(CTranslate()));
    EXPECT_FALSE(oValue.poOut<IOperand::IItem>());
    EXPECT_EQ(QStringList("Translate: Incompatible argument type for parameter 'opInput'"),
              oErrors.astrErrors);
}

TEST(TransformShapers, RotateLocallyAndAboutThePosition)
{
    struct SCase
    {
        bool bLocal;
        TY3Vector<float> vecEuler;
    };
    for (const SCase& c : {SCase{false, {0, 0, 90}}, SCase{true, {0, 0, 90}}, SCase{true, {0, 0, 33}}})
    {
        auto poBox = poBoxInstance(2, 3, 0, 6, 5, 1);
        poBox->SetPosition(TY3Vector<float>(1, 1, 0), 0);
        poBox->SetRotation(TY3Vector<float>(0, 0, 10), 0);
        const TY3Vector<float> vecCentreBefore = vecCentre(poBox->oFinalBBox());
        SCall o;
        o.Object("geoInput", poBox)
            .Arg("vecEulerDeg", strVector(c.vecEuler.x, c.vecEuler.y, c.vecEuler.z))
            .Arg("bLocal", c.bLocal ? "true" : "false");
        ASSERT_TRUE(o.bRun(CRotate()));
        auto poOut = o.poOut<CGeometryInstance>();
        ASSERT_TRUE(poOut);
        EXPECT_EQ(TY3Vector<float>(0, 0, 10) + c.vecEuler, poOut->vecRotation());
        if (c.bLocal)
        {
            ExpectNear(vecCentreBefore, vecCentre(poOut->oFinalBBox()), 1e-4f, "the box centre stays");
        }
        else
        {
            EXPECT_EQ(TY3Vector<float>(1, 1, 0), poOut->vecPosition());
        }
    }
}

// The axis turn composes with the current orientation as A Rz Ry Rx: the new instance's
// matrix equals the axis rotation times the old one.
TEST(TransformShapers, RotateAroundAxis)
{
    auto poBox = poBoxInstance(0, 0, 0, 1, 2, 3);
    SCall o;
    o.Object("geoInput", poBox)
        .Arg("vecAxis", strVector(0, 0, 1))
        .Arg("fAngleDeg", "90")
        .Arg("bLocal", "false");
    ASSERT_TRUE(o.bRun(CRotateAroundAxis()));
    auto poOnce = o.poOut<CGeometryInstance>();
    EXPECT_EQ(TY3Vector<float>(0, 0, 90), poOnce->vecRotation());
    SCall oTwice;
    oTwice.Object("geoInput", poOnce)
        .Arg("vecAxis", strVector(0, 0, 1))
        .Arg("fAngleDeg", "90")
        .Arg("bLocal", "false");
    ASSERT_TRUE(oTwice.bRun(CRotateAroundAxis()));
    EXPECT_EQ(TY3Vector<float>(0, 0, 180), oTwice.poOut<CGeometryInstance>()->vecRotation());

    // A general axis against the composed matrices.
    auto poTurned = poBoxInstance(0, 0, 0, 1, 2, 3);
    poTurned->SetRotation(TY3Vector<float>(20, -35, 50), 0);
    SCall oGeneral;
    oGeneral.Object("geoInput", poTurned)
        .Arg("vecAxis", strVector(1, 2, -0.5f))
        .Arg("fAngleDeg", "-70")
        .Arg("bLocal", "true");
    ASSERT_TRUE(oGeneral.bRun(CRotateAroundAxis()));
    auto poOut = oGeneral.poOut<CGeometryInstance>();
    TY44Matrix<float> matA;
    matA.Rotate(-70.0f, TY3Vector<float>(1, 2, -0.5f));
    const TY44Matrix<float> matBefore = poTurned->matObjectToWorld(), matAfter = poOut->matObjectToWorld();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            float f = 0;
            for (int k = 0; k < 3; ++k)
                f += matA.m[4 * k + r] * matBefore.m[4 * c + k];
            EXPECT_NEAR(f, matAfter.m[4 * c + r], 1e-5f) << r << c;
        }
    ExpectNear(vecCentre(poTurned->oFinalBBox()), vecCentre(poOut->oFinalBBox()), 1e-4f,
               "local keeps the centre");

    // The zero axis is refused.
    TestSupport::CErrorRecorder oErrors;
    SCall oZero;
    oZero.Object("geoInput", poBox)
        .Arg("vecAxis", strVector(0, 0, 0))
        .Arg("fAngleDeg", "35")
        .Arg("bLocal", "false");
    EXPECT_FALSE(oZero.bRun(CRotateAroundAxis()));
    EXPECT_EQ(QStringList("RotateAroundAxis: The rotation axis must not be the zero vector."),
              oErrors.astrErrors);
}

TEST(TransformShapers, ScaleBiasPositionAndRadius)
{
    TestSupport::CErrorRecorder oErrors;
    struct SScale
    {
        TY3Vector<float> vec;
        bool bOk;
    };
    for (const SScale& c :
         {SScale{{0, 0, 0}, false}, SScale{{0, 1, 1}, true}, SScale{{1e-7f, 0, -1e-7f}, false}})
    {
        SCall o;
        o.Object("geoInput", poBoxInstance(0, 0, 0, 1, 1, 1))
            .Arg("vecScale", strVector(c.vec.x, c.vec.y, c.vec.z));
        EXPECT_EQ(c.bOk, o.bRun(CSetScale()));
        if (c.bOk)
        {
            EXPECT_EQ(c.vec, o.poOut<CGeometryInstance>()->vecScale());
        }
    }
    EXPECT_EQ(QStringList({"SetScale: Setting the scale to zero vector is not supported.",
                           "SetScale: Setting the scale to zero vector is not supported."}),
              oErrors.astrErrors);

    struct SBias
    {
        const char* szBias;
        bool bOk;
    };
    for (const SBias& c : {SBias{"2.5", false}, SBias{"-2", true}, SBias{"1.25", true}})
    {
        oErrors.astrErrors.clear();
        auto poIn = poBoxInstance(0, 0, 0, 1, 1, 1);
        SCall o;
        o.Object("asmInput", poIn).Arg("fBias", c.szBias);
        EXPECT_EQ(c.bOk, o.bRun(CSetBias())) << c.szBias;
        if (c.bOk)
        {
            EXPECT_EQ(QString(c.szBias).toFloat(), o.poOut<CGeometryInstance>()->fBias());
            EXPECT_EQ(0, poIn->fBias());
        }
        else
        {
            EXPECT_EQ(1, oErrors.astrErrors.size());
        }
    }

    SCall oPosition;
    oPosition.Object("geoInput", poBoxInstance(0, 0, 0, 1, 1, 1)).Arg("vecPosition", strVector(3, -4, 5));
    ASSERT_TRUE(oPosition.bRun(CSetPosition()));
    EXPECT_EQ(TY3Vector<float>(3, -4, 5), oPosition.poOut<CGeometryInstance>()->vecPosition());

    auto poLattice = std::make_shared<CLattice>();
    poLattice->AddBeam(TY3Vector<float>(0, 0, 0), 0.2f, TY3Vector<float>(1, 0, 0), 0.3f, true, true);
    poLattice->AddNode(TY3Vector<float>(5, 5, 5), 0.4f);
    auto poLatticeIn = std::make_shared<CLatticeInstance>(poLattice);
    poLatticeIn->SetPosition(TY3Vector<float>(1, 2, 3), 0);
    poLatticeIn->SetPostZRotation(90, 0);
    for (const char* sz : {"-1", "0.7"})
    {
        SCall o;
        o.Object("latInput", poLatticeIn).Arg("fRadius", sz);
        const bool bOk = o.bRun(CSetRadius());
        EXPECT_EQ(sz[0] != '-', bOk);
        if (!bOk)
            continue;
        auto poOut = o.poOut<CLatticeInstance>();
        ASSERT_TRUE(poOut);
        EXPECT_NE(poLattice, poOut->poLattice());
        for (const CLattice::SNode& n : poOut->poLattice()->m_aNodes)
            EXPECT_EQ(0.7f, n.fRadius);
        for (const CLattice::SBeam& b : poOut->poLattice()->m_aBeams)
        {
            EXPECT_EQ(0.7f, b.fStartRadius);
            EXPECT_EQ(0.7f, b.fEndRadius);
        }
        EXPECT_EQ(0.4f, poLattice->m_aNodes.back().fRadius) << "the input lattice stays";
        EXPECT_EQ(TY3Vector<float>(1, 2, 3), poOut->vecPosition());
        EXPECT_EQ(90, poOut->fPostZRotation());
    }
}

TEST(TransformShapers, CenterMovesTheDataBoxOntoTheOrigin)
{
    // An empty field: the copy as it was.
    auto poEmpty = std::make_shared<CDensityInstance>(
        std::make_shared<CDensityField>(TYIntegerBox<int>({0, 0, 0}, {1, 1, 1}), CVoxelSize(10.0f)), nullptr);
    poEmpty->poField()->Clear(0);
    poEmpty->poField()->Simplify(nullptr, false);
    SCall oEmpty;
    oEmpty.Object("denInput", poEmpty);
    ASSERT_TRUE(oEmpty.bRun(CCenter()));
    EXPECT_EQ(poEmpty->poField()->oDataWindow(), oEmpty.poOut<CDensityInstance>()->poField()->oDataWindow());

    auto poFull = std::make_shared<CDensityInstance>(
        poField(10.0f, 6, [](int, int, int) { return static_cast<unsigned short>(65535); }, {20, 30, 40}),
        nullptr);
    SCall o;
    o.Object("denInput", poFull);
    ASSERT_TRUE(o.bRun(CCenter()));
    const TYAxisAlignedBox<float> oBox = o.poOut<CDensityInstance>()->oFinalBBox();
    EXPECT_NEAR(0, (oBox.vecMin.x + oBox.vecMax.x) / 2, 0.1f);
    EXPECT_NEAR(0, (oBox.vecMin.y + oBox.vecMax.y) / 2, 0.1f);
    EXPECT_NEAR(0, oBox.vecMin.z, 0.1f);
}

// ---- Post-transformation shapers ----

TEST(PostTransformShapers, SetCenterAndPlace)
{
    auto poBox = poBoxInstance(10, -4, 5, 30, 4, 8);
    SCall oCenter;
    oCenter.Object("opInput", poBox);
    ASSERT_TRUE(oCenter.bRun(CPostCenter()));
    ExpectNear(TY3Vector<float>(-20, 0, -5), oCenter.poOut<CGeometryInstance>()->vecPostOffset(), 1e-5f);

    SCall oRotation;
    oRotation.Object("opInput", poBox).Arg("fZRotation", "45");
    ASSERT_TRUE(oRotation.bRun(CSetPostRotation()));
    EXPECT_EQ(45, oRotation.poOut<CGeometryInstance>()->fPostZRotation());
    EXPECT_EQ(ATTRIBUTE_TAG_NONE, CSetPostRotation().eTag());

    SCall oTranslation;
    oTranslation.Object("opInput", poBox).Arg("vecPosition", strVector(1, 2, 3));
    ASSERT_TRUE(oTranslation.bRun(CSetPostTranslation()));
    EXPECT_EQ(TY3Vector<float>(1, 2, 3), oTranslation.poOut<CGeometryInstance>()->vecPostOffset());

    TestSupport::CErrorRecorder oErrors;
    SCall oValue;
    oValue.Object("opInput", std::make_shared<CValueOperand::CValueItem>(QStringLiteral("x")));
    EXPECT_FALSE(oValue.bRun(CPostCenter()));
    EXPECT_EQ(QStringList("PostCenter: Incompatible argument type for parameter 'opInput'"),
              oErrors.astrErrors);
}

// The material's elevation lifts what does not rest flat; a part aligned to rest flat (or
// resting flat after a turn) goes onto the plate; a density always takes the elevation.
TEST(PostTransformShapers, AutoZPositionUsesTheMaterialElevation)
{
    CFakeProject oProject(QStringLiteral("3"), eAlignNone);
    struct SCase
    {
        const char* szName;
        std::shared_ptr<CGeometryInstance> poInput;
        float fBottom;
    };
    // Aligned by stability: rests flat, status 2.
    auto poFlat = poBoxInstance(0, 0, 2, 10, 20, 7);
    SCall oAlign;
    oAlign.Object("asmInput", poFlat).Arg("strAlignment", "stability");
    ASSERT_TRUE(oAlign.bRun(CAlign()));
    auto poAligned = oAlign.poOut<CAssemblyInstance>();
    ASSERT_TRUE(poAligned);
    // Tilted afterwards: the instance's own flatness test decides.
    auto poTilted = std::static_pointer_cast<CAssemblyInstance>(poAligned->poDuplicate());
    poTilted->SetRotation(TY3Vector<float>(30, 0, 0), 0);
    auto poDensity = std::make_shared<CDensityInstance>(
        poField(10.0f, 4, [](int, int, int) { return static_cast<unsigned short>(65535); }, {0, 0, 7}),
        nullptr);
    for (const SCase& c :
         {SCase{"aligned flat", poAligned, 0}, SCase{"tilted", poTilted, 3}, SCase{"density", poDensity, 3}})
    {
        SCall o;
        o.Object("opInput", c.poInput);
        ASSERT_TRUE(o.bRun(CPostAutoZPosition())) << c.szName;
        EXPECT_NEAR(c.fBottom, o.poOut<CGeometryInstance>()->oPostFinalBBox().vecMin.z, 1e-4f) << c.szName;
    }
}

// ---- Orientation shapers ----

TEST(OrientationShapers, AlignWords)
{
    struct SCase
    {
        const char* szAlignment;
        bool bOk;
        TY3Vector<float> vecRotation;
        bool bOnPlate;
    };
    for (const SCase& c : {SCase{"STABILITY", true, {0, 0, 15}, true}, SCase{"none", true, {0, 0, 0}, false},
                           SCase{"0, 0, 1", true, {0, 0, 0}, true}, SCase{"Dental 2D", false, {}, false},
                           SCase{"what", false, {}, false}})
    {
        auto poIn = poBoxInstance(0, 0, 0, 10, 20, 5);
        poIn->SetPosition(TY3Vector<float>(4, 5, 6), 0);
        poIn->SetRotation(TY3Vector<float>(0, 0, 15), 0);
        TestSupport::CErrorRecorder oErrors;
        SCall o;
        o.Object("asmInput", poIn).Arg("strAlignment", c.szAlignment);
        EXPECT_EQ(c.bOk, o.bRun(CAlign())) << c.szAlignment;
        if (!c.bOk)
        {
            EXPECT_EQ(QStringList(QStringLiteral("Align: Unknown alignment heuristic: ") + c.szAlignment),
                      oErrors.astrErrors);
            continue;
        }
        auto poOut = o.poOut<CAssemblyInstance>();
        ASSERT_TRUE(poOut);
        ExpectNear(c.vecRotation, poOut->vecRotation(), 1e-4f, c.szAlignment);
        if (c.bOnPlate)
        {
            EXPECT_NEAR(0, poOut->oFinalBBox().vecMin.z, 1e-4f) << c.szAlignment;
        }
        else
        {
            EXPECT_EQ(TY3Vector<float>(0, 0, 0), poOut->vecPosition()) << c.szAlignment;
        }
    }

    // "-Z" turns the part over and places it; "center" only moves the box onto the origin.
    auto poIn = poBoxInstance(0, 0, 0, 10, 20, 5);
    poIn->SetPosition(TY3Vector<float>(4, 5, 6), 0);
    SCall oDown;
    oDown.Object("asmInput", poIn).Arg("strAlignment", "-Z");
    ASSERT_TRUE(oDown.bRun(CAlign()));
    auto poDown = oDown.poOut<CAssemblyInstance>();
    EXPECT_NEAR(180, std::fabs(poDown->vecRotation().x), 1e-4f);
    EXPECT_NEAR(0, poDown->vecRotation().y, 1e-4f);
    EXPECT_NEAR(0, poDown->oFinalBBox().vecMin.z, 1e-4f);
    SCall oCenter;
    oCenter.Object("asmInput", poIn).Arg("strAlignment", "center");
    ASSERT_TRUE(oCenter.bRun(CAlign()));
    const TYAxisAlignedBox<float> oBox = oCenter.poOut<CAssemblyInstance>()->oFinalBBox();
    ExpectNear(TY3Vector<float>(0, 0, 2.5f), vecCentre(oBox), 1e-4f, "center");
    EXPECT_EQ(eAlignNone, oCenter.poOut<CAssemblyInstance>()->eAlignment());

    // "auto" takes the project's heuristic.
    CFakeProject oProject(QString(), eAlignMinZ);
    auto poBar = poBoxInstance(0, 0, 0, 3, 6, 40);
    SCall oAuto;
    oAuto.Object("asmInput", poBar).Arg("strAlignment", "auto");
    ASSERT_TRUE(oAuto.bRun(CAlign()));
    auto poAuto = oAuto.poOut<CAssemblyInstance>();
    EXPECT_EQ(eAlignMinZ, poAuto->eAlignment());
    EXPECT_NEAR(3, poAuto->oFinalBBox().vecMax.z - poAuto->oFinalBBox().vecMin.z, 1e-3f);
    EXPECT_NEAR(0, poAuto->oFinalBBox().vecMin.z, 1e-4f);

    // AutoOrient on a new instance (heuristic none): X and Y rotation 0, Z kept.
    auto poTurned = poBoxInstance(0, 0, 0, 1, 1, 1);
    poTurned->SetRotation(TY3Vector<float>(10, 20, 30), 0);
    SCall oAutoOrient;
    oAutoOrient.Object("geoInput", poTurned);
    ASSERT_TRUE(oAutoOrient.bRun(CAutoOrient()));
    EXPECT_EQ(TY3Vector<float>(0, 0, 30), oAutoOrient.poOut<CGeometryInstance>()->vecRotation());
}

// ---- Baking post transformations ----

TEST(PostTransformBaking, QuarterTurnsAndBoxes)
{
    struct SCase
    {
        float fDegrees;
        int nTurns;
    };
    for (const SCase& c :
         {SCase{44, 0}, SCase{46, 1}, SCase{-90, 3}, SCase{180, 2}, SCase{-44, 0}, SCase{270, 3}})
        EXPECT_EQ(c.nTurns, nQuarterTurns(c.fDegrees)) << c.fDegrees;
    EXPECT_EQ(TYIntegerBox<int>({-19, 0, 0}, {1, 10, 5}),
              oPlacedBox(TYIntegerBox<int>({0, 0, 0}, {10, 20, 5}), 1, TY3IntVector<int>(0, 0, 0)));
}

// Every voxel of the baked field is the input's voxel moved and turned by the test's own
// index arithmetic: (x, y) -> (-y, x) per quarter turn, then the offset in whole voxels.
TEST(PostTransformBaking, ApplyPostTransformationVoxelByVoxel)
{
    struct SCase
    {
        TY3Vector<float> vecPost;
        float fRotation;
        float fVpu;
        bool bWarning;
    };
    for (const SCase& c : {SCase{{1.0f, 0, 0}, 0, 10, false}, SCase{{0.26f, -0.5f, 0.1f}, 91, 10, false},
                           SCase{{0, 0, 0}, 180, 20, true}})
    {
        auto poIn = std::make_shared<CDensityInstance>(poField(c.fVpu, 6, tPattern, {3, 4, 5}), nullptr);
        poIn->SetPostOffset(c.vecPost, 0);
        poIn->SetPostZRotation(c.fRotation, 0);
        YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true)->SetValue(QString(), false);
        SCall o;
        o.Object("denInput", poIn);
        ASSERT_TRUE(o.bRun(CApplyPostTransformation()));
        auto poOut = o.poOut<CDensityInstance>();
        ASSERT_TRUE(poOut);
        EXPECT_EQ(TY3Vector<float>(0, 0, 0), poOut->vecPostOffset());
        EXPECT_EQ(0, poOut->fPostZRotation());
        EXPECT_EQ(c.fVpu, poOut->poField()->oVoxelSize().m_fVoxelsPerUnit);
        const QString strWarning =
            YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true)->strValue();
        EXPECT_EQ(c.bWarning,
                  strWarning ==
                      QStringLiteral("ApplyPostTransformation: Density resolution is 20.000000 VPU while "
                                     "recipe is set to 10.000000 VPU."))
            << strWarning.toStdString();
        const int q = nQuarterTurns(c.fRotation);
        const TY3IntVector<int> vecOffset(int(std::round(c.vecPost.x * c.fVpu)),
                                          int(std::round(c.vecPost.y * c.fVpu)),
                                          int(std::round(c.vecPost.z * c.fVpu)));
        CDensityField::CReadAccessor oIn(*poIn->poField()), oOut(*poOut->poField());
        int nChecked = 0;
        for (int z = 3; z < 13; ++z)
            for (int y = 2; y < 12; ++y)
                for (int x = 1; x < 11; ++x)
                {
                    int u = x, w = y;
                    for (int k = 0; k < q; ++k)
                    {
                        const int t = u;
                        u = -w;
                        w = t;
                    }
                    ASSERT_EQ(oIn.tGetValue({x, y, z}),
                              oOut.tGetValue({u + vecOffset.x, w + vecOffset.y, z + vecOffset.z}))
                        << x << " " << y << " " << z << " q " << q;
                    ++nChecked;
                }
        EXPECT_EQ(1000, nChecked);
    }
}

// The union keeps the larger density; a field of another voxel size is resampled first and
// the result has the recipe's voxel size.
TEST(PostTransformBaking, UniteListKeepsTheLargerAndResamples)
{
    auto poA = std::make_shared<CDensityInstance>(
        poField(10.0f, 8, [](int x, int, int) { return static_cast<unsigned short>(x * 5000); }), nullptr);
    auto poB = std::make_shared<CDensityInstance>(
        poField(10.0f, 8, [](int x, int, int) { return static_cast<unsigned short>(35000 - x * 5000); }),
        nullptr);
    poB->SetPostOffset(TY3Vector<float>(0.2f, 0, 0), 0);
    auto poFine = std::make_shared<CDensityInstance>(
        poField(20.0f, 8, [](int, int, int) { return static_cast<unsigned short>(65535); }, {40, 0, 0}),
        nullptr);
    SCall o;
    auto poList = std::make_shared<CGeometryOperand>(CGeometryInstance::TYPE_DENSITY);
    poList->m_apoItems = {poA, poB, poFine};
    o.oRecipe.m_oStoredOperands[QStringLiteral("__list")] = poList;
    o.Arg("denInputList", QStringLiteral("__list"));
    ASSERT_TRUE(o.bRun(CUniteList()));
    auto poOut = o.poOut<CDensityInstance>();
    ASSERT_TRUE(poOut);
    const CDensityField& oOut = *poOut->poField();
    EXPECT_EQ(10.0f, oOut.oVoxelSize().m_fVoxelsPerUnit);
    // B placed 2 voxels along x (0.2 units at 10 voxels per unit); A stays where it is.
    CDensityField::CReadAccessor oRead(*poOut->poField());
    for (int x = 0; x < 10; ++x)
    {
        const int a = x < 8 ? x * 5000 : 0, b = x >= 2 && x < 10 ? 35000 - (x - 2) * 5000 : 0;
        EXPECT_EQ(std::max(a, b), oRead.tGetValue({x, 3, 3})) << x;
    }
    // The fine field's resampled copy, united at its place.
    TVoxelIntResampler<CDensityField> oResampler;
    auto poResampled = oResampler.poResample(poFine->poField(), CVoxelSize(10.0f), nullptr);
    ASSERT_TRUE(poResampled);
    CDensityField::CReadAccessor oExpected(*poResampled);
    for (int x = 18; x < 26; ++x)
        EXPECT_EQ(oExpected.tGetValue({x, 2, 2}), oRead.tGetValue({x, 2, 2})) << x;
    EXPECT_EQ(65535, oRead.tGetValue({21, 1, 1}));

    TestSupport::CErrorRecorder oErrors;
    SCall oEmpty;
    oEmpty.oRecipe.m_oStoredOperands[QStringLiteral("__list")] =
        std::make_shared<CGeometryOperand>(CGeometryInstance::TYPE_DENSITY);
    oEmpty.Arg("denInputList", QStringLiteral("__list"));
    EXPECT_FALSE(oEmpty.bRun(CUniteList()));
    EXPECT_FALSE(oEmpty.poOut<IOperand::IItem>());
}

// ---- Dental opening search ----

namespace
{

// A ring of walls 10 to 14 pixels around the centre of pixel (0, 0) (1 voxel per unit) with
// the directions from fGapFrom to fGapTo degrees left open.
std::shared_ptr<CDensityField::CZSlice> poRing(float fGapFrom, float fGapTo)
{
    auto po =
        std::make_shared<CDensityField::CZSlice>(TYIntegerRect<int>({-20, -20}, {20, 20}), CVoxelSize(1.0f));
    po->Fill(0);
    for (int y = -20; y < 20; ++y)
        for (int x = -20; x < 20; ++x)
        {
            const float fx = float(x), fy = float(y);
            const float r = std::sqrt(fx * fx + fy * fy);
            float a = std::atan2(fy, fx) * 180.0f / 3.1415927f;
            if (a < fGapFrom)
                a += 360;
            const bool bGap = a >= fGapFrom && a <= fGapTo;
            if (r >= 10 && r <= 14 && !bGap)
                po->ptRow(y)[x + 20] = 65535;
        }
    po->InvalidateStatistics();
    return po;
}

} // namespace

TEST(DentalAlignment, OpeningAngles)
{
    const TY2Vector<float> p(0.5f, 0.5f);
    // Open towards +Y: 90 degrees, so the Z rotation changes by -(90 + 90) = -180.
    const std::optional<float> oUp = oOpeningAngle(*poRing(60, 120), p);
    ASSERT_TRUE(oUp);
    EXPECT_NEAR(90, *oUp, 0.5f);
    // Open around +X: the escaping range wraps through 0.
    const std::optional<float> oRight = oOpeningAngle(*poRing(-30, 30), p);
    ASSERT_TRUE(oRight);
    EXPECT_NEAR(0, *oRight, 0.5f);
    // A closed ring has no opening; an opening over 180 degrees is none either.
    EXPECT_FALSE(oOpeningAngle(*poRing(1000, 1000), p));
    EXPECT_FALSE(oOpeningAngle(*poRing(20, 250), p));
}

// A closed ring voxelized shows no opening: the rotation stays and the warning says why.
TEST(DentalAlignment, RingWarns)
{
    auto poTorus = SolidTest::poTorus(0, 0, 0, 10, 3, 48, 24);
    poTorus->EnforceManifoldness();
    poTorus->CalculateNormals();
    poTorus->CalculateMassProperties();
    auto poIn = poAssemblyInstance({poTorus});
    poIn->SetRotation(TY3Vector<float>(0, 0, 12), 0);
    YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true)->SetValue(QString(), false);
    SCall o;
    o.Object("asmInput", poIn).Arg("strAlignment", "dental2D");
    ASSERT_TRUE(o.bRun(CAlign()));
    EXPECT_EQ(TY3Vector<float>(0, 0, 12), o.poOut<CGeometryInstance>()->vecRotation());
    EXPECT_EQ(QStringLiteral("Align: Failed to calculate Dental2D alignment"),
              YEnvironment::oGlobal().poVariable(QStringLiteral("Warning"), true)->strValue());
}
