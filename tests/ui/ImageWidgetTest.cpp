// The image plane without GL: its derived sizes, the drags of its handles, ring and area,
// the allowed transforms, facing, hover zones, attributes and turning the camera to it.

#include "ProjectDisplay/ImageWidget.h"

#include "Project/Project.h"
#include "Viewport/Camera.h"

#include "support/LogCapture.h"

#include <QXmlStreamAttributes>

#include <gtest/gtest.h>

#include <cmath>

using Kv::CImageWidget;

namespace
{

// Drives CImageWidget without a window: a camera looking down at the plane turns world points into
// pixels, and those pixels are fed to the drag, rotate and hover methods as a pointer would supply
// them. Results are read from the widget's public fields. The order of calls matters: orientation
// is normalised and a camera set before pointer methods are used, and derived sizes are updated
// before hover zones are tested. The last test works on the global project's camera and puts it
// back.
constexpr float fPlanePi = 3.1415927f;

// Looking straight down the Z axis at the origin from 200 units.
Kv::CCamera oPlaneCamera(float fRotationX = 0)
{
    // The tilt is the only thing callers vary; at 0 the plane is seen head on, with world +X to
    // the right and +Y up on screen.
    Kv::CCamera o;
    o.SetViewport(301, 301, 45, -150, 150);
    o.SetTarget({0, 0, 0}, true);
    o.SetRotation(fRotationX, 0, true);
    o.SetDistance(200, true);
    return o;
}

// Pointer positions are whole pixels, so a world point loses up to half a pixel here. Checks that
// go through pixels therefore use wide tolerances, while drags given as world vectors are compared
// closely.
std::pair<int, int> aiPixel(const Kv::CCamera& oCamera, const TY3Vector<float>& p)
{
    const TY3Vector<float> s = oCamera.vecWorldToScreen(p);
    return {int(std::lround(s.x)), int(std::lround(s.y))};
}

} // namespace

TEST(ImageWidget, DerivedSizesOfTheDefaults)
{
    CImageWidget o;
    EXPECT_EQ(o.m_fWidth, 60.0f);
    EXPECT_EQ(o.m_fHeight, 30.0f);
    // The border is 2.449 + 1.5 = 3.949, and the ring is as thick as the border: 9 + 3.949 =
    // 12.949.
    const CImageWidget::SDerived d = o.oDerived();
    EXPECT_NEAR(d.fBorder, std::sqrt(6.0) + 1.5, 1e-5);
    EXPECT_NEAR(d.fBorder, 3.949f, 1e-3f);
    EXPECT_FLOAT_EQ(d.fRingInner, 9.0f);
    EXPECT_NEAR(d.fRingOuter, 12.949f, 1e-3f);
    EXPECT_FLOAT_EQ(d.fFalloff, 15.0f);
    EXPECT_EQ(CImageWidget::clrDefaultWidgetColor(), TYColor<float>(64 / 255.0f, 105 / 255.0f, 1, 1));
    EXPECT_EQ(o.m_clrWidget, CImageWidget::clrDefaultWidgetColor());
}

TEST(ImageWidget, HandleDrags)
{
    const Kv::CCamera oCamera = oPlaneCamera();
    CImageWidget o;
    o.NormalizeOrientation();
    o.SetCamera(&oCamera, nullptr);
    // The left edge starts at 0 - 30 = -30 and is the fixed side in both drags of the right edge:
    // widths 70 and 80 with centres 5 and 10 both give -30.
    const float fLeft = o.m_vecOrigin.rDot(o.m_vecRight) - o.m_fWidth / 2;
    // The right edge dragged by 10 along R: the width grows by 10, the centre moves by 5.
    o.DragWidthEdge(o.m_vecRight * 10, 1);
    EXPECT_FLOAT_EQ(o.m_fWidth, 70);
    EXPECT_FLOAT_EQ(o.m_vecOrigin.rDot(o.m_vecRight), 5);
    // Through the pointer: the right edge follows it and the left edge stays.
    const auto [ax, ay] = aiPixel(oCamera, o.m_vecOrigin + o.m_vecRight * 35);
    const auto [cx, cy] = aiPixel(oCamera, o.m_vecOrigin + o.m_vecRight * 45);
    // Arguments are the former pixel, the current pixel and the zone, 3 being the right edge.
    // After the first drag that edge lies 70 / 2 = 35 from the centre, so the pointer starts
    // exactly on it.
    o.DragZone(ax, ay, cx, cy, 3);
    EXPECT_NEAR(o.m_fWidth, 80, 0.5f);
    // Much tighter than the width's tolerance: pixel rounding changes how far the edge moves, but
    // the centre shifts by half of that same amount, so the opposite edge holds.
    EXPECT_NEAR(o.m_vecOrigin.rDot(o.m_vecRight) - o.m_fWidth / 2, fLeft, 1e-3f);
    EXPECT_FLOAT_EQ(o.m_vecOrigin.rDot(o.m_vecUp), 0);

    // Corners keep the aspect; below the minimum height only the width changes.
    CImageWidget c;
    c.NormalizeOrientation();
    // Corner 2 is the top right. Width 60 + 20 = 80 scales the height to 30 * 80 / 60 = 40, and
    // the centre rises by 5, so the bottom stays at 5 - 20 = -15.
    c.DragCorner(c.m_vecRight * 20, 2);
    EXPECT_FLOAT_EQ(c.m_fWidth, 80);
    EXPECT_FLOAT_EQ(c.m_fHeight, 40);
    EXPECT_FLOAT_EQ(c.m_vecOrigin.rDot(c.m_vecUp), 5); // the bottom edge stays
    c.SetMinHeight(35);
    // Back to a width of 60 the height would be 30, below the minimum of 35, so it keeps its 40
    // and the aspect is given up.
    c.DragCorner(c.m_vecRight * -20, 2);
    EXPECT_FLOAT_EQ(c.m_fWidth, 60);
    EXPECT_FLOAT_EQ(c.m_fHeight, 40);
    // Growing is always taken; a height edge below the minimum is not.
    c.DragHeightEdge(c.m_vecUp * -10, 1);
    EXPECT_FLOAT_EQ(c.m_fHeight, 40);
    // The sign picks the edge: with -1 the bottom edge is pulled down by 4, which adds to the
    // height. The drag before moved the top edge down to a height of 30 and was refused outright,
    // not limited to 35.
    c.DragHeightEdge(c.m_vecUp * -4, -1);
    EXPECT_FLOAT_EQ(c.m_fHeight, 44);
    // The image area moves with the pointer.
    const TY3Vector<float> vecBefore = o.m_vecOrigin;
    const auto [px, py] = aiPixel(oCamera, {0, 0, 0});
    const auto [qx, qy] = aiPixel(oCamera, {0, 10, 0});
    // Zone 9 is the image area. Only the difference between the two pixels counts, so the pointer
    // need not start at the widget's centre.
    o.DragZone(px, py, qx, qy, 9);
    EXPECT_NEAR((o.m_vecOrigin - vecBefore).y, 10, 0.3f);
    EXPECT_NEAR(o.m_vecOrigin.z, 0, 1e-4f);
}

TEST(ImageWidget, RingTurnsTheUpVectorAboutTheNormal)
{
    const Kv::CCamera oCamera = oPlaneCamera();
    CImageWidget o;
    o.NormalizeOrientation();
    o.SetCamera(&oCamera, nullptr);
    const auto [ox, oy] = aiPixel(oCamera, o.m_vecOrigin);
    // From right of the centre to above it on screen: a turn of -90 degrees.
    o.RotateByPointer(ox + 50, oy, ox, oy - 50);
    // The angle is kept in the range from 0 to a full turn: -90 degrees is stored as 270, or 1.5
    // pi.
    EXPECT_NEAR(o.m_fRotationAngle, 1.5f * fPlanePi, 1e-5f);
    EXPECT_NEAR((o.m_vecUp - TY3Vector<float>(-1, 0, 0)).rLength(), 0, 1e-5f);
    // Right has to follow the turned up vector. With the normal along +Z, (-1, 0, 0) x (0, 0, 1)
    // gives (0, 1, 0).
    EXPECT_NEAR((o.m_vecRight - o.m_vecUp.vecCross(o.m_vecNormal)).rLength(), 0, 1e-5f);
    EXPECT_NEAR(o.m_vecRight.rLength(), 1, 1e-5f);
}

TEST(ImageWidget, AllowedTransformsAndAttributes)
{
    struct SCase
    {
        const char* szText;
        bool bRotation, bTranslation, bScaling;
    };
    CImageWidget o;
    // One widget takes the texts in turn, so each call must replace the three flags, not add to
    // them. "all" matches in any case, but the single names are case-sensitive: "Rotation" allows
    // nothing.
    for (const SCase& c :
         {SCase{"all", true, true, true}, SCase{"ALL", true, true, true},
          SCase{"Rotation", false, false, false}, SCase{"rotation,scaling", true, false, true},
          SCase{"translation", false, true, false}, SCase{"", false, false, false}})
    {
        o.SetAllowedTransforms(QString::fromLatin1(c.szText));
        EXPECT_EQ(o.m_bAllowRotation, c.bRotation) << c.szText;
        EXPECT_EQ(o.m_bAllowTranslation, c.bTranslation) << c.szText;
        EXPECT_EQ(o.m_bAllowScaling, c.bScaling) << c.szText;
    }

    // Has to exist before ReadAttributes runs, or the errors compared at the end would not be
    // captured.
    TestSupport::CLogCapture oLog;
    CImageWidget a;
    QXmlStreamAttributes x;
    x.append(QStringLiteral("imageWidgetMirrorHorizontally"), QStringLiteral("no"));
    x.append(QStringLiteral("imageWidgetMirrorVertically"), QStringLiteral("FALSE"));
    x.append(QStringLiteral("imageWidgetClickToPlace"), QStringLiteral("yes"));
    x.append(QStringLiteral("imageWidgetWidth"), QStringLiteral("80"));
    x.append(QStringLiteral("imageWidgetHeight"), QStringLiteral("tall"));
    x.append(QStringLiteral("imageWidgetNormal"), QStringLiteral("1,0,0"));
    x.append(QStringLiteral("imageWidgetOrigin"), QStringLiteral("not a vector"));
    x.append(QStringLiteral("imagewidgetvisangle"), QStringLiteral("45"));
    x.append(QStringLiteral("imageWidgetTransforms"), QStringLiteral("translation"));
    x.append(QStringLiteral("imageWidgetColor"), QStringLiteral("#00ff00"));
    a.ReadAttributes(x);
    EXPECT_TRUE(a.m_bMirrorHorizontally); // only "false" turns it off
    EXPECT_FALSE(a.m_bMirrorVertically);
    // "yes" does not switch it on.
    EXPECT_FALSE(a.m_bClickToPlace);
    EXPECT_EQ(a.m_fWidth, 80.0f);
    EXPECT_EQ(a.m_fDefaultWidth, 80.0f);
    EXPECT_EQ(a.m_fHeight, 0.0f); // what the parser gave
    EXPECT_EQ(a.m_vecOrigin, TY3Vector<float>(0, 0, 0));
    EXPECT_EQ(a.m_fVisAngle, 30.0f); // names compare exactly
    EXPECT_FALSE(a.m_bAllowRotation);
    EXPECT_TRUE(a.m_bAllowTranslation);
    EXPECT_EQ(a.m_clrWidget, TYColor<float>(0, 1, 0, 1));
    // Normalised: up is the part of +Z across the normal.
    EXPECT_EQ(a.m_vecNormal, TY3Vector<float>(1, 0, 0));
    EXPECT_EQ(a.m_vecUp, TY3Vector<float>(0, 0, 1));
    EXPECT_EQ(a.m_vecRight, TY3Vector<float>(0, 1, 0));
    // Only the unreadable number and vector are reported; odd words for flags and the misspelt
    // attribute name pass without an error.
    EXPECT_EQ(oLog.aTexts("Error"), (std::vector<std::string>{"Error reading imageWidgetHeight",
                                                              "Error reading imageWidgetOrigin"}));
}

TEST(ImageWidget, FacingAndHoverZones)
{
    CImageWidget o;
    o.NormalizeOrientation();
    // The tilts lie one degree either side of the default m_fVisAngle of 30.
    for (const auto& [fTilt, bFacing] :
         {std::pair{-29.0f, true}, std::pair{-31.0f, false}, std::pair{0.0f, true}})
    {
        const Kv::CCamera oCamera = oPlaneCamera(fTilt);
        o.SetCamera(&oCamera, nullptr);
        o.UpdateFacing();
        EXPECT_EQ(o.bFacing(), bFacing) << fTilt;
    }
    const Kv::CCamera oCamera = oPlaneCamera();
    // SetCamera takes an address and the loop's cameras ended with their iterations, so one that
    // lives to the end of the test is set.
    o.SetCamera(&oCamera, nullptr);
    o.UpdateDerivedSizes();
    const float b = o.m_fBorderWidth;
    const TY3Vector<float> R = o.m_vecRight, U = o.m_vecUp;
    struct SCase
    {
        TY3Vector<float> p;
        const char* szTransforms;
        int iZone;
    };
    // 10.5 lies on the ring, between 9 and 12.949. Without rotation the ring is not offered and
    // the same point counts as image area, 9. Points at half the border width outside the 60 by 30
    // image hit edges and corners, which need scaling; otherwise the result is -1.
    const SCase aCases[] = {
        {{0, 0, 0}, "all", 9},
        {R * 10.5f, "all", 8},
        {R * 10.5f, "translation", 9},
        {R * (30 + b / 2) + U * (15 + b / 2), "all", 2},
        {R * -(30 + b / 2) + U * -(15 + b / 2), "all", 6},
        {U * (15 + b / 2), "all", 1},
        {R * -(30 + b / 2), "all", 7},
        {R * (30 + b / 2), "rotation", -1},
        {R * 50, "all", -1},
    };
    for (const SCase& c : aCases)
    {
        // Set before the hover update, because the zone depends on what is allowed.
        o.SetAllowedTransforms(QString::fromLatin1(c.szTransforms));
        const auto [x, y] = aiPixel(oCamera, c.p);
        o.UpdateHoverZone(x, y);
        EXPECT_EQ(o.m_nHoverZone, c.iZone) << c.p.x << "," << c.p.y << " " << c.szTransforms;
    }
}

TEST(ImageWidget, TurnsTheCameraToFaceIt)
{
    // The project is global, so its camera is saved here and restored at the end for the tests
    // that follow.
    Kv::CProject& oProject = Kv::CProject::oGlobal();
    const Kv::CCamera oFormer = oProject.oCamera();
    Kv::CCamera oCamera = oFormer;
    oCamera.SetRotation(-45, -135, true);
    oProject.SetCamera(oCamera);
    CImageWidget o;
    o.NormalizeOrientation();
    o.RotateToFaceWidget();
    // Looking down: the turn goes to the nearest quarter (-135 is halfway: away from zero).
    EXPECT_FLOAT_EQ(oProject.oCamera().m_oGoal.rotationX, 0);
    EXPECT_FLOAT_EQ(oProject.oCamera().m_oGoal.rotationZ, -180);
    // A plane facing +X: seen horizontally from +X.
    o.SetWidgetOrientation({1, 0, 0}, {0, 0, 0});
    EXPECT_EQ(o.m_vecUp, TY3Vector<float>(0, 0, 1));
    o.RotateToFaceWidget();
    EXPECT_FLOAT_EQ(oProject.oCamera().m_oGoal.rotationX, -90);
    EXPECT_FLOAT_EQ(oProject.oCamera().m_oGoal.rotationZ, -90);
    // Animates a copy: RotateToFaceWidget sets only the goal, so the shown state has to catch up
    // and the eye be recomputed before the view direction can be checked.
    Kv::CCamera oGoal = oProject.oCamera();
    oGoal.bAnimate(10);
    oGoal.UpdateEyeFrame();
    EXPECT_GT((oGoal.m_vecEye - oGoal.m_oShown.target).vecNormalized().x, 0.999f);
    // The checks above are EXPECTs, which let the test run on after a failure, so the camera is
    // restored then too.
    oProject.SetCamera(oFormer);
}
