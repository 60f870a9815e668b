// The overlays of the project display painted into a real window: the build plate's grid where
// the camera projects it and the out-of-bounds report, the splitting plane's rectangle, the
// rotation gizmo's rings, the coordinate-system overlay and the image plane's texture.

#include "BoxMesh.h"
#include "TestPrinter.h"
#include "UIHarness.h"

#include "../innercore/DensityField/ShapeFields.h"
#include "AssetManager.h"
#include "ColorSet.h"
#include "ElementFactory.h"
#include "Executors/CSharpExecutor.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Project/PrinterProfile.h"
#include "Project/Project.h"
#include "ProjectDisplay/BuildVolume.h"
#include "ProjectDisplay/CoordinateSystem.h"
#include "ProjectDisplay/DisplayCallbacks.h"
#include "ProjectDisplay/ImageWidget.h"
#include "ProjectDisplay/ProjectDisplay.h"

#include "support/FileBytes.h"
#include "support/LogCapture.h"

#include <QTemporaryDir>

#include <mutex>

using namespace UITest;
using Kv::CProject;
using Kv::CProjectDisplay;

namespace
{

constexpr int nOverlaySize = 160;

std::mutex s_oCallsMutex;
QStringList s_astrAppCalls;

// The app's handler: "Class.Method(texts)".
int iRecordAppCall(void* pArguments, int)
{
    const auto& o = *static_cast<CSharpExecutor::SCallBlock*>(pArguments);
    QStringList astr;
    for (int i = 0; o.szTypes && i < QString(o.szTypes).count(QStringLiteral("string")); ++i)
        astr << QString::fromUtf8(o.ppszStrings[i]);
    std::lock_guard oGuard(s_oCallsMutex);
    s_astrAppCalls << QStringLiteral("%1.%2(%3)").arg(o.szClass, o.szMethod, astr.join(QStringLiteral(", ")));
    return 0;
}

// The largest channel values around a pixel (3 x 3).
QRgb clrAround(const QImage& o, const TY3Vector<float>& s)
{
    const int x0 = int(std::lround(s.x)), y0 = int(std::lround(s.y));
    int r = 0, g = 0, b = 0;
    for (int y = y0 - 1; y <= y0 + 1; ++y)
        for (int x = x0 - 1; x <= x0 + 1; ++x)
            if (x >= 0 && y >= 0 && x < o.width() && y < o.height())
            {
                const QRgb c = o.pixel(x, y);
                r = std::max(r, qRed(c));
                g = std::max(g, qGreen(c));
                b = std::max(b, qBlue(c));
            }
    return qRgb(r, g, b);
}

class DisplayOverlays : public CRootTest
{
protected:
    void SetUp() override
    {
        CProject& o = CProject::oGlobal();
        m_oFormer = {o.poPrinter(), o.poMaterial(), o.strPrintingProfile(), 0};
        m_oFormerCamera = o.oCamera();
        // The printer as its profile gives it: a plate of 200 x 100, 150 high, one voxel per unit.
        m_poFamily = UITest::poInstallTestPrinter("Plate", "200,100,150");
        ASSERT_TRUE(m_poFamily);
        YColorSet::SetPaletteExpression(QStringLiteral("Albedo.Deselected"), QStringLiteral("#b0b0b0"));
        CSharpExecutor::SetEntryPoint(iRecordAppCall);
        Kv::DisplayCallbacks::SetExecutor(&m_oApp);
        std::lock_guard oGuard(s_oCallsMutex);
        s_astrAppCalls.clear();
    }
    void TearDown() override
    {
        CProject& o = CProject::oGlobal();
        if (m_pxRoot && m_pxDisplay)
        {
            m_pxRoot->makeCurrent();
            m_pxDisplay->ReleaseGLResources();
            m_pxRoot->doneCurrent();
        }
        m_pxDisplay.reset();
        CRootTest::TearDown();
        m_oApp.bWaitForQueue(5000);
        Kv::DisplayCallbacks::SetExecutor(nullptr);
        CSharpExecutor::SetEntryPoint(nullptr);
        o.ClearPreviewGeometry();
        o.UpdatePreviewGeometryNow();
        o.ClearDensityMainResult(o.oRecipe().poWriteReturns(__FILE__, __LINE__));
        o.SetPrintingSetup(m_oFormer);
        o.SetCamera(m_oFormerCamera);
    }

    CProjectDisplay& oDisplay(const QString& strAttributes,
                              const std::function<void(YRootElement&)>& fnBefore = {})
    {
        m_pxDisplay.reset();
        YRootElement& oRoot = oMakeRoot(nOverlaySize, nOverlaySize);
        if (fnBefore)
            fnBefore(oRoot);
        const QString strXml =
            QStringLiteral(
                R"(<ProjectDisplay name="View" width="%1" height="%1" background="#000000" %2>%3</ProjectDisplay>)")
                .arg(nOverlaySize)
                .arg(strAttributes, QString::fromLatin1(szNeutralEnvironment));
        m_pxDisplay =
            std::dynamic_pointer_cast<CProjectDisplay>(YElement::CFactory::poCreateFromXml(strXml, &oRoot));
        EXPECT_TRUE(m_pxDisplay);
        oRoot.AddChild(m_pxDisplay);
        oRoot.RequestLayout();
        return *m_pxDisplay;
    }

    QStringList astrAppCalls()
    {
        m_oApp.bWaitForQueue(5000);
        std::lock_guard oGuard(s_oCallsMutex);
        return s_astrAppCalls;
    }

    static void ShowOnly(const std::shared_ptr<Kv::CGeometryInstance>& po)
    {
        CProject& o = CProject::oGlobal();
        o.ClearPreviewGeometry();
        if (po)
            o.AddPreviewGeometry(po);
        o.UpdatePreviewGeometryNow();
    }

    static void LookDown(const TY3Vector<float>& vecTarget, float fDistance)
    {
        Kv::CCamera oCamera;
        oCamera.SetViewport(nOverlaySize, nOverlaySize, 45, -200, 200);
        oCamera.SetTarget(vecTarget, true);
        oCamera.SetRotation(0, 0, true);
        oCamera.SetDistance(fDistance, true);
        CProject::oGlobal().SetCamera(oCamera);
    }

    // The axes overlay in pure red, green and blue, 140 x 90 at (iLeft, 20), its camera at
    // 260 from the origin.
    static Kv::CCoordinateSystem& oAddAxes(YRootElement& oRoot, int iLeft)
    {
        auto po = std::dynamic_pointer_cast<Kv::CCoordinateSystem>(YElement::CFactory::poCreateFromXml(
            QStringLiteral(
                R"(<CoordinateSystem name="CoordinateSystem" left="%1" top="20" width="140" height="90" )"
                R"(colorX="#ff0000" colorY="#00ff00" colorZ="#0000ff"/>)")
                .arg(iLeft),
            &oRoot));
        EXPECT_TRUE(po);
        oRoot.AddChild(po);
        oRoot.RequestLayout();
        po->m_oCamera.SetDistance(260, true);
        return *po;
    }
    // Each axis in its colour where the overlay's camera puts a point near its end.
    static void ExpectAxesInTheirColours(const QImage& oImage, const Kv::CCoordinateSystem& o,
                                         const char* szWhen)
    {
        const TYElementRect r = o.oRect();
        const float m = float(Kv::CCoordinateSystem::iAxisLength(r));
        for (int k = 0; k < 3; ++k)
        {
            TY3Vector<float> p{0, 0, 0};
            p[k] = 0.85f * m;
            const TY3Vector<float> s = o.m_oCamera.vecWorldToScreen(p);
            const QRgb c = clrAround(oImage, {s.x + float(r.vecMin.x), s.y + float(r.vecMin.y), 0});
            const int aiChannel[3] = {qRed(c), qGreen(c), qBlue(c)};
            EXPECT_GT(aiChannel[k], 90) << "axis " << k << " " << szWhen << " at " << s.x << "," << s.y
                                        << ": " << aiChannel[0] << " " << aiChannel[1] << " " << aiChannel[2];
            EXPECT_LT(aiChannel[(k + 1) % 3] + aiChannel[(k + 2) % 3], aiChannel[k]) << k << " " << szWhen;
        }
    }

    CProject::SPrintingSetup m_oFormer;
    Kv::CCamera m_oFormerCamera;
    std::shared_ptr<Kv::CPrinterFamily> m_poFamily;
    CSharpExecutor m_oApp;
    std::shared_ptr<CProjectDisplay> m_pxDisplay;
};

} // namespace

TEST_F(DisplayOverlays, BuildVolumeGridAndOutOfBounds)
{
    CProject& oProject = CProject::oGlobal();
    // The default view of the plate: the camera's default pose at the printer's distance.
    oProject.SetCamera(Kv::CCamera());
    oProject.ResetCameraDistance();
    ShowOnly(poBox({-5, -5, -0.4f}, {5, 5, 9.6f}));
    // (Display colours start from transparent black: opaque ones name their alpha.)
    CProjectDisplay& o =
        oDisplay(QStringLiteral(R"(gridSpacing="25" grid="#ffffffff" outOfBoundsGrid="#ff0000ff" )"
                                R"(outOfBoundsTint="#ff0000ff" leftIndicatorFill="#00ff00ff")"));
    ASSERT_EQ(o.m_clrGrid, TYColor<float>(1, 1, 1, 1));
    const QImage oInside = oFrame(QStringLiteral("overlay-plate-inside"));
    const Kv::CCamera oCamera = oProject.oCamera();
    EXPECT_EQ(oCamera.m_nWidth, unsigned(nOverlaySize));
    // Half a voxel below the plate is still inside: nothing to report.
    EXPECT_TRUE(astrAppCalls().isEmpty());
    EXPECT_FALSE(o.m_bLastOutOfBounds);

    // The grid lines of the table, where the camera projects them; dark between them.
    const std::vector<TY3Vector<float>> avecLines =
        Kv::BuildVolume::avecGridLines({200, 100, 150}, true, false, 25);
    const auto fnCheckGrid = [&](const QImage& oImage, bool bRed)
    {
        int nChecked = 0;
        for (size_t i = 24; i + 1 < avecLines.size(); i += 2)
            for (const float t : {0.2f, 0.4f, 0.6f, 0.8f})
            {
                const TY3Vector<float> p = avecLines[i] + (avecLines[i + 1] - avecLines[i]) * t;
                if (std::fabs(p.x) < 8 && std::fabs(p.y) < 8)
                    continue; // behind the box
                const QRgb c = clrAround(oImage, oCamera.vecWorldToScreen(p));
                EXPECT_GT(qRed(c), 100) << p.x << "," << p.y;
                if (bRed)
                    EXPECT_LT(qGreen(c), qRed(c) / 2) << p.x << "," << p.y;
                else
                    EXPECT_GT(qGreen(c), 100) << p.x << "," << p.y;
                ++nChecked;
            }
        EXPECT_GT(nChecked, 40);
        for (const TY3Vector<float>& p :
             {TY3Vector<float>(22.5f, 22.5f, 0), TY3Vector<float>(-47.5f, -22.5f, 0),
              TY3Vector<float>(72.5f, 22.5f, 0)})
        {
            const TY3Vector<float> s = oCamera.vecWorldToScreen(p);
            EXPECT_LT(qRed(oImage.pixel(int(std::lround(s.x)), int(std::lround(s.y)))), 60)
                << p.x << "," << p.y;
        }
    };
    fnCheckGrid(oInside, false);
    // Only the side given a fill colour gets its arrowhead (the +X edge): green pixels about
    // the middle between the edge and the tip (the plate's edge line lies over the base).
    for (int k = 0; k < 4; ++k)
    {
        const std::array<TY3Vector<float>, 3> a = Kv::BuildVolume::avecIndicator(k, {200, 100, 150});
        const TY3Vector<float> s = oCamera.vecWorldToScreen((a[0] + a[2]) * 0.25f + a[1] * 0.5f);
        int nGreen = 0;
        for (int y = int(std::lround(s.y)) - 2; y <= int(std::lround(s.y)) + 2; ++y)
            for (int x = int(std::lround(s.x)) - 2; x <= int(std::lround(s.x)) + 2; ++x)
            {
                const QRgb c = oInside.pixel(x, y);
                nGreen += qGreen(c) > 150 && qRed(c) < 100;
            }
        EXPECT_EQ(nGreen > 0, k == 1) << k;
    }

    // Half a voxel and a little more: one report, and the grid turns to its out-of-bounds colour.
    ShowOnly(poBox({-5, -5, -0.6f}, {5, 5, 9.4f}));
    o.Invalidate();
    fnCheckGrid(oFrame(QStringLiteral("overlay-plate-outside")), true);
    oFrame(QStringLiteral("overlay-plate-outside"));
    EXPECT_EQ(astrAppCalls(), QStringList{QStringLiteral("CallbacksInternal.OnOutOfBounds(true)")});

    // Still outside, now beyond the +X edge: no second report; the part beyond is tinted.
    ShowOnly(poBox({75, -20, 0}, {125, 20, 30}));
    o.Invalidate();
    const QImage oBeyond = oFrame(QStringLiteral("overlay-plate-beyond-edge"));
    EXPECT_EQ(astrAppCalls().size(), 1);
    const QRgb cOutside = oBeyond.pixel(int(std::lround(oCamera.vecWorldToScreen({115, 0, 30}).x)),
                                        int(std::lround(oCamera.vecWorldToScreen({115, 0, 30}).y)));
    const QRgb cInside = oBeyond.pixel(int(std::lround(oCamera.vecWorldToScreen({85, 0, 30}).x)),
                                       int(std::lround(oCamera.vecWorldToScreen({85, 0, 30}).y)));
    EXPECT_GT(qRed(cOutside) - qGreen(cOutside), 30);
    EXPECT_LT(std::abs(qRed(cInside) - qGreen(cInside)), 15);

    // Back inside: reported once.
    ShowOnly(nullptr);
    o.Invalidate();
    oFrame(QStringLiteral("overlay-plate-empty"));
    EXPECT_EQ(astrAppCalls(), (QStringList{QStringLiteral("CallbacksInternal.OnOutOfBounds(true)"),
                                           QStringLiteral("CallbacksInternal.OnOutOfBounds(false)")}));
    EXPECT_EQ(Kv::DisplayCallbacks::strNumber(12.5), QStringLiteral("12.5000000000"));
}

TEST_F(DisplayOverlays, SplittingPlaneWhereThePlaneCutsTheFields)
{
    CProject& oProject = CProject::oGlobal();
    auto poField = ShapeFields::poField({{0, 0, 0}, {64, 64, 64}});
    ShapeFields::AddSphere(*poField, 32, 32, 32, 26);
    poField->Simplify(nullptr, false);
    oProject.UpdateDensityMainResult(std::make_shared<Kv::CDensityInstance>(poField, nullptr),
                                     oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
    Kv::CDensityInstance oInstance(poField, nullptr);
    const TYAxisAlignedBox<float> B = oInstance.oPostFinalBBox();
    ASSERT_TRUE(B.bIsValid());
    // Seen from the -X side, a little from above.
    Kv::CCamera oCamera;
    oCamera.SetViewport(nOverlaySize, nOverlaySize, 45, -200, 200);
    oCamera.SetTarget(B.vecCenter(), true);
    oCamera.SetRotation(-70, -90, true);
    oCamera.SetDistance(B.vecSize().rLength() * 2.5f, true);
    oProject.SetCamera(oCamera);
    CProjectDisplay& o = oDisplay(QStringLiteral(R"(drawGrid="false")"));
    o.m_eSplittingPlaneDirection = 3;
    o.m_fSplittingPlanePosition = 0.25f;
    o.m_fSplittingPlaneOpacity = 1;
    const QImage oImage = oFrame(QStringLiteral("overlay-splitting-plane"));
    const Kv::CCamera oShown = oProject.oCamera();
    const std::array<TY3Vector<float>, 4> avec = Kv::BuildVolume::avecSplittingPlane(B, 3, 0.25f);
    EXPECT_FLOAT_EQ(avec[0].x, B.vecMax.x - 0.25f * B.vecSize().x);
    // The rectangle's edges in the widget colour (64, 105, 255).
    for (size_t k = 0; k < 4; ++k)
        for (const float t : {0.25f, 0.5f, 0.75f})
        {
            const TY3Vector<float> p = avec[k] + (avec[(k + 1) % 4] - avec[k]) * t;
            const QRgb c = clrAround(oImage, oShown.vecWorldToScreen(p));
            EXPECT_GT(qBlue(c), 150) << k << " " << t;
            EXPECT_GT(qBlue(c), qRed(c) + 60) << k << " " << t;
        }
    // A capture asked for by another thread is served by the next paint: the element's pixels.
    QImage oCapture;
    o.m_poPendingCapture.store(&oCapture);
    o.RequestRepaint();
    oFrame(QStringLiteral("overlay-splitting-plane"));
    EXPECT_EQ(o.m_poPendingCapture.load(), nullptr);
    ASSERT_EQ(oCapture.size(), oImage.size());
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{80, 80}, std::pair{120, 40}})
        EXPECT_EQ(oCapture.pixel(x, y) & 0xffffff, oImage.pixel(x, y) & 0xffffff) << x << "," << y;
    // It holds the scene as lit, before the overlays.
    const TY3Vector<float> sEdge = oShown.vecWorldToScreen(avec[0] + (avec[1] - avec[0]) * 0.5f);
    EXPECT_LT(qBlue(clrAround(oCapture, sEdge)), 60);

    // Without a field nothing is drawn.
    oProject.ClearDensityMainResult(oProject.oRecipe().poWriteReturns(__FILE__, __LINE__));
    o.Invalidate();
    const QImage oEmpty = oFrame(QStringLiteral("overlay-splitting-plane-none"));
    const QRgb c = clrAround(oEmpty, oShown.vecWorldToScreen(avec[0] + (avec[1] - avec[0]) * 0.5f));
    EXPECT_LT(qBlue(c), 60);
}

TEST_F(DisplayOverlays, GizmoRingsTheHighlightedOneOnTop)
{
    LookDown({0, 0, 0}, 300);
    Kv::CCamera oCamera = CProject::oGlobal().oCamera();
    oCamera.SetRotation(-55, -30, true);
    CProject::oGlobal().SetCamera(oCamera);
    auto poRings = std::make_shared<YColorSet>(QStringLiteral("Rings"), TYColor<float>(0.5f, 0.5f, 0.5f, 1));
    poRings->SetColor(eStateHover, TYColor<float>(1, 1, 0, 1));
    CProjectDisplay& o = oDisplay(
        QStringLiteral(R"(drawGrid="false" widgetRingColor="Rings" widgetRadius="50" widgetRingWidth="4" )"
                       R"(widgetBackgroundColor="#000000")"),
        [&](YRootElement& oRoot) { oRoot.RegisterColorSet(poRings, QStringLiteral("Rings")); });
    ASSERT_EQ(o.m_oRotationGizmo.m_poRingColors, poRings);
    o.m_oRotationGizmo.MoveTo({0, 0, 0}, 0, 0);
    o.m_oRotationGizmo.SetVisible(true);
    o.m_oRotationGizmo.bTick(1.0f);
    // Not drawn unless exactly one object is selected.
    const QImage oNone = oFrame(QStringLiteral("overlay-gizmo-no-selection"));
    o.m_nSelectedCount = 1;
    o.m_oRotationGizmo.m_afHover = {0, 0, 1};
    o.RequestRepaint();
    const QImage oImage = oFrame(QStringLiteral("overlay-gizmo"));
    const Kv::CCamera oShown = CProject::oGlobal().oCamera();
    oShown.UpdateEyeFrame();
    const Kv::CRotationWidget& g = o.m_oRotationGizmo;
    const float fBand = g.m_fWorldRadius - g.m_fWorldRingWidth / 2;
    const TY3Vector<float> v = oShown.m_vecEye.vecNormalized();
    // On the front half of each ring: grey for X and Y, yellow for the highlighted Z.
    int nGrey = 0, nYellow = 0;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 360; j += 10)
        {
            const TY3Vector<float> u = Kv::CRotationWidget::vecRingPoint(k, float(j), 1);
            if (u.rDot(v) < 0.3f)
                continue;
            const QRgb c = clrAround(oImage, oShown.vecWorldToScreen(u * fBand));
            const QRgb n = clrAround(oNone, oShown.vecWorldToScreen(u * fBand));
            EXPECT_LT(qRed(n), 40) << k << " " << j;
            if (k == 2)
                nYellow += qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) < 90;
            else
                nGrey += qRed(c) > 60 && std::abs(qRed(c) - qBlue(c)) < 30;
        }
    EXPECT_GT(nGrey, 6);
    EXPECT_GT(nYellow, 6);
    // Where the Z ring crosses the X ring (at +-Y) and the Y ring (at +-X), the Z ring is on top.
    for (const TY3Vector<float>& u : {TY3Vector<float>(1, 0, 0), TY3Vector<float>(-1, 0, 0),
                                      TY3Vector<float>(0, 1, 0), TY3Vector<float>(0, -1, 0)})
    {
        if (u.rDot(v) < 0.3f)
            continue;
        const QRgb c = oImage.pixel(int(std::lround(oShown.vecWorldToScreen(u * fBand).x)),
                                    int(std::lround(oShown.vecWorldToScreen(u * fBand).y)));
        EXPECT_GT(qRed(c) - qBlue(c), 80) << u.x << "," << u.y;
    }
}

TEST_F(DisplayOverlays, CoordinateSystemAxesAndCamera)
{
    // Attributes: "drawCube"="no" still draws the cube; "false" does not.
    struct SCase
    {
        const char* szValue;
        bool bCube;
    };
    for (const SCase& c : {SCase{"no", true}, SCase{"false", false}, SCase{"", true}, SCase{"FALSE", true}})
    {
        Kv::CCoordinateSystem o(nullptr, oAttributes({{"drawCube", c.szValue}, {"colorX", "#ff8000"}}));
        EXPECT_EQ(o.m_bDrawCube, c.bCube) << c.szValue;
        EXPECT_EQ(o.m_fCubeFactor, c.bCube ? 0.5f : 0.0f) << c.szValue;
        EXPECT_EQ(o.m_clrAxisX, TYColor<float>(1, 128 / 255.0f, 0, 1));
    }
    Kv::CCoordinateSystem oDefault(nullptr, QXmlStreamAttributes());
    EXPECT_EQ(oDefault.m_clrAxisY, TYColor<float>(0, 0.7f, 0, 1));
    EXPECT_EQ(oDefault.m_clrCubeFill, TYColor<float>(64 / 255.0f, 105 / 255.0f, 1, 0.25f));
    EXPECT_EQ(Kv::CCoordinateSystem::iAxisLength(oYRect(0, 0, 100, 60)), 60);

    // Within 5 degrees of looking straight down the overlay turns orthographic.
    Kv::CCamera oProbe;
    oProbe.Orbit(0, 2);
    const int iDown = oProbe.m_oGoal.rotationX > -45 ? 1 : -1;
    oDefault.Orbit(0, iDown * 84);
    EXPECT_FLOAT_EQ(oDefault.m_oCamera.m_oGoal.rotationX, -3);
    EXPECT_EQ(oDefault.m_oCamera.m_fPerspectiveGoal, 0.0f);
    oDefault.Orbit(0, -iDown * 14);
    EXPECT_FLOAT_EQ(oDefault.m_oCamera.m_oGoal.rotationX, -10);
    EXPECT_EQ(oDefault.m_oCamera.m_fPerspectiveGoal, 1.0f);
    oDefault.SetRotation(-178, 30);
    EXPECT_EQ(oDefault.m_oCamera.m_fPerspectiveGoal, 0.0f);

    // Painted: each axis in its colour where this paint's camera puts its end, also after
    // the view turned; the letters go where the same camera puts them.
    YRootElement& oRoot = oMakeRoot(nOverlaySize, nOverlaySize);
    Kv::CCoordinateSystem& o = oAddAxes(oRoot, 10);
    for (const int iTurn : {0, 40})
    {
        o.Orbit(iTurn, 0);
        o.m_oCamera.bAnimate(10);
        const QImage oImage = oFrame(QStringLiteral("overlay-coordinate-system-%1").arg(iTurn));
        const TYElementRect r = o.oRect();
        ASSERT_EQ(r, oYRect(10, 20, 150, 110));
        const float m = 90;
        ExpectAxesInTheirColours(oImage, o, iTurn == 0 ? "before the turn" : "after the turn");
        const std::array<TYElementPoint, 3> aLabels = o.aLabelPositions(r, 12);
        const TY3Vector<float> sX = o.m_oCamera.vecWorldToScreen({36 + m, 0, 0});
        EXPECT_EQ(aLabels[0],
                  TYElementPoint(r.vecMin.x + int(double(sX.x) + 1.2), r.vecMin.y + int(double(sX.y) + 1.2)));
    }
}

// As in an app's window: elements painted before the display and the overlay leave the GL
// scissor cutting at themselves (a panel's text, a button's image); the plate's grid and the
// axes are drawn all the same.
TEST_F(DisplayOverlays, OverlaysAfterAClippedSibling)
{
    // Draws an image that may reach anywhere, so the scissor is left cutting at this box.
    class CClippedSibling : public CBox
    {
    public:
        using CBox::CBox;
        void Paint(const TYElementRect& rect) override
        {
            CBox::Paint(rect);
            PrepareClipForAnyExtent();
        }
    };
    CProject& oProject = CProject::oGlobal();
    oProject.SetCamera(Kv::CCamera());
    oProject.ResetCameraDistance();
    YRootElement& oRoot = oMakeRoot(360, nOverlaySize);
    poAdd<CClippedSibling>(oRoot, oBoxAt("0", "0", "40", "40"), QColor(0x30, 0x30, 0x30));
    m_pxDisplay = std::dynamic_pointer_cast<CProjectDisplay>(YElement::CFactory::poCreateFromXml(
        QStringLiteral(
            R"(<ProjectDisplay name="View" left="40" top="0" width="%1" height="%1" background="#000000" )"
            R"(grid="#ffffffff">%2</ProjectDisplay>)")
            .arg(nOverlaySize)
            .arg(QString::fromLatin1(szNeutralEnvironment)),
        &oRoot));
    ASSERT_TRUE(m_pxDisplay);
    oRoot.AddChild(m_pxDisplay);
    const Kv::CCoordinateSystem& oAxes = oAddAxes(oRoot, 220);
    const QImage oImage = oFrame(QStringLiteral("overlay-after-clipped-sibling"));

    // The plate's edges where the camera projects them, in the grid colour.
    const Kv::CCamera oCamera = oProject.oCamera();
    const std::vector<TY3Vector<float>> avec =
        Kv::BuildVolume::avecGridLines({200, 100, 150}, true, false, 10);
    int nEdge = 0, nLit = 0;
    for (size_t i = 16; i < 24; i += 2)
        for (const float t : {0.25f, 0.5f, 0.75f})
        {
            const TY3Vector<float> s = oCamera.vecWorldToScreen(avec[i] + (avec[i + 1] - avec[i]) * t);
            const QRgb c = clrAround(oImage, {s.x + 40, s.y, 0});
            ++nEdge;
            nLit += qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) > 150;
        }
    EXPECT_EQ(nLit, nEdge);
    ExpectAxesInTheirColours(oImage, oAxes, "after a clipped sibling");
}

// An app whose UI names no palette colours: the engine's defaults show a mesh in a light
// neutral grey, well above the dark background, and the app's own palette entry wins.
TEST_F(DisplayOverlays, MeshesInTheDefaultColourUnlessTheAppNamesOne)
{
    QTemporaryDir oApp;
    const auto fnMeanLuminance = [&](const char* szPalette, const char* szShot)
    {
        EXPECT_TRUE(TestSupport::bWriteFile(
            oApp.filePath(QStringLiteral("UI.xml")),
            QStringLiteral(R"(<UI>%1<ProjectDisplay name="View" width="%2" height="%2" background="#203040" )"
                           R"(drawGrid="false">%3</ProjectDisplay></UI>)")
                .arg(QString::fromLatin1(szPalette))
                .arg(nOverlaySize)
                .arg(QString::fromLatin1(szNeutralEnvironment))
                .toUtf8()));
        YAssetManager::oGetInstance().SetAssetFolder(oApp.path());
        YRootElement& oRoot = oMakeRoot(nOverlaySize, nOverlaySize);
        oRoot.LoadUIFile(QStringLiteral("UI.xml"), 0);
        oRoot.OnCreated();
        m_pxDisplay =
            std::dynamic_pointer_cast<CProjectDisplay>(oRoot.poFindByPath(QStringLiteral("View"))->poSelf());
        const QImage oImage = oFrame(QString::fromLatin1(szShot));
        YAssetManager::oGetInstance().SetAssetFolder(QString());
        // The box's top face, seen from above, fills the middle of the view.
        double dSum = 0;
        int n = 0;
        for (int y = 60; y < 100; ++y)
            for (int x = 60; x < 100; ++x, ++n)
                dSum += qGray(oImage.pixel(x, y));
        EXPECT_LT(qGray(oImage.pixel(4, 4)), 60);
        return dSum / n;
    };
    LookDown({0, 0, 0}, 160);
    ShowOnly(poBox({-30, -30, 0}, {30, 30, 10}));
    const double dDefault = fnMeanLuminance("", "display-default-mesh-colour");
    // Light grey: far above the background (about 46) and below white.
    EXPECT_GT(dDefault, 120);
    EXPECT_LT(dDefault, 250);
    const TYColor<float> clr = YColorSet::clrParse(
        YColorSet::oGlobalPalette(), QStringLiteral("Albedo.Deselected"), TYColor<float>(0, 0, 0, 0));
    EXPECT_GT(clr.r, 0.5f);
    EXPECT_EQ(clr.r, clr.b);
    // The app's palette names its own: a dark red is darker and red.
    const double dApp =
        fnMeanLuminance(R"(<Palette Albedo.Deselected="#600000"/>)", "display-app-mesh-colour");
    EXPECT_LT(dApp, dDefault / 2);
}

TEST_F(DisplayOverlays, ImagePlaneTexture)
{
    QTemporaryDir oDir;
    // Quadrants: red top left, green top right, blue bottom left, white bottom right.
    QImage oPicture(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            oPicture.setPixel(x, y,
                              y < 4 ? (x < 4 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                    : (x < 4 ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
    const QString strPicture = oDir.filePath(QStringLiteral("quadrants.png"));
    ASSERT_TRUE(oPicture.save(strPicture));

    LookDown({0, 0, 0}, 160);
    CProjectDisplay& o = oDisplay(QStringLiteral(
        R"(drawGrid="false" imageWidgetImageAlpha="1" imageWidgetDefaultImage="/nowhere/missing.png")"));
    Kv::CImageWidget& w = *o.m_pxImageWidget;
    w.SetActive(true);
    {
        // The first image is missing: the plane keeps the aspect 1 and says so.
        TestSupport::CLogCapture oLog;
        oFrame(QStringLiteral("overlay-image-missing"));
        EXPECT_TRUE(w.m_bImageFailed);
        EXPECT_EQ(w.m_fAspect, 1.0f);
        EXPECT_EQ(w.m_fHeight, 60.0f);
        bool bLogged = false;
        for (const std::string& str : oLog.aTexts("Error"))
            bLogged = bLogged || str == "Error opening image: /nowhere/missing.png";
        EXPECT_TRUE(bLogged);
    }
    // From another thread, as apps do.
    std::thread([&] { w.SetImage(strPicture, true); }).join();
    QCoreApplication::processEvents();
    o.Invalidate();
    const Kv::CCamera oCamera = CProject::oGlobal().oCamera();
    const auto fnQuadrants = [&](const QImage& oImage)
    {
        const QRgb aExpected[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
        const TY3Vector<float> aAt[4] = {{-15, 15, 0}, {15, 15, 0}, {-15, -15, 0}, {15, -15, 0}};
        for (int k = 0; k < 4; ++k)
        {
            const TY3Vector<float> s = oCamera.vecWorldToScreen(aAt[k]);
            const QRgb c = oImage.pixel(int(std::lround(s.x)), int(std::lround(s.y)));
            EXPECT_LT(std::abs(qRed(c) - qRed(aExpected[k])), 40) << k;
            EXPECT_LT(std::abs(qGreen(c) - qGreen(aExpected[k])), 40) << k;
            EXPECT_LT(std::abs(qBlue(c) - qBlue(aExpected[k])), 40) << k;
        }
    };
    const QImage oImage = oFrame(QStringLiteral("overlay-image-plane"));
    EXPECT_FALSE(w.m_bImageFailed);
    EXPECT_EQ(w.m_fHeight, 60.0f);
    // The image reads as it is: its top on +U (up on screen), its left on -R (left).
    const TY3Vector<float> sUp = oCamera.vecWorldToScreen({0, 10, 0}),
                           sO = oCamera.vecWorldToScreen({0, 0, 0});
    const TY3Vector<float> sRight = oCamera.vecWorldToScreen({10, 0, 0});
    ASSERT_LT(sUp.y, sO.y);
    ASSERT_GT(sRight.x, sO.x);
    fnQuadrants(oImage);

    // A missing image later keeps the aspect of the last one that loaded.
    w.SetImage(QStringLiteral("/nowhere/else.png"), true);
    w.SetWidth(40, false);
    oFrame(QStringLiteral("overlay-image-missing-later"));
    EXPECT_TRUE(w.m_bImageFailed);
    EXPECT_EQ(w.m_fHeight, 40.0f);

    // After the GL resources were released the texture is made again from the image.
    w.SetImage(strPicture, true);
    w.SetWidth(60, false);
    oFrame(QStringLiteral("overlay-image-plane"));
    m_pxRoot->makeCurrent();
    o.ReleaseGLResources();
    m_pxRoot->doneCurrent();
    EXPECT_EQ(w.m_nTexture, 0xffffffffu);
    EXPECT_TRUE(w.m_bTextureStale);
    o.Invalidate();
    fnQuadrants(oFrame(QStringLiteral("overlay-image-plane-reloaded")));
    EXPECT_NE(w.m_nTexture, 0xffffffffu);

    // Turned 31 degrees away it is not drawn.
    Kv::CCamera oTilted = oCamera;
    oTilted.SetRotation(-31, 0, true);
    CProject::oGlobal().SetCamera(oTilted);
    o.Invalidate();
    const QImage oAway = oFrame(QStringLiteral("overlay-image-plane-away"));
    EXPECT_FALSE(w.bFacing());
    const TY3Vector<float> s = oTilted.vecWorldToScreen({15, -15, 0});
    EXPECT_LT(qRed(oAway.pixel(int(std::lround(s.x)), int(std::lround(s.y)))), 60);
}
