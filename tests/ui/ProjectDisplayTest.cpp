// The project display: its UI XML (environments, attributes, variables), and frames painted
// into a real window: a sphere lands where the camera's projection puts it, the pipeline
// reruns only what changed, and the voxel view shows the fields as volumes.

#include "UIHarness.h"

#include "../innercore/DensityField/ShapeFields.h"
#include "ColorSet.h"
#include "ElementFactory.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Project/Material.h"
#include "Project/PrinterProfile.h"
#include "Project/Project.h"
#include "ProjectDisplay/OcclusionSamples.h"
#include "ProjectDisplay/ProjectDisplay.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Textures/FrameBuffer.h"
#include "VolumeTexture/3DTexture.h"
#include "Viewport/ShaderFiles.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QTimer>
#include <QXmlStreamAttribute>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

using namespace UITest;
using Kv::CProject;
using Kv::CProjectDisplay;

namespace
{

constexpr int nDisplaySize = 96;

// Counts the value changes of a variable.
class CChangeCounter : public IYReceiver
{
public:
    explicit CChangeCounter(const char* szName)
        : m_poVariable(YEnvironment::oGlobal().poVariable(QString::fromLatin1(szName), true))
    {
        m_poVariable->AddReceiver(this);
    }
    ~CChangeCounter() override { m_poVariable->RemoveReceiver(this); }
    void ReceiveMessage(YBroadcaster::EMessage eMessage, YBroadcaster*) override
    {
        if (eMessage == YBroadcaster::eValueChanged)
            ++m_nChanges;
    }
    std::shared_ptr<YVariable> m_poVariable;
    int m_nChanges = 0;
};

// A closed sphere of triangles wound outwards.
std::shared_ptr<Kv::CAssemblyInstance> poSphereMesh(const TY3Vector<float>& c, float r)
{
    constexpr int nLat = 32, nLon = 64;
    auto poSolid = std::make_shared<Kv::CSolid>(0, 0);
    for (int i = 0; i <= nLat; ++i)
        for (int j = 0; j < nLon; ++j)
        {
            const double t = M_PI * i / nLat, p = 2 * M_PI * j / nLon;
            poSolid->aVertices.insert(poSolid->aVertices.end(),
                                      {float(c.x + r * std::sin(t) * std::cos(p)),
                                       float(c.y + r * std::sin(t) * std::sin(p)), float(c.z + r * std::cos(t))});
        }
    const auto v = [](int i, int j) { return uint32_t(i * nLon + (j % nLon)); };
    for (int i = 0; i < nLat; ++i)
        for (int j = 0; j < nLon; ++j)
            poSolid->aTriangles.insert(poSolid->aTriangles.end(),
                                       {v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j), v(i + 1, j + 1), v(i, j + 1)});
    poSolid->aTriangleInfos.resize(poSolid->aTriangles.size() / 3);
    poSolid->bWatertight = false; // poles repeat vertices: drawn without culling
    auto poAssembly = std::make_shared<Kv::CAssembly>();
    poAssembly->AddSolid(poSolid);
    return std::make_shared<Kv::CAssemblyInstance>(poAssembly);
}

class ProjectDisplay : public CRootTest
{
protected:
    void SetUp() override
    {
        CProject& o = CProject::oGlobal();
        m_oFormer = {o.poPrinter(), o.poMaterial(), o.strPrintingProfile(), 0};
        o.SetPrintingSetup({std::make_shared<Kv::CPrinter>(), std::make_shared<Kv::CMaterial>(), QString(), 0});
        m_oFormerCamera = o.oCamera();
        YColorSet::SetPaletteExpression(QStringLiteral("Albedo.Deselected"), QStringLiteral("#b0b0b0"));
    }
    void TearDown() override
    {
        CProject& o = CProject::oGlobal();
        if (m_pxRoot && m_pxDisplay)
        {
            m_pxRoot->makeCurrent();
            m_pxDisplay->ReleaseGLResources();
            // The previews' display objects: a program hands them to its GUI thread when
            // they leave the preview; a test process is not interactive.
            {
                const CProject::CReadAccessPreviewGeometry oAccess(&o);
                for (const auto& po : oAccess.aPreviewGeometry())
                    po->DestroyGLObjects();
            }
            m_pxRoot->doneCurrent();
        }
        m_pxDisplay.reset();
        CRootTest::TearDown();
        o.ClearPreviewGeometry();
        o.UpdatePreviewGeometryNow();
        o.ClearDensityMainResult(o.oRecipe().poWriteReturns(__FILE__, __LINE__));
        o.SetPrintingSetup(m_oFormer);
        o.SetCamera(m_oFormerCamera);
    }

    // A display filling a root of nDisplaySize pixels, from the UI XML's children and
    // attributes.
    CProjectDisplay& oDisplay(const QString& strInside, const QString& strAttributes = QString())
    {
        // The former display goes with its root.
        m_pxDisplay.reset();
        YRootElement& oRoot = oMakeRoot(nDisplaySize, nDisplaySize);
        const QString strXml = QStringLiteral("<ProjectDisplay name=\"View\" width=\"%1\" height=\"%1\" %2>%3</ProjectDisplay>")
                                   .arg(nDisplaySize)
                                   .arg(strAttributes, strInside);
        m_pxDisplay = std::dynamic_pointer_cast<CProjectDisplay>(YElement::CFactory::poCreateFromXml(strXml, &oRoot));
        // The tests go on with the display: without one they end here.
        if (!m_pxDisplay)
            throw std::runtime_error("no display from " + strXml.toStdString());
        oRoot.AddChild(m_pxDisplay);
        oRoot.RequestLayout();
        return *m_pxDisplay;
    }

    // The camera looking at the point from the distance, straight on.
    static void Aim(const TY3Vector<float>& vecTarget, float fDistance)
    {
        Kv::CCamera oCamera;
        oCamera.SetViewport(nDisplaySize, nDisplaySize, 45, -200, 200);
        oCamera.SetTarget(vecTarget, true);
        oCamera.SetRotation(-30, 20, true);
        oCamera.SetDistance(fDistance, true);
        CProject::oGlobal().SetCamera(oCamera);
    }

    // The pixels that differ from the background.
    static std::vector<bool> abCovered(const QImage& oImage)
    {
        std::vector<bool> ab(size_t(oImage.width()) * oImage.height());
        for (int y = 0; y < oImage.height(); ++y)
            for (int x = 0; x < oImage.width(); ++x)
            {
                const QRgb c = oImage.pixel(x, y);
                ab[size_t(y) * oImage.width() + x] = qRed(c) + qGreen(c) + qBlue(c) > 24;
            }
        return ab;
    }

    CProject::SPrintingSetup m_oFormer;
    Kv::CCamera m_oFormerCamera;
    std::shared_ptr<CProjectDisplay> m_pxDisplay;
};

} // namespace

TEST_F(ProjectDisplay, EnvironmentsFromXml)
{
    const auto poCurrent = YEnvironment::oGlobal().poVariable(QStringLiteral("ProjectDisplay.CurrentEnvironment"), true);
    poCurrent->SetValue(QStringLiteral("before"), false);
    {
        // Without environments the variable keeps its value.
        CProjectDisplay& o = oDisplay(QStringLiteral(R"(<command name="c"/><environment Name="x"/>)"));
        EXPECT_TRUE(o.m_aEnvironments.empty());
        EXPECT_EQ(poCurrent->strValue(), QStringLiteral("before"));
    }
    struct SCase
    {
        const char* szXml;
        QStringList astrNames;
        float fFirstExposure;
    };
    const SCase aCases[] = {
        {R"(<environment name="A" exposure="1.5"/><environment name="B"/>)", {"A", "B"}, 1.5f},
        // Without "name" it is skipped, and its siblings are read.
        {R"(<environment diffuse="d.dds"><x/></environment><environment name="C" exposure="q"/>)", {"C"}, 0.0f},
        {R"(<environment Name="N"/><environment name="D" diffuse="d" specular="s"/>)", {"D"}, 0.0f},
    };
    for (const SCase& c : aCases)
    {
        CProjectDisplay& o = oDisplay(QString::fromUtf8(c.szXml));
        QStringList astr;
        for (const auto& po : o.m_aEnvironments)
            astr << po->m_strName;
        EXPECT_EQ(astr, c.astrNames) << c.szXml;
        ASSERT_FALSE(o.m_aEnvironments.empty());
        EXPECT_EQ(o.m_itCurrentEnvironment, o.m_aEnvironments.begin());
        EXPECT_EQ(poCurrent->strValue(), c.astrNames.front());
        EXPECT_EQ(o.m_aEnvironments.front()->m_fExposure, c.fFirstExposure) << c.szXml;
    }
    EXPECT_EQ(m_pxDisplay->m_aEnvironments.front()->m_strDiffuse, QStringLiteral("d"));
    EXPECT_EQ(m_pxDisplay->m_aEnvironments.front()->m_strSpecular, QStringLiteral("s"));
}

TEST_F(ProjectDisplay, AttributesAndVariables)
{
    const auto poFXAA = YEnvironment::oGlobal().poVariable(QStringLiteral("ProjectDisplay.FXAA"), true);
    CChangeCounter oCounter("ProjectDisplay.FXAA");
    poFXAA->SetValue(QStringLiteral("false"), false);
    CProjectDisplay& o =
        oDisplay(QString(), QStringLiteral(R"(drawgrid="FALSE" dotGrid="" allowDragObjects="no" gridSpacing="2.5" )"
                                           R"(background="#ff0000" grid="no colour at all" frontIndicator="#00ff00" )"
                                           R"(deselected="#102030" unknownThing="1")"));
    // A new display sets its switches back, telling nobody.
    EXPECT_EQ(poFXAA->strValue(), QStringLiteral("true"));
    EXPECT_EQ(oCounter.m_nChanges, 0);
    EXPECT_EQ(YEnvironment::oGlobal().poVariable(QStringLiteral("Selection.Thickness"), false)->strValue(),
              QStringLiteral("1"));

    EXPECT_FALSE(o.m_bDrawGrid);
    EXPECT_TRUE(o.m_bDotGrid);
    EXPECT_TRUE(o.m_bAllowDragObjects);
    EXPECT_EQ(o.m_fGridSpacing, 2.5f);
    // Colours start from transparent black: a colour without alpha keeps alpha 0.
    EXPECT_EQ(o.m_clrBackground, TYColor<float>(1, 0, 0, 0));
    EXPECT_EQ(o.m_clrGrid, TYColor<float>(0, 0, 0, 0)); // unparsable: transparent black
    EXPECT_TRUE(o.m_abIndicator[0]);
    EXPECT_EQ(o.m_aclrIndicator[0], TYColor<float>(0, 1, 0, 0));
    // Given again, the second colour wins and the indicator stays on.
    o.SetDisplayAttribute(QXmlStreamAttribute(QStringLiteral("frontIndicator"), QStringLiteral("#0000ff")));
    EXPECT_TRUE(o.m_abIndicator[0]);
    EXPECT_EQ(o.m_aclrIndicator[0], TYColor<float>(0, 0, 1, 0));
    EXPECT_FALSE(o.m_abIndicator[1]);
    const TYColor<float> clr = YColorSet::clrParse(YColorSet::oGlobalPalette(), QStringLiteral("Albedo.Deselected"),
                                                   TYColor<float>(0, 0, 0, 0));
    EXPECT_NEAR(clr.b, 0x30 / 255.0f, 1e-3f);

    struct SCase
    {
        const char* szName;
        const char* szValue;
        float fSpacing;
        bool bGrid;
    };
    // Spacings that would never end the grid are refused and the last one stays.
    for (const SCase& c : {SCase{"gridSpacing", "0", 2.5f, false}, SCase{"gridSpacing", "-4", 2.5f, false},
                           SCase{"gridSpacing", "nan", 2.5f, false}, SCase{"GRIDSPACING", "7", 7.0f, false},
                           SCase{"dotSize", "x", 7.0f, false}, SCase{"drawGrid", "no", 7.0f, true},
                           SCase{"drawGrid", "False", 7.0f, false}, SCase{"drawGrid", "", 7.0f, true}})
    {
        o.SetDisplayAttribute(QXmlStreamAttribute(QString::fromLatin1(c.szName), QString::fromLatin1(c.szValue)));
        EXPECT_EQ(o.m_fGridSpacing, c.fSpacing) << c.szName << "=" << c.szValue;
        EXPECT_EQ(o.m_bDrawGrid, c.bGrid) << c.szName << "=" << c.szValue;
    }
    EXPECT_EQ(o.m_fDotSize, 0.0f); // a float that is no number gives 0
}

TEST_F(ProjectDisplay, OcclusionKernelIsFixedBySeed)
{
    const Kv::OcclusionSamples::SSamples a = Kv::OcclusionSamples::oCompute();
    const Kv::OcclusionSamples::SSamples b = Kv::OcclusionSamples::oCompute();
    ASSERT_EQ(a.avecNoise.size(), 4096u);
    EXPECT_EQ(std::memcmp(a.avecKernel.data(), b.avecKernel.data(), sizeof(a.avecKernel)), 0);
    EXPECT_EQ(std::memcmp(a.avecNoise.data(), b.avecNoise.data(), a.avecNoise.size() * sizeof(a.avecNoise[0])), 0);
    // The first sample from the generator's first two outputs, by its definition: a draw is
    // (output >> 8) / 2^24; the first sample has scale 0.1.
    std::mt19937 oEngine(12345);
    const double s1 = double(oEngine() >> 8) / 16777216.0, s2 = double(oEngine() >> 8) / 16777216.0;
    const double z0 = 2 * s1 - 1, r0 = std::sqrt(1 - z0 * z0), fPhi = 2 * s2 * M_PI;
    EXPECT_NEAR(a.avecKernel[0].x, 0.1 * std::cos(fPhi) * r0, 1e-6);
    EXPECT_NEAR(a.avecKernel[0].y, 0.1 * std::sin(fPhi) * r0, 1e-6);
    EXPECT_NEAR(a.avecKernel[0].z, 0.1 * (std::fabs(z0) + 0.1), 1e-6);
    // Every sample lies in the upper half of its shell: scale * (|z0| + 0.1) >= scale / 10,
    // length at most scale * 1.1, the scale growing with k squared.
    for (size_t k = 0; k < a.avecKernel.size(); ++k)
    {
        const float t = float(k) / 32 * float(k) / 32;
        const float fScale = k == 0 ? 0.1f : 0.9f * t + 0.1f;
        EXPECT_LE(a.avecKernel[k].rLength(), fScale * 1.1f + 1e-6f) << k;
        EXPECT_GE(a.avecKernel[k].z, fScale * 0.1f - 1e-6f) << k;
    }
    for (const TY3Vector<float>& v : a.avecNoise)
        EXPECT_NEAR(v.rLength(), 1.0f, 1e-5f);
}

TEST_F(ProjectDisplay, WithoutEnvironmentNothingIsPainted)
{
    CChangeCounter oMode("Project.strDisplayMode");
    CProjectDisplay& o = oDisplay(QString());
    CProject::oGlobal().AddPreviewGeometry(poSphereMesh({0, 0, 0}, 5));
    oFrame(QStringLiteral("display-no-environment"));
    oFrame(QStringLiteral("display-no-environment"));
    EXPECT_EQ(o.oCounters().lnFrames, 0);
    EXPECT_EQ(o.m_poGBufferProgram, nullptr);
    EXPECT_EQ(oMode.m_nChanges, 0);
}

TEST_F(ProjectDisplay, SphereLandsWhereTheCameraProjectsIt)
{
    const TY3Vector<float> c{10, -4, 30};
    const float r = 6, D = 40;
    Aim(c, D);
    CProject::oGlobal().AddPreviewGeometry(poSphereMesh(c, r));
    CProject::oGlobal().UpdatePreviewGeometryNow();
    CChangeCounter oMode("Project.strDisplayMode");
    CProjectDisplay& o = oDisplay(QString::fromLatin1(szNeutralEnvironment));
    const QImage oImage = oFrame(QStringLiteral("display-sphere-mesh"));
    EXPECT_EQ(oMode.m_nChanges, 1);
    EXPECT_EQ(oMode.m_poVariable->strValue(), QStringLiteral("Mesh View"));

    // The sphere's outline seen from its axis: a disc of angular radius asin(r / D) around
    // the centre of the view.
    const float fNdcRadius = std::tan(std::asin(r / D)) / std::tan(22.5f * float(M_PI) / 180);
    const float fRadius = fNdcRadius * nDisplaySize / 2;
    const std::vector<bool> ab = abCovered(oImage);
    int nErrors = 0, nInside = 0;
    for (int y = 0; y < nDisplaySize; ++y)
        for (int x = 0; x < nDisplaySize; ++x)
        {
            const float d = std::hypot(x + 0.5f - nDisplaySize / 2.0f, y + 0.5f - nDisplaySize / 2.0f);
            if (std::fabs(d - fRadius) < 1.5f)
                continue;
            nInside += d < fRadius;
            nErrors += ab[size_t(y) * nDisplaySize + x] != (d < fRadius);
        }
    EXPECT_GT(nInside, 500);
    EXPECT_EQ(nErrors, 0);

    // An unchanged scene: the next paint neither draws the scene nor lights it again (FXAA
    // on); the mesh view is not published again.
    const auto oBefore = o.oCounters();
    oFrame(QStringLiteral("display-sphere-mesh-again"));
    EXPECT_EQ(o.oCounters().lnFrames, oBefore.lnFrames + 1);
    EXPECT_EQ(o.oCounters().lnScenePasses, oBefore.lnScenePasses);
    EXPECT_EQ(o.oCounters().lnLightingPasses, oBefore.lnLightingPasses);
    EXPECT_EQ(oMode.m_nChanges, 1);
    // Invalidated, both run once more.
    o.Invalidate();
    oFrame(QStringLiteral("display-sphere-mesh-again"));
    EXPECT_EQ(o.oCounters().lnScenePasses, oBefore.lnScenePasses + 1);
    EXPECT_EQ(o.oCounters().lnLightingPasses, oBefore.lnLightingPasses + 1);

    // A release leaves nothing behind; the next paint makes it all again.
    m_pxRoot->makeCurrent();
    o.ReleaseGLResources();
    m_pxRoot->doneCurrent();
    EXPECT_EQ(o.m_nNoiseTexture, 0u);
    EXPECT_EQ(o.m_nDiffuseCubeMap, 0u);
    EXPECT_EQ(o.m_nSpecularCubeMap, 0u);
    EXPECT_EQ(o.m_poGBufferProgram, nullptr);
    EXPECT_FALSE(o.m_pxGBuffer);
    o.Invalidate();
    const std::vector<bool> abAgain = abCovered(oFrame(QStringLiteral("display-sphere-mesh-rebuilt")));
    EXPECT_EQ(abAgain, ab);
}

TEST_F(ProjectDisplay, RecipeMessagesRepaintFromAnyThread)
{
    Aim({0, 0, 0}, 50);
    CProjectDisplay& o = oDisplay(QString::fromLatin1(szNeutralEnvironment));
    oFrame(QStringLiteral("display-message"));
    const int64_t nScenes = o.oCounters().lnScenePasses;
    std::thread oRecipe([] { CProject::oGlobal().Broadcast(CProject::eRecipeThreadFinished); });
    oRecipe.join();
    QCoreApplication::processEvents();
    oFrame(QStringLiteral("display-message"));
    EXPECT_EQ(o.oCounters().lnScenePasses, nScenes + 1);
}

TEST_F(ProjectDisplay, VoxelViewShowsVolumesWhereTheMeshesAre)
{
    // A sphere field of radius 6 units around (3, 3, 3) at 10 voxels per unit, and the same
    // sphere as a mesh.
    auto poField = ShapeFields::poField({{0, 0, 0}, {64, 64, 64}});
    ShapeFields::AddSphere(*poField, 30, 30, 30, 24);
    poField->Simplify(nullptr, false);
    const TY3Vector<float> c{3.05f, 3.05f, 3.05f};
    CProject& oProject = CProject::oGlobal();
    for (int k = 0; k < 9; ++k)
        oProject.UpdateDensityMainResult(std::make_shared<Kv::CDensityInstance>(poField, nullptr),
                                         oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
    oProject.AddPreviewGeometry(poSphereMesh(c, 2.4f));
    oProject.UpdatePreviewGeometryNow();
    Aim(c, 12);
    CChangeCounter oMode("Project.strDisplayMode");
    CProjectDisplay& o = oDisplay(QString::fromLatin1(szNeutralEnvironment));
    const std::vector<bool> abMesh = abCovered(oFrame(QStringLiteral("display-sphere-mesh-view")));
    o.SetDisplayMode(2);
    const std::vector<bool> abVoxel = abCovered(oFrame(QStringLiteral("display-sphere-voxel-view")));
    EXPECT_EQ(oMode.m_poVariable->strValue(), QStringLiteral("Voxel View"));
    EXPECT_EQ(oMode.m_nChanges, 2);
    EXPECT_EQ(o.m_nVolumeCount, 8u); // nine fields, eight shown
    EXPECT_FALSE(o.m_bVolumeRenderingFailed);
    int nUnion = 0, nIntersection = 0;
    for (size_t i = 0; i < abMesh.size(); ++i)
    {
        nUnion += abMesh[i] || abVoxel[i];
        nIntersection += abMesh[i] && abVoxel[i];
    }
    ASSERT_GT(nUnion, 200);
    EXPECT_GT(double(nIntersection) / nUnion, 0.9);

    // A wheel step renders at the reduced size; 250 ms after the last one a full frame.
    o.m_bWheelZooming = true;
    o.m_oWheelTimer.start();
    o.Invalidate();
    oFrame(QStringLiteral("display-sphere-voxel-zooming"));
    EXPECT_EQ(o.m_pxGBuffer->m_nWidth, unsigned(nDisplaySize / 2));
    QTest::qWait(300);
    o.Tick(0.3f);
    EXPECT_FALSE(o.m_bWheelZooming);
    oFrame(QStringLiteral("display-sphere-voxel-refined"));
    EXPECT_EQ(o.m_pxGBuffer->m_nWidth, unsigned(nDisplaySize));

    // The iso-voxel view draws the meshes and is complete: the next paint reuses it.
    o.SetDisplayMode(1);
    oFrame(QStringLiteral("display-sphere-iso-voxel"));
    const int64_t nScenes = o.oCounters().lnScenePasses;
    oFrame(QStringLiteral("display-sphere-iso-voxel"));
    EXPECT_EQ(o.oCounters().lnScenePasses, nScenes);
}

// The shaders ship with the program: one that cannot be read ends the process with code 1
// after its "ShaderError" line and the GPU error box, the programs before it built.
TEST_F(ProjectDisplay, MissingShaderEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto Run = [this]
    {
        YSetShaderLoader(
            [](const QString& strPath)
            {
                if (strPath.endsWith(QLatin1String("/FS_SSAO.glsl")))
                    return QByteArray();
                QFile oFile(strPath);
                return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray();
            });
        auto* poLog = new TestSupport::CLogCapture();
        CProjectDisplay& o = oDisplay(QString::fromLatin1(szNeutralEnvironment));
        // The box: tell what was built and logged by then, and close it.
        auto* poTimer = new QTimer();
        QObject::connect(poTimer, &QTimer::timeout,
                         [&o, poLog]
                         {
                             QWidget* poBox = QApplication::activeModalWidget();
                             if (!poBox)
                                 return;
                             for (const std::string& str : poLog->aTexts("ShaderError"))
                                 std::fprintf(stderr, "logged: %s\n", str.c_str());
                             std::fprintf(stderr, "built: %d%d%d%d%d%d%d%d, SSAO %d\n", !!o.m_poFillProgram,
                                          !!o.m_poWidgetProgram, !!o.m_poImageWidgetProgram, !!o.m_poMeshProgram,
                                          !!o.m_poBackgroundProgram, !!o.m_poGBufferProgram,
                                          !!o.m_poGBufferAlbedoProgram, !!o.m_poGBufferNormalProgram,
                                          !!o.m_poSSAOProgram);
                             std::fflush(stderr);
                             poBox->close();
                         });
        poTimer->start(20);
        oFrame(QStringLiteral("display-missing-shader"));
    };
    EXPECT_EXIT(Run(), testing::ExitedWithCode(1),
                "logged: m_poSSAOProgram: Error reading shader file\nbuilt: 11111111, SSAO 0");
}
