// Selecting and moving objects with the pointer in a real window: clicks with and without
// Ctrl and Shift, a click on empty space, a drag of the selection over the plate and its one
// report per object, the gizmo's 15-degree steps with Shift, and the Euler angles the gizmo
// reads back, poles included.

#include "DisplayInteractionHarness.h"

#include "ProjectDisplay/DisplayRotation.h"
#include "ProjectDisplay/ImageWidget.h"

#include <random>

namespace
{

namespace DT = DisplayInteractionTest;
using Kv::CProject;

class DisplayPointer : public DT::CDisplayTest
{
protected:
    // Three 10-unit cubes in a row along x, selectable, and the camera looking at them.
    std::vector<std::shared_ptr<Kv::CAssemblyInstance>> aThreeCubes()
    {
        std::vector<std::shared_ptr<Kv::CAssemblyInstance>> a;
        for (int i = 0; i < 3; ++i)
        {
            a.push_back(DT::poBox({-5, -5, 0}, {5, 5, 10}, {-25.0f + 25 * i, 0, 0}));
            a.back()->nOriginalIndex = i;
        }
        Show({a[0], a[1], a[2]});
        Aim({0, 0, 5}, -50, 0, 110);
        return a;
    }
    static QPoint ptTopOf(Kv::CGeometryInstance& o)
    {
        return ptScreen(o.oPostFinalBBox().vecCenter() + TY3Vector<float>(0, 0, 5));
    }
    static std::vector<bool> abSelected(const std::vector<std::shared_ptr<Kv::CAssemblyInstance>>& a)
    {
        std::vector<bool> ab;
        for (const auto& po : a)
            ab.push_back(po->bSelected());
        return ab;
    }
};

TY44Matrix<double> matEuler(const TY3Vector<double>& e)
{
    TY44Matrix<double> m;
    m.Rotate(e.z, {0, 0, 1});
    m.Rotate(e.y, {0, 1, 0});
    m.Rotate(e.x, {1, 0, 0});
    return m;
}

} // namespace

TEST_F(DisplayPointer, ClicksSelect)
{
    oDisplay(QStringLiteral(R"(allowObjectSelection="true")"));
    const auto a = aThreeCubes();
    struct SStep
    {
        const char* szName;
        int iCube; // -1: empty space
        Qt::KeyboardModifiers eModifiers;
        std::vector<bool> abAfter;
        QStringList astrCalls;
    };
    const SStep aSteps[] = {
        {"click",
         0,
         Qt::NoModifier,
         {true, false, false},
         {"OnObjectSelected(0, 1)", "OnSelectionChanged(1)"}},
        {"ctrl adds",
         1,
         Qt::ControlModifier,
         {true, true, false},
         {"OnObjectSelected(1, 1)", "OnSelectionChanged(2)"}},
        {"ctrl toggles off",
         0,
         Qt::ControlModifier,
         {false, true, false},
         {"OnObjectSelected(0, 0)", "OnSelectionChanged(1)"}},
        {"shift on an unselected one", 2, Qt::ShiftModifier, {false, true, false}, {}},
        {"click another",
         2,
         Qt::NoModifier,
         {false, false, true},
         {"OnObjectSelected(1, 0)", "OnObjectSelected(2, 1)", "OnSelectionChanged(1)"}},
        // Releasing on the selected one selects it alone again: nothing changes.
        {"click it again", 2, Qt::NoModifier, {false, false, true}, {}},
        {"empty space",
         -1,
         Qt::NoModifier,
         {false, false, false},
         {"OnObjectSelected(2, 0)", "OnSelectionChanged(0)"}},
    };
    for (const SStep& s : aSteps)
    {
        ClearAppCalls();
        const QPoint pt = s.iCube >= 0 ? ptTopOf(*a[size_t(s.iCube)]) : QPoint(10, 10);
        QTest::mouseClick(poWindow(), Qt::LeftButton, s.eModifiers, pt);
        EXPECT_EQ(abSelected(a), s.abAfter) << s.szName;
        QStringList astr = astrAppCalls();
        astr.removeAll(QStringLiteral("OnObjectClicked()"));
        EXPECT_EQ(astr, s.astrCalls) << s.szName;
    }
    // A press on empty space with a move before the release deselects nothing.
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, ptTopOf(*a[0]));
    const float fRotationZ = CProject::oGlobal().oCamera().m_oGoal.rotationZ;
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, {10, 10});
    QTest::mouseMove(poWindow(), {14, 10});
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, {14, 10});
    EXPECT_EQ(abSelected(a), (std::vector<bool>{true, false, false}));
    EXPECT_NE(CProject::oGlobal().oCamera().m_oGoal.rotationZ, fRotationZ);
    // Without object selection a press picks nothing and orbits.
    m_pxDisplay->m_bAllowObjectSelection = false;
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, ptTopOf(*a[1]));
    EXPECT_EQ(abSelected(a), (std::vector<bool>{false, false, false}));
}

TEST_F(DisplayPointer, DragMovesTheSelectionOnThePlate)
{
    Kv::CProjectDisplay& o =
        oDisplay(QStringLiteral(R"(allowObjectSelection="true" allowDragObjects="true")"));
    const auto a = aThreeCubes();
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::NoModifier, ptTopOf(*a[0]));
    QTest::mouseClick(poWindow(), Qt::LeftButton, Qt::ControlModifier, ptTopOf(*a[1]));
    ASSERT_EQ(abSelected(a), (std::vector<bool>{true, true, false}));
    ClearAppCalls();
    const QPoint ptFrom = ptTopOf(*a[1]), ptTo = ptFrom + QPoint(50, 0);
    // The move on the plane through the centre of everything shown, kept level.
    TYAxisAlignedBox<float> B;
    for (const auto& po : a)
        B.Include(po->oBiasedBBox());
    const Kv::CCamera oCamera = CProject::oGlobal().oCamera();
    const TY3Vector<float> vecExpected =
        oCamera.vecDragOnPlane(B.vecCenter(), {ptFrom.x(), ptFrom.y()}, {ptTo.x(), ptTo.y()}, true);
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::NoModifier, ptFrom);
    QTest::mouseMove(poWindow(), ptFrom + QPoint(20, 0));
    QTest::mouseMove(poWindow(), ptTo);
    // During the drag only the displayed placement moves.
    EXPECT_EQ(a[1]->vecPostOffset(), TY3Vector<float>(0, 0, 0));
    EXPECT_NEAR(a[1]->oDisplayTransform().vecPostOffset.x, vecExpected.x, 1e-4);
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::NoModifier, ptTo);
    EXPECT_EQ(vecExpected.z, 0);
    // Looking along +y from -y, a drag to the right moves along +x.
    EXPECT_GT(vecExpected.x, 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a[size_t(i)]->vecPostOffset(), i < 2 ? vecExpected : TY3Vector<float>(0, 0, 0)) << i;
    // The picture agrees: the grabbed top follows the pointer within a pixel or two.
    EXPECT_NEAR(ptTopOf(*a[1]).x(), ptTo.x(), 3);
    const auto s = [](float f) { return Kv::DisplayCallbacks::strNumber(f); };
    QStringList astrLayout;
    for (int i = 0; i < 2; ++i)
        astrLayout << QStringLiteral("OnLayoutChanged(%1, %2, %3, %4, %5, 1)")
                          .arg(i)
                          .arg(s(vecExpected.x), s(vecExpected.y), s(0), s(0));
    QStringList astr = astrAppCalls();
    astr.removeAll(QStringLiteral("OnObjectClicked()"));
    ASSERT_GE(astr.size(), 3);
    EXPECT_EQ(astr.mid(0, 3), astrLayout + QStringList{QStringLiteral("OnObjectsChanged()")});
    // The summary followed the move.
    EXPECT_NEAR(o.m_oSelectionBox.vecCenter().x, -12.5f + vecExpected.x, 1e-3);

    // Shift drags up and down only.
    const TY3Vector<float> vecBefore = a[0]->vecPostOffset();
    const QPoint pt = ptTopOf(*a[0]);
    QTest::mousePress(poWindow(), Qt::LeftButton, Qt::ShiftModifier, pt);
    QTest::mouseEvent(QTest::MouseMove, poWindow(), Qt::NoButton, Qt::ShiftModifier, pt + QPoint(0, -30));
    QTest::mouseRelease(poWindow(), Qt::LeftButton, Qt::ShiftModifier, pt + QPoint(0, -30));
    const TY3Vector<float> d = a[0]->vecPostOffset() - vecBefore;
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_GT(d.z, 3);
}

// The image plane takes a press by where the press is, not by what the last frame showed
// under the pointer: on a busy machine the frame after a move may not be painted before the
// button goes down. The events go to the display itself, with no frame between them, after a
// frame painted with the pointer elsewhere. The drag's outcome is the one the window
// system's own pointer gave for it.
TEST_F(DisplayPointer, ImagePlaneTakesThePressWhereItIs)
{
    Kv::CProjectDisplay& o =
        oDisplay(QStringLiteral(R"(allowObjectSelection="true" allowDragObjects="true")"));
    const auto a = aThreeCubes();
    Kv::CImageWidget& w = *o.m_pxImageWidget;
    const QPoint ptEmpty(20, 180), ptCorner(nSize - 1, nSize - 1);
    struct SCase
    {
        const char* szName;
        // The press on the plane (the frame painted with the pointer in a corner) or on empty
        // space (the frame with it on the plane, whose zone it highlights); one move or none
        // (a click); after: the plane's origin, the middle cube still selected.
        bool bOnPlane;
        int iPaintedZone;
        bool bMoves;
        TY3Vector<float> vecOrigin;
        bool bSelected;
    };
    const SCase aCases[] = {
        {"press on the plane, frame of elsewhere", true, -1, true, {8.626f, -4.607f, 10}, true},
        {"click off the plane, frame on it", false, 9, false, {0, 0, 10}, false},
    };
    for (const SCase& c : aCases)
    {
        for (const auto& po : a)
            po->SetPostOffset({0, 0, 0}, 0);
        o.SetSelectionOfAll(false);
        o.SelectObject(a[1], true, true);
        w.SetActive(true);
        w.SetWidgetOrigin({0, 0, 10});
        w.SetWidgetOrientation({0, 0, 1}, {0, 1, 0});
        Aim({0, 0, 5}, -20, 0, 110);
        const QPoint ptPlane = ptScreen(w.m_vecOrigin);
        QTest::mouseMove(poWindow(), c.bOnPlane ? ptCorner : ptPlane);
        m_pxRoot->grabFramebuffer();
        ASSERT_EQ(w.m_nHoverZone, c.iPaintedZone) << c.szName;
        ClearAppCalls();
        const QPoint ptPress = c.bOnPlane ? ptPlane : ptEmpty;
        const QPoint ptRelease = ptPress + (c.bMoves ? QPoint(20, 10) : QPoint());
        const auto fnSend = [&](EYPointerEvent e, QPoint pt) { o.bOnPointer({e, {pt.x(), pt.y()}}); };
        fnSend(ePointerMove, ptPress);
        fnSend(ePointerLeftPress, ptPress);
        if (c.bMoves)
            fnSend(ePointerMove, ptRelease);
        fnSend(ePointerLeftRelease, ptRelease);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(w.m_vecOrigin[k], c.vecOrigin[k], 2e-3f) << c.szName << " " << k;
        EXPECT_EQ(abSelected(a), (std::vector<bool>{false, c.bSelected, false})) << c.szName;
        for (const auto& po : a)
            EXPECT_EQ(po->vecPostOffset(), TY3Vector<float>(0, 0, 0)) << c.szName;
        EXPECT_EQ(astrAppCalls().contains(QStringLiteral("OnImageWidgetChanged()")), c.bMoves) << c.szName;
    }
}

TEST_F(DisplayPointer, GizmoTurnsInStepsWithShift)
{
    Kv::CProjectDisplay& o = oDisplay(QStringLiteral(R"(allowObjectSelection="true")"));
    auto poCube = DT::poBox({-5, -5, 0}, {5, 5, 10});
    poCube->nOriginalIndex = 0;
    Show({poCube});
    // Looking from -y: the near half of the Z ring (towards -y) can be taken.
    Aim({0, 0, 5}, -50, 0, 150);
    o.SelectObject(poCube, true, true);
    o.m_oRotationGizmo.SetVisible(true);
    // The rings fade in with the ticks.
    for (int i = 0; i < 20; ++i)
        o.m_oRotationGizmo.bTick(0.1f);
    const Kv::CCamera oCamera = CProject::oGlobal().oCamera();
    o.m_oRotationGizmo.UpdateWorldSizes(oCamera);
    const TY3Vector<float> c = o.m_oRotationGizmo.vecCentre();
    const float r = o.m_oRotationGizmo.m_fWorldRadius - o.m_oRotationGizmo.m_fWorldRingWidth / 2;
    // A point of the Z ring at an angle (measured from +y towards +x, as the gizmo does).
    const auto ptRing = [&](float fDegrees)
    {
        const float f = fDegrees * float(M_PI) / 180;
        return ptScreen(c + TY3Vector<float>(std::sin(f), std::cos(f), 0) * r);
    };
    struct SCase
    {
        float fTurn;
        Qt::KeyboardModifiers eModifiers;
        float fApplied;
    };
    const SCase aCases[] = {
        {37, Qt::NoModifier, 37}, {37, Qt::ShiftModifier, 30}, {-37, Qt::ShiftModifier, -30}};
    for (const SCase& k : aCases)
    {
        poCube->SetRotation({0, 0, 0}, 0);
        poCube->SetPostOffset({0, 0, 0}, 0);
        o.UpdateSelectionSummary();
        ClearAppCalls();
        // From 160 degrees: the turn of +37 passes the ring angle's seam at 180.
        const QPoint a = ptRing(160), b = ptRing(160 + k.fTurn);
        ASSERT_EQ(o.m_oRotationGizmo.iHitTest(CProject::oGlobal().oCamera(), a.x(), a.y()), 2)
            << a.x() << "," << a.y() << " r " << r << " c " << c.x << "," << c.y << "," << c.z << " n "
            << o.m_nSelectedCount << " w " << o.m_oRotationGizmo.m_afWeight[2];
        QTest::mousePress(poWindow(), Qt::LeftButton, k.eModifiers, a);
        ASSERT_EQ(o.oGizmoTool().iDragAxis(), 2);
        QTest::mouseEvent(QTest::MouseMove, poWindow(), Qt::NoButton, k.eModifiers, b);
        QTest::mouseRelease(poWindow(), Qt::LeftButton, k.eModifiers, b);
        EXPECT_EQ(o.oGizmoTool().iDragAxis(), -1);
        // The ring angle grows clockwise seen from above: the object turns by minus it about z.
        const float fTolerance = k.eModifiers == Qt::NoModifier ? 1.0f : 1e-3f;
        const float fZ = poCube->vecRotation().z;
        EXPECT_NEAR(std::remainder(fZ + k.fApplied, 360.0f), 0, fTolerance) << k.fTurn;
        EXPECT_NEAR(poCube->vecRotation().x, 0, 1e-3);
        // The centre stays: the cube turns about its own middle.
        EXPECT_NEAR(poCube->oPostFinalBBox().vecCenter().x, 0, 1e-3);
        EXPECT_NEAR(poCube->oPostFinalBBox().vecCenter().y, 0, 1e-3);
        const QStringList astr = astrAppCalls();
        ASSERT_EQ(astr.size(), 4) << astr.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(astr[0].startsWith(QStringLiteral("OnRotationChanged(0, ")));
        EXPECT_TRUE(astr[1].startsWith(QStringLiteral("OnLayoutChanged(0, ")));
        EXPECT_TRUE(astr[1].endsWith(QStringLiteral(", 0)")));
        EXPECT_EQ(astr[2], QStringLiteral("OnObjectsChanged()"));
        EXPECT_EQ(astr[3], QStringLiteral("OnSelectionChanged(1)"));
    }
}

TEST(DisplayRotation, EulerAnglesRoundTrip)
{
    std::vector<TY3Vector<double>> a = {{0, 0, 0},     {30, 0, 0},    {0, 30, 0},  {0, 0, 30},
                                        {10, 20, 30},  {-170, 80, 5}, {40, 90, 0}, {40, 90, 25},
                                        {-60, -90, 0}, {15, -90, 70}, {0, 90, 0},  {179, -45, -179}};
    std::mt19937 oRandom(3);
    std::uniform_real_distribution<double> oAngle(-180, 180);
    for (int i = 0; i < 50; ++i)
        a.push_back({oAngle(oRandom), oAngle(oRandom) / 2, oAngle(oRandom)});
    for (const TY3Vector<double>& e : a)
    {
        const TY44Matrix<double> m = matEuler(e);
        const TY3Vector<double> f = Kv::vecEulerDegrees(m);
        const TY44Matrix<double> n = matEuler(f);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(m.m[k], n.m[k], 1e-9) << e.x << "," << e.y << "," << e.z;
        // Away from the poles the angles come back as given.
        if (std::fabs(std::fabs(e.y) - 90) > 1e-6)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(f[k], e[k], 1e-7);
        else
            EXPECT_EQ(f.z, 0);
    }
}
