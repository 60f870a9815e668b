// The rotation gizmo's geometry without GL: which ring the pointer hits seen down an axis,
// drag angles and their unwrapping, eased moves cut by a new move, the drawing order of the
// rings and the attribute names.

#include "ProjectDisplay/RotationWidget.h"

#include "Element.h"
#include "Math/Easing.h"
#include "Viewport/Camera.h"

#include <QXmlStreamAttributes>

#include <gtest/gtest.h>

#include <cmath>

using Kv::CRotationWidget;

namespace
{

constexpr int nGizmoView = 201;

// Looking straight down the Z axis at the origin.
Kv::CCamera oTopCamera()
{
    Kv::CCamera o;
    o.SetViewport(nGizmoView, nGizmoView, 45, -200, 200);
    o.SetTarget({0, 0, 0}, true);
    o.SetRotation(0, 0, true);
    o.SetDistance(400, true);
    return o;
}

// The widget at the origin, 30 pixels in radius, faded in and measured for the camera. (The
// rings fade behind the horizon of the widget's sphere, which is wide for a widget as large
// as the view.)
void PlaceGizmo(CRotationWidget& o, const Kv::CCamera& oCamera)
{
    o.m_fRadius = 30;
    o.MoveTo({0, 0, 0}, 0, 0);
    o.bTick(1.0f);
    o.UpdateWorldSizes(oCamera);
}

} // namespace

TEST(RotationWidget, LookingDownZOnlyTheZRingIsHit)
{
    const Kv::CCamera oCamera = oTopCamera();
    CRotationWidget o;
    PlaceGizmo(o, oCamera);
    ASSERT_GT(o.m_fWorldRadius, 0);
    // The world radius is the distance of the centre from the ray 30 pixels beside it.
    const TY3Vector<float> c = oCamera.vecWorldToScreen({0, 0, 0});
    const TYRay<float> oRay = oCamera.oScreenRay(c.x + 30, c.y);
    const TY3Vector<float> d = oRay.vecDirection.vecNormalized(),
                           w = TY3Vector<float>(0, 0, 0) - oRay.vecOrigin;
    EXPECT_NEAR(o.m_fWorldRadius, (w - d * w.rDot(d)).rLength(), 1e-3f);
    EXPECT_NEAR(o.m_fWorldRingWidth, 3 * o.m_fWorldRadius / 30, 1e-4f);
    EXPECT_NEAR(o.m_fWorldPickMargin, 4.5f * o.m_fWorldRadius / 30, 1e-4f);

    // The band's middle on screen, at any angle; the pick reaches 6 pixels either side.
    const float fBand = o.m_fWorldRadius - o.m_fWorldRingWidth / 2;
    const auto vecPixel = [&](const Kv::CCamera& oCam, int iAxis, float fDegrees, float fScale)
    {
        const TY3Vector<float> p =
            oCam.vecWorldToScreen(CRotationWidget::vecRingPoint(iAxis, fDegrees, fBand));
        const TY3Vector<float> q = oCam.vecWorldToScreen({0, 0, 0});
        return std::pair<int, int>(int(std::lround(q.x + (p.x - q.x) * fScale)),
                                   int(std::lround(q.y + (p.y - q.y) * fScale)));
    };
    struct SCase
    {
        float fDegrees, fScale;
        int iAxis;
    };
    const float fBandPixels = std::fabs(oCamera.vecWorldToScreen({fBand, 0, 0}).x - c.x);
    for (const SCase& s : {SCase{90, 1, 2}, SCase{0, 1, 2}, SCase{215, 1, 2},
                           SCase{90, 1 + 5 / fBandPixels, 2}, SCase{90, 1 + 8 / fBandPixels, -1},
                           SCase{90, 1 - 8 / fBandPixels, -1}, SCase{90, 0, -1}, SCase{30, 0.6f, -1}})
    {
        const auto [x, y] = vecPixel(oCamera, 2, s.fDegrees, s.fScale);
        EXPECT_EQ(o.iHitTest(oCamera, x, y), s.iAxis) << s.fDegrees << " x " << s.fScale;
    }

    // Turned to look horizontally, the Y ring faces the camera and the Z ring is edge-on.
    Kv::CCamera oSide = oCamera;
    oSide.SetRotation(-90, 0, true);
    CRotationWidget oTurned;
    PlaceGizmo(oTurned, oSide);
    const auto [x, y] = vecPixel(oSide, 1, 90, 1);
    EXPECT_EQ(oTurned.iHitTest(oSide, x, y), 1);
    const auto [xz, yz] = vecPixel(oCamera, 2, 90, 1);
    // A ring that is not dragged fades out and cannot be picked any more.
    o.m_iDragAxis = 0;
    o.bTick(1.0f);
    EXPECT_EQ(o.iHitTest(oCamera, xz, yz), -1);
}

TEST(RotationWidget, DragAnglesAroundTheAxis)
{
    const Kv::CCamera oCamera = oTopCamera();
    CRotationWidget o;
    PlaceGizmo(o, oCamera);
    const TY3Vector<float> c = oCamera.vecWorldToScreen({0, 0, 0});
    const int cx = int(std::lround(c.x)), cy = int(std::lround(c.y));
    // The Z ring's angle is measured from +Y towards +X; the screen's right is +X here.
    const TY3Vector<float> r = oCamera.vecWorldToScreen({10, 0, 0});
    const float fRight = o.fAngleAt(oCamera, cx + 50, cy, 2);
    EXPECT_NEAR(std::fabs(fRight), 90.0f, 0.5f);
    EXPECT_EQ(fRight > 0, r.x > c.x);
    const float fOpposite = o.fAngleAt(oCamera, cx - 50, cy, 2);
    EXPECT_NEAR(std::fabs(fRight - fOpposite), 180.0f, 0.5f);

    // Unwrapped against the previous frame: 170 to -170 is a 20 degree slice, never a turn.
    struct SCase
    {
        float fAngle, fLast, fStart, fExpected;
    };
    for (const SCase& s : {SCase{-170, 170, 170, 190}, SCase{170, -170, -170, -190}, SCase{20, 10, 0, 20},
                           SCase{-5, 350, 0, 355}, SCase{-179, 179, -180, -179}, SCase{179, -179, 180, 179}})
        EXPECT_FLOAT_EQ(CRotationWidget::fUnwrap(s.fAngle, s.fLast, s.fStart), s.fExpected)
            << s.fAngle << " after " << s.fLast << " from " << s.fStart;
}

TEST(RotationWidget, MovesEaseAndANewMoveStartsWhereTheWidgetIs)
{
    CRotationWidget o;
    o.MoveTo({10, 0, 0}, 0, 0);
    EXPECT_EQ(o.vecCentre(), TY3Vector<float>(10, 0, 0));
    o.MoveTo({20, 0, 0}, 0.3f, 0);
    EXPECT_TRUE(o.bTick(0.1f));
    const float e = fnYEasing(31)(0.1f / 0.3f);
    EXPECT_NEAR(o.vecCentre().x, 10 + 10 * e, 1e-4f);
    // Cut short: the next move starts from the point shown, not from the linear blend.
    const TY3Vector<float> vecShown = o.vecCentre();
    o.MoveTo({0, 30, 0}, 0.3f, 0.05f);
    EXPECT_EQ(o.m_vecStart, vecShown);
    EXPECT_EQ(o.vecCentre(), vecShown);
    o.bTick(0.04f); // still waiting
    EXPECT_EQ(o.vecCentre(), vecShown);
    o.bTick(0.06f);
    o.bTick(0.3f);
    EXPECT_EQ(o.vecCentre(), TY3Vector<float>(0, 30, 0));
    EXPECT_EQ(o.m_fMoveDuration, 0.0f);
    // Frozen while a ring is dragged.
    o.MoveTo({5, 5, 5}, 0.3f, 0);
    o.m_iDragAxis = 1;
    o.bTick(1.0f);
    EXPECT_EQ(o.vecCentre(), TY3Vector<float>(0, 30, 0));
    // Shown, it jumps to its target.
    o.m_iDragAxis = -1;
    o.SetVisible(true);
    EXPECT_EQ(o.vecCentre(), TY3Vector<float>(5, 5, 5));
}

TEST(RotationWidget, RingsDrawnTheMostHighlightedLast)
{
    struct SCase
    {
        std::array<float, 3> afLevels;
        std::array<int, 3> aiOrder;
    };
    const SCase aCases[] = {
        {{1, 0, 0.5f}, {1, 2, 0}}, {{0, 0.5f, 1}, {0, 1, 2}}, {{0.5f, 0, 1}, {1, 0, 2}},
        {{0.5f, 1, 0}, {2, 0, 1}}, {{1, 0.5f, 0}, {2, 1, 0}}, {{0, 0, 0}, {0, 2, 1}},
    };
    for (const SCase& c : aCases)
    {
        const std::array<int, 3> a = CRotationWidget::aiRingOrder(c.afLevels);
        EXPECT_EQ(a, c.aiOrder) << c.afLevels[0] << " " << c.afLevels[1] << " " << c.afLevels[2];
        // The last one is a most highlighted ring.
        EXPECT_EQ(c.afLevels[size_t(a[2])], *std::max_element(c.afLevels.begin(), c.afLevels.end()));
    }
}

TEST(RotationWidget, AttributesInAnyCase)
{
    CRotationWidget o;
    YElement oElement(nullptr, QXmlStreamAttributes());
    QXmlStreamAttributes a;
    a.append(QStringLiteral("WIDGETRADIUS"), QStringLiteral("80"));
    a.append(QStringLiteral("widgetringwidth"), QStringLiteral("five"));
    a.append(QStringLiteral("widgetInteractionWidth"), QStringLiteral("20"));
    a.append(QStringLiteral("widgetBackgroundColor"), QStringLiteral("#ff0000"));
    a.append(QStringLiteral("widgetPieSlice"), QStringLiteral("not a colour"));
    a.append(QStringLiteral("drawGrid"), QStringLiteral("false"));
    o.ParseAttributes(oElement, a);
    EXPECT_EQ(o.m_fRadius, 80.0f);
    EXPECT_EQ(o.m_fRingWidth, 0.0f);
    EXPECT_EQ(o.m_fHoverExpand, 2.0f);
    EXPECT_EQ(o.m_fInteractionWidth, 20.0f);
    EXPECT_EQ(o.m_clrBackground, TYColor<float>(1, 0, 0, 1));
    EXPECT_EQ(o.m_clrPieSlice, TYColor<float>(0, 0, 0, 1));
    EXPECT_FALSE(o.m_poRingColors);
}
