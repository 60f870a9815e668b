// The display's camera under real pointer events and its view operations: orbit, pan and
// wheel zoom against the camera's pose, the picture following a pan, the lock, viewing
// along a direction, framing the project; and picking: hit point and normal against the
// boxes' planes, the nearest of two, and the pool's search against the serial one.

#include "DisplayInteractionHarness.h"

#include "../innercore/DensityField/ShapeFields.h"
#include "DensityField/DensityField.h"

#include "Concurrency/ThreadPool.h"
#include "ProjectDisplay/DisplayPicking.h"
#include "ProjectDisplay/RayHitsTriangle.h"
#include "support/LogCapture.h"

#include <QWheelEvent>

#include <random>

namespace
{

namespace DT = DisplayInteractionTest;
using Kv::CProject;

class DisplayCamera : public DT::CDisplayTest
{
protected:
    static const Kv::SCameraPose& oGoal()
    {
        return s_oCamera = CProject::oGlobal().oCamera(), s_oCamera.m_oGoal;
    }
    void Wheel(int iDelta)
    {
        const QPointF p(nSize / 2, nSize / 2);
        QWheelEvent oEvent(p, m_pxRoot->mapToGlobal(p.toPoint()), QPoint(), QPoint(0, iDelta), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_pxRoot.get(), &oEvent);
    }
    void Drag(Qt::MouseButton eButton, QPoint a, QPoint b, Qt::KeyboardModifiers eModifiers = Qt::NoModifier)
    {
        QTest::mousePress(poWindow(), eButton, eModifiers, a);
        QTest::mouseEvent(QTest::MouseMove, poWindow(), Qt::NoButton, eModifiers, b);
        QTest::mouseRelease(poWindow(), eButton, eModifiers, b);
    }
    // The centre of the pixels brighter than the background.
    static QPointF ptCentroid(const QImage& o)
    {
        double x = 0, y = 0, n = 0;
        for (int j = 0; j < o.height(); ++j)
            for (int i = 0; i < o.width(); ++i)
            {
                const QRgb c = o.pixel(i, j);
                if (qRed(c) + qGreen(c) + qBlue(c) > 60)
                {
                    x += i;
                    y += j;
                    n += 1;
                }
            }
        return n > 0 ? QPointF(x / n, y / n) : QPointF(-1, -1);
    }
    static inline Kv::CCamera s_oCamera;
};

// The nearest entry of a ray into an axis-aligned box: the parameter and the axis of the
// face it enters through (-1: missed).
std::pair<float, int> oBoxEntry(const TYRay<float>& r, const TYAxisAlignedBox<float>& b)
{
    float fNear = -1e30f, fFar = 1e30f;
    int iAxis = -1;
    for (int k = 0; k < 3; ++k)
    {
        float t1 = (b.vecMin[k] - r.vecOrigin[k]) / r.vecDirection[k];
        float t2 = (b.vecMax[k] - r.vecOrigin[k]) / r.vecDirection[k];
        if (t1 > t2)
            std::swap(t1, t2);
        if (t1 > fNear)
        {
            fNear = t1;
            iAxis = k;
        }
        fFar = std::min(fFar, t2);
    }
    return fFar >= std::max(fNear, 0.0f) ? std::make_pair(fNear, iAxis) : std::make_pair(0.0f, -1);
}

} // namespace

TEST_F(DisplayCamera, PointerDragsAndWheelMoveTheCamera)
{
    oDisplay(QStringLiteral(R"(allowObjectSelection="true")"));
    Show({DT::poBox({-5, -5, 0}, {5, 5, 10})});
    struct SCase
    {
        const char* szName;
        Qt::MouseButton eButton;
        QPoint ptTo;
        Qt::KeyboardModifiers eModifiers;
        // Expected goal rotations (NaN: unchanged) and whether the target moves.
        float fRotationX, fRotationZ;
        bool bTargetMoves;
        float fDistanceFactor;
    };
    const float fSame = std::nanf("");
    const SCase aCases[] = {
        // Left drag on empty space orbits: half a degree per pixel.
        {"orbit", Qt::LeftButton, {140, 80}, Qt::NoModifier, -70, 50, false, 1},
        // Tilting past straight down is clamped at 0.
        {"orbit clamped", Qt::LeftButton, {100, 300}, Qt::NoModifier, 0, 30, false, 1},
        // Right drag pans; so does a left drag with Shift.
        {"pan", Qt::RightButton, {130, 100}, Qt::NoModifier, fSame, fSame, true, 1},
        {"shift pan", Qt::LeftButton, {100, 130}, Qt::ShiftModifier, fSame, fSame, true, 1},
        // Ctrl with a left drag zooms: 0.9^(dy * -0.1) per move.
        {"ctrl zoom",
         Qt::LeftButton,
         {100, 150},
         Qt::ControlModifier,
         fSame,
         fSame,
         false,
         std::pow(0.9f, -5.0f)},
    };
    for (const SCase& c : aCases)
    {
        Aim({0, 0, 5}, -60, 30, 120);
        const Kv::SCameraPose oBefore = oGoal();
        // Presses away from the box, which covers the centre.
        Drag(c.eButton, QPoint(100, 100) + QPoint(0, 70), c.ptTo + QPoint(0, 70), c.eModifiers);
        const Kv::SCameraPose oAfter = oGoal();
        EXPECT_NEAR(oAfter.rotationX, std::isnan(c.fRotationX) ? oBefore.rotationX : c.fRotationX, 1e-4)
            << c.szName;
        EXPECT_NEAR(oAfter.rotationZ, std::isnan(c.fRotationZ) ? oBefore.rotationZ : c.fRotationZ, 1e-4)
            << c.szName;
        EXPECT_EQ((oAfter.target - oBefore.target).rLengthSqr() > 1e-4f, c.bTargetMoves) << c.szName;
        EXPECT_NEAR(oAfter.distance, oBefore.distance * c.fDistanceFactor, 1e-3) << c.szName;
    }

    // The wheel: one notch forward is 0.9 of the distance, -240 is 0.9^-2.
    Aim({0, 0, 5}, -60, 30, 120);
    Wheel(120);
    EXPECT_NEAR(oGoal().distance, 120 * 0.9f, 1e-3);
    Wheel(-240);
    EXPECT_NEAR(oGoal().distance, 120 * 0.9f / 0.81f, 1e-3);
}

TEST_F(DisplayCamera, PanMovesThePictureWithThePointer)
{
    oDisplay(QStringLiteral(R"(drawGrid="false")"));
    Show({DT::poBox({-5, -5, 0}, {5, 5, 10})});
    Aim({0, 0, 5}, -50, 20, 90);
    const TY3Vector<float> vecTarget = oGoal().target;
    const QPointF ptBefore = ptCentroid(oFrame(QStringLiteral("display-pan-before")));
    Drag(Qt::RightButton, {100, 100}, {130, 90});
    // The old target now shows where the pointer went.
    const QPoint ptTarget = ptScreen(vecTarget);
    EXPECT_NEAR(ptTarget.x(), 130, 1);
    EXPECT_NEAR(ptTarget.y(), 90, 1);
    const QPointF ptAfter = ptCentroid(oFrame(QStringLiteral("display-pan-after")));
    EXPECT_NEAR(ptAfter.x() - ptBefore.x(), 30, 2);
    EXPECT_NEAR(ptAfter.y() - ptBefore.y(), -10, 2);
}

TEST_F(DisplayCamera, LockedRotationAndItsLog)
{
    Kv::CProjectDisplay& o = oDisplay();
    TestSupport::CLogCapture oLog;
    Aim({0, 0, 5}, -60, 30, 120);
    o.LockCameraRotation();
    Drag(Qt::LeftButton, {100, 100}, {160, 140});
    o.Orbit(40, 40);
    EXPECT_EQ(oGoal().rotationX, -60);
    EXPECT_EQ(oGoal().rotationZ, 30);
    // Setting the rotation still turns the camera.
    o.SetCameraRotation(-20, 10);
    EXPECT_EQ(oGoal().rotationX, -20);
    o.UnlockCameraRotation();
    o.Orbit(20, 0);
    EXPECT_EQ(oGoal().rotationZ, 20);
    std::vector<std::string> astr;
    for (const std::string& str : oLog.aTexts("Info"))
        if (str.find("Camera rotation") != std::string::npos)
            astr.push_back(str);
    EXPECT_EQ(astr, (std::vector<std::string>{"Camera rotation locked", "Camera rotation unlocked"}));
}

TEST_F(DisplayCamera, PerspectiveFollowsTheTilt)
{
    Kv::CProjectDisplay& o = oDisplay();
    Aim({0, 0, 5}, -10, 0, 120);
    // Within 5 degrees of straight down the view blends to orthographic, and back.
    o.Orbit(0, 14);
    EXPECT_EQ(oGoal().rotationX, -3);
    EXPECT_EQ(s_oCamera.m_fPerspectiveGoal, 0);
    EXPECT_LT(s_oCamera.m_fPerspectiveProgress, 1);
    o.Orbit(0, -14);
    oGoal();
    EXPECT_EQ(s_oCamera.m_fPerspectiveGoal, 1);
    // Orthographic by request blends; perspective comes at once.
    o.SetPerspective(false);
    EXPECT_FALSE(o.m_bPerspective);
    oGoal();
    EXPECT_EQ(s_oCamera.m_fPerspectiveGoal, 0);
    EXPECT_LT(s_oCamera.m_fPerspectiveProgress, 1);
    o.SetPerspective(true);
    oGoal();
    EXPECT_EQ(s_oCamera.m_fPerspectiveShown, 1);
}

TEST_F(DisplayCamera, ViewingPlanes)
{
    Kv::CProjectDisplay& o = oDisplay();
    struct SCase
    {
        TY3Vector<float> v;
        float fCurrentZ;
        float fRotationX, fRotationZ;
        bool bPerspective;
    };
    const SCase aCases[] = {
        {{0, 0, 1}, -135, 0, -180, false}, // rotationZ to its nearest quarter turn
        {{0, 0, 1}, 100, 0, 90, false},
        {{0, 0, -1}, 30, -180, 0, false},
        {{0, -1, 0}, 30, -90, 0, true},
        {{0, -1, 0}, -135, -90, -360, true},
        {{1, 0, 0}, 10, -90, 270, true},
        {{1, 0, 0}, -10, -90, -90, true},
        {{-1, 1, 1}, 10, -54.7356f, 135, true},
        // No direction: straight down; 45 rounds up to a quarter turn.
        {{0, 0, 0}, 45, 0, 90, false},
    };
    for (const SCase& c : aCases)
    {
        Aim({0, 0, 5}, -45, c.fCurrentZ, 100);
        o.SetViewingPlane(c.v);
        const Kv::SCameraPose oPose = oGoal();
        EXPECT_NEAR(oPose.rotationX, c.fRotationX, 1e-3) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_NEAR(oPose.rotationZ, c.fRotationZ, 1e-3) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_EQ(s_oCamera.m_fPerspectiveGoal, c.bPerspective ? 1 : 0);
        // The eye lies on the side the direction points to.
        if (c.v.rLengthSqr() > 0)
        {
            const float rx = oPose.rotationX * float(M_PI) / 180, rz = oPose.rotationZ * float(M_PI) / 180;
            const TY3Vector<float> e(std::sin(rx) * std::sin(rz), std::sin(rx) * std::cos(rz), std::cos(rx));
            EXPECT_NEAR(e.rDot(c.v) / std::sqrt(c.v.rLengthSqr()), 1, 1e-4);
        }
    }
}

TEST_F(DisplayCamera, RecenterFramesTheProject)
{
    Kv::CProjectDisplay& o = oDisplay();
    const float fFar = std::sqrt(2 * 3 * 100.0f * 100.0f);
    // Empty: half the print volume's height, at the far value.
    Aim({10, 10, 10}, -45, 0, 50);
    o.RecenterCamera();
    EXPECT_EQ(oGoal().target, TY3Vector<float>(0, 0, 50));
    EXPECT_NEAR(oGoal().distance, fFar, 1e-3);
    EXPECT_NEAR(s_oCamera.m_fFarOffset, fFar, 1e-3);
    // One 10^3 object on the plate.
    auto poCube = DT::poBox({-5, -5, 0}, {5, 5, 10});
    Show({poCube});
    o.RecenterCamera();
    EXPECT_EQ(oGoal().target, TY3Vector<float>(0, 0, 5));
    EXPECT_NEAR(oGoal().distance, std::sqrt(600.0f), 1e-4);
    // Animated: the shown pose has not jumped.
    EXPECT_LT(s_oCamera.m_fPoseProgress, 1);
    // A pending focus object is framed, even off-centre, and used up.
    auto poOff = DT::poBox({30, 30, 0}, {34, 36, 2});
    Show({poCube, poOff});
    o.m_pxPendingFocusInstance = poOff;
    o.RecenterCamera();
    EXPECT_EQ(oGoal().target, TY3Vector<float>(32, 33, 1));
    EXPECT_NEAR(oGoal().distance, std::sqrt(2 * (16 + 36 + 4.0f)), 1e-4);
    EXPECT_EQ(o.m_pxFocusInstance, poOff);
    EXPECT_FALSE(o.m_pxPendingFocusInstance);
    // A double click recentres on the object the previous press took.
    Aim({0, 0, 5}, -60, 30, 120);
    o.m_bAllowObjectSelection = true;
    const QPoint pt = ptScreen({0, 0, 10});
    QTest::mouseDClick(poWindow(), Qt::LeftButton, Qt::NoModifier, pt);
    EXPECT_EQ(o.m_pxFocusInstance, poCube);
    EXPECT_EQ(oGoal().target, TY3Vector<float>(0, 0, 5));
}

// A display told the project changed before its first layout has no rectangle yet: the
// camera gets the smallest viewport, not one sized from the unset edges.
TEST_F(DisplayCamera, FittingBeforeTheFirstLayoutGivesTheSmallestViewport)
{
    const auto po = std::dynamic_pointer_cast<Kv::CProjectDisplay>(YElement::CFactory::poCreateFromXml(
        QStringLiteral(R"(<ProjectDisplay name="Unlaid" width="100" height="100"/>)"), nullptr));
    ASSERT_TRUE(po);
    ASSERT_FALSE(bYRectValid(po->oRect()));
    Aim({0, 0, 0}, -45, 0, 50);
    po->FitProjection();
    const Kv::CCamera& o = CProject::oGlobal().oCamera();
    EXPECT_EQ(o.m_nWidth, 2u);
    EXPECT_EQ(o.m_nHeight, 2u);
}

TEST_F(DisplayCamera, PickHitsTheNearestBox)
{
    Kv::CProjectDisplay& o = oDisplay();
    // Two boxes on one line of sight; the upper one scaled 2 in x.
    auto poLow = DT::poBox({0, 0, 0}, {10, 10, 10}, {-5, -5, 0});
    auto poHigh = DT::poBox({0, 0, 0}, {10, 10, 10}, {-10, -5, 20}, {2, 1, 1});
    Show({poLow, poHigh});
    const TYAxisAlignedBox<float> aBoxes[] = {{{-5, -5, 0}, {5, 5, 10}}, {{-10, -5, 20}, {10, 5, 30}}};
    const std::shared_ptr<Kv::CGeometryInstance> apo[] = {poLow, poHigh};
    int nHits = 0, nPicked = 0;
    for (const auto& oPose :
         {std::array<float, 2>{-30, 20}, std::array<float, 2>{-70, 200}, std::array<float, 2>{-100, 80}})
    {
        Aim({0, 0, 15}, oPose[0], oPose[1], 110);
        const Kv::CCamera oCamera = CProject::oGlobal().oCamera();
        for (int y = 4; y < nSize; y += 8)
            for (int x = 4; x < nSize; x += 8)
            {
                const TYRay<float> r = oCamera.oScreenRay(float(x), float(y));
                int iExpected = -1;
                std::pair<float, int> oBest{0.0f, -1};
                for (int i = 0; i < 2; ++i)
                {
                    const auto e = oBoxEntry(r, aBoxes[i]);
                    if (e.second >= 0 && (iExpected < 0 || e.first < oBest.first))
                    {
                        iExpected = i;
                        oBest = e;
                    }
                }
                TY3Vector<float> vecHit, vecDisplayHit, vecNormal;
                float fDistance = 0;
                const auto poPicked = o.oPickObject({x, y}, &vecHit, &vecDisplayHit, &vecNormal, &fDistance);
                nPicked += poPicked != nullptr;
                // Rays that graze an edge may go either way.
                const TY3Vector<float> p = r.vecOrigin + r.vecDirection * oBest.first;
                bool bNearEdge = false;
                if (iExpected >= 0)
                    for (int k = 0; k < 3; ++k)
                        if (k != oBest.second)
                            bNearEdge |= std::min(std::fabs(p[k] - aBoxes[iExpected].vecMin[k]),
                                                  std::fabs(p[k] - aBoxes[iExpected].vecMax[k])) < 0.05f;
                if (bNearEdge)
                    continue;
                if (iExpected < 0)
                {
                    EXPECT_FALSE(poPicked) << x << "," << y;
                    EXPECT_EQ(fDistance, std::numeric_limits<float>::max());
                    continue;
                }
                ++nHits;
                ASSERT_EQ(poPicked, apo[iExpected]) << x << "," << y;
                EXPECT_NEAR(fDistance, oBest.first, 1e-3f * std::max(1.0f, oBest.first));
                for (int k = 0; k < 3; ++k)
                {
                    EXPECT_NEAR(vecHit[k], p[k], 1e-3) << x << "," << y;
                    EXPECT_NEAR(vecDisplayHit[k], p[k], 1e-3) << x << "," << y;
                }
                // The face's outward normal, not normalised for the scaled box.
                const TY3Vector<float> n = vecNormal * (1.0f / std::sqrt(vecNormal.rLengthSqr()));
                EXPECT_NEAR(std::fabs(n[oBest.second]), 1, 1e-5) << x << "," << y;
                EXPECT_LT(n.rDot(r.vecDirection), 0);
                if (iExpected == 1 && oBest.second == 0)
                {
                    EXPECT_NEAR(std::fabs(vecNormal.x), 0.5f, 1e-5);
                }
            }
    }
    EXPECT_GT(nHits, 60);
    // Picks report themselves to the app.
    EXPECT_EQ(astrAppCalls().count(QStringLiteral("OnObjectClicked()")), nPicked);
}

TEST_F(DisplayCamera, PoolSearchGivesTheSerialHit)
{
    // 300 000 random triangles in a 10-unit cube, the last 1000 copies of earlier ones (ties).
    std::mt19937 oRandom(7);
    std::uniform_real_distribution<float> oCoordinate(0, 10);
    auto poSolid = std::make_shared<Kv::CSolid>(0, 0);
    constexpr uint32_t n = 300000;
    for (uint32_t i = 0; i < n; ++i)
    {
        const TY3Vector<float> c(oCoordinate(oRandom), oCoordinate(oRandom), oCoordinate(oRandom));
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                poSolid->aVertices.push_back(c[j] + (oCoordinate(oRandom) - 5) * 0.2f);
        const uint32_t v = i >= n - 1000 ? 3 * ((i * 97u) % (n - 1000)) : 3 * i;
        poSolid->aTriangles.insert(poSolid->aTriangles.end(), {v, v + 1, v + 2});
    }
    Kv::CAssembly oAssembly;
    oAssembly.AddSolid(std::make_shared<Kv::CSolid>(0, 0)); // an empty solid first
    oAssembly.AddSolid(poSolid);
    YThreadPool oPool(8);
    int nHits = 0;
    for (int i = 0; i < 40; ++i)
    {
        const TY3Vector<float> o(oCoordinate(oRandom), oCoordinate(oRandom), -5);
        const TY3Vector<float> d(0.05f * (oCoordinate(oRandom) - 5), 0.05f * (oCoordinate(oRandom) - 5), 1);
        const Kv::SRayHit a = Kv::oNearestTriangleHit(oAssembly, o, d, nullptr);
        const Kv::SRayHit b = Kv::oNearestTriangleHit(oAssembly, o, d, &oPool);
        ASSERT_EQ(a.bHit(), b.bHit());
        EXPECT_EQ(a.fT, b.fT);
        EXPECT_EQ(a.nSolid, b.nSolid);
        EXPECT_EQ(a.nTriangle, b.nTriangle);
        nHits += a.bHit();
        // The nearest over every triangle, tested one by one here.
        float fBest = std::numeric_limits<float>::max();
        for (uint32_t t = 0; t < poSolid->nTriangleCount(); ++t)
        {
            float f = 0;
            if (Kv::bRayHitsTriangle(o, d, poSolid->vecVertex(poSolid->aTriangles[3 * t]),
                                     poSolid->vecVertex(poSolid->aTriangles[3 * t + 1]),
                                     poSolid->vecVertex(poSolid->aTriangles[3 * t + 2]), &f) &&
                f < fBest)
                fBest = f;
        }
        EXPECT_EQ(b.fT, fBest);
    }
    EXPECT_GT(nHits, 30);
}

TEST_F(DisplayCamera, ShownFieldMovesTheVisibleBox)
{
    Kv::CProjectDisplay& o = oDisplay();
    const auto fnField = [](const TYIntegerBox<int>& oContent)
    {
        auto po = ShapeFields::poField({{0, 0, 0}, {96, 96, 96}});
        ShapeFields::AddBox(*po, oContent, 65535);
        po->Simplify(nullptr, false);
        return po;
    };
    const auto poA = fnField({{8, 8, 8}, {40, 40, 40}});
    const auto poB = fnField({{24, 32, 48}, {80, 72, 88}});
    const TYIntegerBox<int> a = poA->oBoundingBox(), b = poB->oBoundingBox();
    ASSERT_FALSE(a.bIsEmpty());
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(a.vecMin[k] != b.vecMin[k] && a.vecMax[k] != b.vecMax[k]);
    o.ShowDensityField(poA);
    EXPECT_EQ(o.m_oFieldBox.vecMin, a.vecMin);
    EXPECT_EQ(o.m_oVisibleBox.vecMax, a.vecMax);
    // The user moved the top face in: it stays, the five others follow the new field.
    o.m_oVisibleBox.vecMax.z -= 3;
    o.ShowDensityField(poB);
    EXPECT_EQ(o.m_oFieldBox.vecMin, b.vecMin);
    EXPECT_EQ(o.m_oFieldBox.vecMax, b.vecMax);
    EXPECT_EQ(o.m_oVisibleBox.vecMin, b.vecMin);
    EXPECT_EQ(o.m_oVisibleBox.vecMax, TY3IntVector<int>(b.vecMax.x, b.vecMax.y, a.vecMax.z - 3));
    // None: both boxes empty and no volume texture left.
    o.ShowDensityField(nullptr);
    EXPECT_TRUE(o.m_oFieldBox.bIsEmpty());
    EXPECT_TRUE(o.m_oVisibleBox.bIsEmpty());
    EXPECT_EQ(o.m_nVolumeCount, 0u);
    EXPECT_TRUE(o.m_aVolumeTextures.empty());
}
